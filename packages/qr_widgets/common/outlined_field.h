#pragma once

#include "qr_widgets/common/common_icons.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QValidator>
#include <QWidget>

#include <functional>
#include <optional>

class FontScaleWatcher;
class QHBoxLayout;
class QLabel;
class QMenu;
class QVBoxLayout;

// Filters every edit of a line edit. The filter sees the text before and after the
// edit and returns the text to keep, or nothing to refuse the edit (the previous
// text stays). Texts set through setTextQuietly() are not filtered. A text set on the
// edit from outside (assistive technology) is checked by the edit's validator as a typed
// one; a read-only edit refuses every text but the owner's.
class EditFilterValidator : public QValidator {
    Q_OBJECT
public:
    using Filter = std::function<std::optional<QString>(const QString &oldText, const QString &newText)>;

    EditFilterValidator(QLineEdit *edit, Filter filter);
    void setFilter(Filter filter) { m_filter = std::move(filter); }
    State validate(QString &input, int &pos) const override;
    // Sets the edit's text without filtering (the owner's text is taken as it is).
    void setTextQuietly(const QString &text, bool cursorAtEnd = false);

signals:
    // Every change of the edit's text but the owner's (setTextQuietly): typed, pasted,
    // or set through the accessibility interface. Reported also when another
    // validator has replaced this one on the edit.
    void userChanged(const QString &text);

private:
    QLineEdit *m_edit;
    Filter m_filter;
    QString m_last;
    bool m_bypass = false;
};

// The frameless line edit inside an outlined field. Its hint is drawn with its own
// font and colour while the text is empty.
class HintLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HintLineEdit(QWidget *parent = nullptr);
    void setHint(const QString &hint);
    QString hint() const { return m_hint; }
    void setHintFont(const QFont &font);
    void setHintColor(const QColor &color);
    // Invalid colour: the palette's Text.
    void setTextColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_hint;
    QFont m_hintFont;
    QColor m_hintColor;
};

// A small round icon button drawn in a given colour (unit pop-ups, date buttons,
// menus). A transparent colour keeps its place without showing anything. It shows no
// words, so it is built with its name in words: its accessible name and tooltip.
class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(CommonIcon icon, const QString &name, QWidget *parent = nullptr);
    // A new name in words (the UI language changed, or what the button does).
    void setName(const QString &name);
    void setIconKind(CommonIcon icon);
    CommonIcon iconKind() const { return m_icon; }
    // Invalid colour: the palette's icon colour.
    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    void setIconSize(int size);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    CommonIcon m_icon;
    QColor m_color;
    int m_iconSize = 22;
    bool m_hover = false;
};

// The outlined box of a field: 1 px border with corner radius 4 and the label
// floating in its top edge with a 4 px gap around it.
class FieldFrame : public QWidget {
    Q_OBJECT
public:
    explicit FieldFrame(QWidget *parent = nullptr);
    QHBoxLayout *row() const { return m_row; }

    void setLabel(const QString &label);
    QString label() const { return m_label; }
    void setLabelFontSize(double pixelSize);
    double labelFontSize() const { return m_labelSize; }
    void setLabelColor(const QColor &color);
    void setCornerRadius(double radius);
    void setFocused(bool focused);
    void setErrorShown(bool error);
    // The size the label is drawn at after shrinking to the frame's width.
    double effectiveLabelSize() const;
    // Height of the label line; the border's top edge runs through its middle.
    int labelBand() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateMargins();

    QHBoxLayout *m_row;
    QString m_label;
    double m_labelSize = 16.5;
    QColor m_labelColor;
    double m_radius = 4.0;
    bool m_focused = false;
    bool m_error = false;
};

// Base of every outlined field: the frame, the error line below it (red, 12 px)
// and the font scale of the window. Subclasses fill frame()->row().
class OutlinedField : public QWidget {
    Q_OBJECT
public:
    explicit OutlinedField(QWidget *parent = nullptr);

    // The label drawn in the frame; also the accessible name of the field's editor.
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    // The owner's dirty flag: value, label and hint in the primary colour.
    void setDirty(bool dirty);
    bool isDirty() const { return m_dirty; }
    // The error text shown under the field; empty when none.
    QString errorText() const;
    double fontScale() const;
    FieldFrame *frame() const { return m_frame; }

protected:
    void showError(const QString &text);
    // Re-applies fonts and colours (scale, palette, dirty or enabled changes).
    virtual void applyLook();
    // The label text drawn in the frame (subclasses may decorate it).
    virtual QString frameLabel() const { return m_label; }
    void refreshLabel();
    void watchFocus(QWidget *editor);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    // A pop-up menu of texts below `anchor`; `chosen` receives the index.
    QMenu *popupChoices(QWidget *anchor, const QStringList &texts, int current, std::function<void(int)> chosen);

    // Label colour for the current state.
    QColor labelColor() const;
    QColor valueColor() const;

    // Gives an inner edit `valueFont`, the hint font at the current scale, a height that
    // fits the hint, and the hint and text colours.
    void applyEditLook(HintLineEdit *edit, const QFont &valueFont, const QColor &hint, const QColor &text) const;
    // An enabled field's edit takes input, left-aligned; a disabled one shows its value
    // centred and read-only.
    void applyEditEnabled(HintLineEdit *edit) const;

    FieldFrame *m_frame;
    QLabel *m_error;
    FontScaleWatcher *m_scale;
    QPointer<QWidget> m_focusEditor;

private:
    QString m_label;
    bool m_dirty = false;
};
