/*
 * Lays out a two-by-two header grid whose columns stretch equally; every cell gets an Ignored
 * horizontal size policy, so long text elides instead of widening a column. The references go on
 * one or two right-aligned lines, which referenceLines chooses from the reference cell's width.
 * That choice is made again on every resize, font change or new reference text. The trailing
 * control is owned: replacing it deletes the old one.
 */
#include "qr_widgets/qr_controls/device_basic_info.h"

#include "qr_widgets/common/common_look.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

DeviceBasicInfo::DeviceBasicInfo(const QString &deviceName, const QString &subtitle, const QString &references,
                                 QWidget *trailing, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    m_name = new ElidedLabel(deviceName, this);
    m_name->setWordWrap(false);
    m_name->setMaxLines(1);
    grid->addWidget(m_name, 0, 0);

    m_refBox = new QWidget(this);
    auto *refs = new QVBoxLayout(m_refBox);
    refs->setContentsMargins(0, 0, 0, 0);
    refs->setSpacing(0);
    m_refLine1 = new ElidedLabel(QString(), m_refBox);
    m_refLine2 = new ElidedLabel(QString(), m_refBox);
    for (auto *line : {m_refLine1, m_refLine2}) {
        line->setWordWrap(false);
        line->setMaxLines(1);
        line->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        refs->addWidget(line);
    }
    grid->addWidget(m_refBox, 0, 1);

    m_subtitle = new ElidedLabel(subtitle.trimmed(), this);
    m_subtitle->setWordWrap(false);
    m_subtitle->setMaxLines(1);
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(m_subtitle, 1, 0);

    m_trailingBox = new QWidget(this);
    auto *trailingRow = new QHBoxLayout(m_trailingBox);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->addStretch(1);
    grid->addWidget(m_trailingBox, 1, 1);

    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_refBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_trailingBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    setTrailing(trailing);
    m_references = references;
    applyLook();
    updateReferences();
}

QFont DeviceBasicInfo::nameFont() const
{
    // The medium title style at 16 px, bold.
    return sizedFont(font(), 16.0, QFont::Bold);
}

void DeviceBasicInfo::applyLook()
{
    const QFont bold = nameFont();
    m_name->setFont(bold);
    m_refLine1->setFont(bold);
    m_refLine2->setFont(bold);
    m_subtitle->setFont(sizedFont(font(), 16.0, QFont::Normal));
}

void DeviceBasicInfo::setDeviceName(const QString &name)
{
    m_name->setText(name);
}

void DeviceBasicInfo::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle.trimmed());
}

void DeviceBasicInfo::setReferences(const QString &references)
{
    m_references = references;
    updateReferences();
}

void DeviceBasicInfo::setTrailing(QWidget *trailing)
{
    // Passing the same widget again does nothing, so the control just handed in is never deleted.
    // m_trailing is a QPointer, so a control the owner already deleted reads as null and the
    // delete does nothing.
    if (m_trailing == trailing)
        return;
    delete m_trailing;
    m_trailing = trailing;
    if (trailing)
        static_cast<QHBoxLayout *>(m_trailingBox->layout())->addWidget(trailing, 0, Qt::AlignRight | Qt::AlignVCenter);
}

QStringList DeviceBasicInfo::referenceLines(const QString &references, const QFont &font, int availableWidth)
{
    QStringList parts;
    for (const QString &part : references.split(QLatin1Char(','))) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    // Fewer than three non-empty entries are never split, and the original text is returned
    // unchanged, empty entries and spacing included.
    if (parts.size() < 3)
        return {references};
    if (QFontMetrics(font).horizontalAdvance(references) <= availableWidth)
        return {references};
    // For "A, B, C, D" that is too wide, this gives "A, B" and "C, D"; entries are joined again
    // with ", " whatever spacing they had before.
    return {parts.mid(0, 2).join(QStringLiteral(", ")), parts.mid(2).join(QStringLiteral(", "))};
}

QStringList DeviceBasicInfo::shownReferenceLines() const
{
    QStringList lines{m_refLine1->text()};
    if (!m_refLine2->isHidden())
        lines << m_refLine2->text();
    return lines;
}

void DeviceBasicInfo::updateReferences()
{
    // Before the first layout the reference cell has width 0, so half the widget's width is used,
    // matching the two equal columns.
    const int width = m_refBox->width() > 0 ? m_refBox->width() : this->width() / 2;
    const QStringList lines = referenceLines(m_references, nameFont(), width);
    m_refLine1->setText(lines.value(0));
    m_refLine2->setText(lines.value(1));
    // For a single line, lines.value(1) is empty, and the second label is hidden so it takes no
    // height.
    m_refLine2->setVisible(lines.size() > 1);
}

void DeviceBasicInfo::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The reference cell's width follows this widget's width, so the split is chosen again after
    // each resize.
    updateReferences();
}

void DeviceBasicInfo::changeEvent(QEvent *event)
{
    // applyLook derives every font from font(), so a font change has to apply them again and
    // measure the references again.
    if (event->type() == QEvent::FontChange) {
        applyLook();
        updateReferences();
    }
    QWidget::changeEvent(event);
}
