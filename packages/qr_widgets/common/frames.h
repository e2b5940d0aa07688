#pragma once

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/outlined_field.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// `GroupBoxCommon`: the content in an outlined frame (corner radius 10) whose
// title sits in the frame's top edge, shrunk to fit. Full width, at least 100 px.
class GroupBoxCommon : public QWidget {
    Q_OBJECT
public:
    explicit GroupBoxCommon(const QString &title = {}, QWidget *content = nullptr, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QString title() const { return m_title; }
    // Replaces the content (the previous one is deleted).
    void setContent(QWidget *content);
    QWidget *content() const { return m_content; }
    QVBoxLayout *contentLayout() const { return m_layout; }
    double titleFontSize() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateMargins();
    QString m_title;
    QPointer<QWidget> m_content;
    QVBoxLayout *m_layout;
    FontScaleWatcher *m_scale;
};

// The header of ExpansionTileCommon.
class ExpansionHeader : public QAbstractButton {
    Q_OBJECT
public:
    explicit ExpansionHeader(QWidget *parent = nullptr);
    void setExpandedLook(bool expanded);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_expanded = false;
};

// `ExpansionTileCommon`: a tile with the title that opens to show its content
// (centred, 8 px apart). It starts as the owner's expanded flag says and follows
// the owner's flag when it changes; the user's taps toggle it and are reported.
class ExpansionTileCommon : public QWidget {
    Q_OBJECT
public:
    explicit ExpansionTileCommon(const QString &title = {}, bool expanded = true, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    // Adds a widget to the content column.
    void addContent(QWidget *widget);
    QVBoxLayout *contentLayout() const { return m_contentLayout; }
    // The owner's flag: followed when it differs from the owner's previous flag; not reported.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_expanded; }
    // A tap on the header, as the user does it.
    void toggle();
    ExpansionHeader *header() const { return m_header; }

signals:
    void expansionChanged(bool expanded);

private:
    void apply(bool expanded);
    ExpansionHeader *m_header;
    QWidget *m_body;
    QVBoxLayout *m_contentLayout;
    bool m_ownerFlag;
    bool m_expanded;
};

// `CardCommon`: a card with corner radius 12, elevation 1 without a shadow colour,
// and an 8 px margin around it.
class CardCommon : public QWidget {
    Q_OBJECT
public:
    explicit CardCommon(QWidget *content = nullptr, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_layout; }
    void setContentPadding(int padding);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    int m_padding = 0;
};

// `DecoratedBoxCommon`: the content in a 1 px border of the primary colour, corner radius 10.
class DecoratedBoxCommon : public QWidget {
    Q_OBJECT
public:
    explicit DecoratedBoxCommon(QWidget *content = nullptr, QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
};

// One entry of ContextMenuCommon: the text shown and the value reported.
struct ContextMenuEntry {
    QString text;
    QString value;
};

// `ContextMenuCommon`: a vertical-dots button opening a menu of the owner's entries;
// choosing one reports its value.
class ContextMenuCommon : public IconButton {
    Q_OBJECT
public:
    explicit ContextMenuCommon(const QList<ContextMenuEntry> &entries = {}, QWidget *parent = nullptr);
    void setEntries(const QList<ContextMenuEntry> &entries);
    QList<ContextMenuEntry> entries() const { return m_entries; }
    // Chooses an entry as the user does.
    void choose(int index);

signals:
    void selected(const QString &value);

private:
    void openMenu();
    QList<ContextMenuEntry> m_entries;
};
