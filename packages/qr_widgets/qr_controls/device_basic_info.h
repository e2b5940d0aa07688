#pragma once

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ElidedLabel;
class QGridLayout;

// `DeviceBasicInfo`: the header block of the value pages. Two rows of two equal
// halves: device name | references, subtitle | the owner's trailing control.
class DeviceBasicInfo : public QWidget {
    Q_OBJECT
public:
    DeviceBasicInfo(const QString &deviceName = {}, const QString &subtitle = {}, const QString &references = {},
                    QWidget *trailing = nullptr, QWidget *parent = nullptr);
    void setDeviceName(const QString &name);
    void setSubtitle(const QString &subtitle);
    // Entries separated by commas.
    void setReferences(const QString &references);
    // Replaces the trailing control (the previous one is deleted).
    void setTrailing(QWidget *trailing);

    // The lines the references are shown on at a width: the text unchanged on one
    // line, or, with three or more non-empty entries that do not fit, the first two
    // entries and the rest, each joined by ", ".
    static QStringList referenceLines(const QString &references, const QFont &font, int availableWidth);
    QStringList shownReferenceLines() const;
    QFont nameFont() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateReferences();
    void applyLook();
    ElidedLabel *m_name;
    ElidedLabel *m_subtitle;
    ElidedLabel *m_refLine1;
    ElidedLabel *m_refLine2;
    QWidget *m_refBox;
    QWidget *m_trailingBox;
    QPointer<QWidget> m_trailing;
    QString m_references;
};
