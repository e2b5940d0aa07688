/*
 * Choice controls drawn by hand in the common colours: radio buttons in an exclusive group, a
 * check box with a clickable wrapping label, and a 0 to 100 slider with a floating value label
 * while dragged. Each composite keeps a guard flag or index so that values set by the owner are
 * not reported back, while clicks, keys and assistive toggles are. Looks follow enabled, palette
 * and font-scale changes. The slider's value label is a child of the window, created on press and
 * deleted on release or hide.
 */
#include "qr_widgets/common/choice_controls.h"

#include "qr_widgets/common/common_icons.h"

#include <algorithm>
#include <QButtonGroup>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <cmath>

// ---------------------------------------------------------------------------

RadioButtonCommon::RadioButtonCommon(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    // One of several: assistive technology announces it as a radio button, not a check box.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize RadioButtonCommon::sizeHint() const
{
    const QFontMetrics fm(font());
    // A 40 px column for the circle, the text, and 4 px slack; height at least 40, e.g. a 20 px
    // font gives 40 and a 36 px font gives 44.
    return QSize(40 + fm.horizontalAdvance(text()) + 4, std::max(40, fm.height() + 8));
}

bool RadioButtonCommon::hitButton(const QPoint &pos) const
{
    // The whole rectangle counts, so a click on the text also checks the button.
    return rect().contains(pos);
}

void RadioButtonCommon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle sits in the middle of the 40 px column drawn before the text.
    const QPointF centre(20, height() / 2.0);
    const QColor primary = primaryColor(this);
    if ((underMouse() || hasFocus()) && isEnabled()) {
        QColor h = primary;
        // Halo of radius 18: stronger with focus (0.16) than with hover alone (0.08).
        h.setAlphaF(hasFocus() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        p.drawEllipse(centre, 18, 18);
    }
    QColor ring = isChecked() ? primary : iconColor(this);
    if (!isEnabled())
        ring = disabledColor(this);
    p.setPen(QPen(ring, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 9, 9);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(ring);
        // Checked: a filled dot of radius 5 inside the ring of radius 9.
        p.drawEllipse(centre, 5, 5);
    }
    p.setPen(isEnabled() ? bodyColor(this) : disabledColor(this));
    p.setFont(font());
    p.drawText(QRect(40, 0, width() - 40, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

RadioGroupCommon::RadioGroupCommon(const QStringList &labels, int initialIndex, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_group = new QButtonGroup(this);
    m_group->setExclusive(true);
    for (int i = 0; i < labels.size(); ++i) {
        auto *b = new RadioButtonCommon(labels[i], this);
        // Button id equals list index, so idToggled ids are option indexes.
        m_group->addButton(b, i);
        column->addWidget(b);
        m_buttons << b;
    }
    // An index out of range checks no button and leaves m_current at -1.
    if (initialIndex >= 0 && initialIndex < m_buttons.size()) {
        m_current = initialIndex;
        // Set before the connect below, so the initial option is never reported.
        m_buttons[initialIndex]->setChecked(true);
    }
    // Toggled, not clicked: a click, a key and the toggle action of assistive technology
    // all choose the option.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        // choose sets m_current before setChecked, so the toggle that choose causes has id ==
        // m_current and does not recurse; the uncheck of the previous button is skipped by
        // checked.
        if (checked && id != m_current)
            choose(id);
    });
    m_scale = new FontScaleWatcher(this);
    connect(m_scale, &FontScaleWatcher::scaleChanged, this, [this] { applyLook(); });
    applyLook();
}

void RadioGroupCommon::applyLook()
{
    for (auto *b : m_buttons) {
        // Text size is 16 times the watcher's scale, e.g. 20 at 1.25; updateGeometry makes the
        // layout ask for the new sizeHint.
        b->setFont(sizedFont(font(), 16.0 * m_scale->scale()));
        b->updateGeometry();
    }
}

void RadioGroupCommon::choose(int index)
{
    if (index < 0 || index >= m_buttons.size())
        return;
    m_current = index;
    // Already checked when the user clicked, so nothing toggles again; changed is still emitted,
    // even for the current index.
    m_buttons[index]->setChecked(true);
    emit changed(index);
}

void RadioGroupCommon::setLabels(const QStringList &labels)
{
    // Only the shorter count is applied: extra labels are ignored and buttons without a new label
    // keep their text.
    for (int i = 0; i < m_buttons.size() && i < labels.size(); ++i)
        m_buttons[i]->setText(labels[i]);
}

RadioButtonCommon *RadioGroupCommon::button(int index) const
{
    return index >= 0 && index < m_buttons.size() ? m_buttons[index] : nullptr;
}

// ---------------------------------------------------------------------------

CheckBoxBox::CheckBoxBox(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CheckBoxBox::setActiveColor(const QColor &color)
{
    m_active = color;
    update();
}

QSize CheckBoxBox::sizeHint() const
{
    // Fixed 40 x 40 around an 18 x 18 box.
    return QSize(40, 40);
}

void CheckBoxBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor active = m_active.isValid() ? m_active : primaryColor(this);
    const QRectF box(width() / 2.0 - 9, height() / 2.0 - 9, 18, 18);
    if ((underMouse() || hasFocus()) && isEnabled()) {
        QColor h = active;
        h.setAlphaF(hasFocus() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        // Halo of radius 19 around the box centre, alpha as for the radio buttons.
        p.drawEllipse(box.center(), 19, 19);
    }
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(active);
        p.drawRoundedRect(box, 2.5, 2.5);
        // The mark in the colour that reads on the active colour.
        const QColor mark = active.lightness() > 150 ? QColor(Qt::black) : QColor(Qt::white);
        // The box shrunk by 1 px on each side is 16 x 16, matching the 16 px icon.
        p.drawPixmap(box.toRect().adjusted(1, 1, -1, -1),
                     commonIconPixmap(CommonIcon::Check, mark, 16, devicePixelRatioF()));
    } else {
        p.setPen(QPen(iconColor(this), 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1 px so the 2 px pen stays inside the 18 px square.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }
}

CheckboxCommon::CheckboxCommon(const QString &label, bool value, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_box = new CheckBoxBox(this);
    // Set before the toggled connection, so the initial value is not reported.
    m_box->setChecked(value);
    row->addWidget(m_box, 0, Qt::AlignVCenter);
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    QFont f = m_label->font();
    f.setPixelSize(14);
    m_label->setFont(f);
    setLabel(label);
    m_label->installEventFilter(this);
    row->addWidget(m_label, 1);
    // Every change but the owner's own is the user's: a click, a key, or the toggle action
    // of assistive technology.
    connect(m_box, &QAbstractButton::toggled, this, [this](bool checked) {
        // m_settingValue is true only inside setValue, so owner changes stay silent.
        if (!m_settingValue)
            emit changed(checked);
    });
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    applyLook();
}

void CheckboxCommon::setValue(bool value)
{
    m_settingValue = true;
    m_box->setChecked(value);
    m_settingValue = false;
}

bool CheckboxCommon::value() const
{
    return m_box->isChecked();
}

void CheckboxCommon::setLabel(const QString &label)
{
    m_label->setText(label);
    // The box carries the label as its accessible name, so it has one when the label is hidden.
    m_box->setAccessibleName(label);
    m_label->setVisible(!label.isEmpty());
    // Wrap only long labels; a short one stays on its line.
    m_label->setMinimumWidth(std::min(QFontMetrics(m_label->font()).horizontalAdvance(label) + 2, 280));
}

void CheckboxCommon::setActiveColor(const QColor &color)
{
    m_box->setActiveColor(color);
}

void CheckboxCommon::applyLook()
{
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, isEnabled() ? bodyColor(this) : disabledColor(this));
    m_label->setPalette(p);
    if (isEnabled()) {
        // Setting no effect removes the opacity effect added when disabled.
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.5);
        setGraphicsEffect(effect);
    }
}

void CheckboxCommon::changeEvent(QEvent *event)
{
    // Palette changes are caught too, because the label colour comes from the palette.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange)
        applyLook();
    QWidget::changeEvent(event);
}

bool CheckboxCommon::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the label toggles the box as well.
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease && isEnabled()) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Release inside the label only, so a press dragged off the label does not toggle; click()
        // toggles the box, which reports through toggled.
        if (me->button() == Qt::LeftButton && m_label->rect().contains(me->position().toPoint()))
            m_box->click();
    }
    // The event is not consumed; the label still handles it.
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------

SliderCommon::SliderCommon(double value, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, 100);
    m_slider->setSingleStep(1);
    m_slider->setPageStep(10);
    m_slider->setMinimumHeight(32);
    row->addWidget(m_slider);
    // Before the valueChanged connection, so the start value is not reported.
    setValue(value);
    m_slider->installEventFilter(this);
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        if (m_settingValue)
            return;
        // A drag moves the value label along with the handle.
        if (m_bubble)
            placeBubble();
        emit changed(static_cast<double>(v));
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { showBubble(true); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { showBubble(false); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SliderCommon::setValue(double value)
{
    m_settingValue = true;
    // Clamped, then rounded: 42.6 gives 43, 150 gives 100, -3 gives 0.
    m_slider->setValue(static_cast<int>(std::lround(std::clamp(value, 0.0, 100.0))));
    m_settingValue = false;
    // The owner's value moves the label if a drag is in progress.
    if (m_bubble)
        placeBubble();
}

double SliderCommon::value() const
{
    return static_cast<double>(m_slider->value());
}

void SliderCommon::setLabelFunction(std::function<QString(double)> labelOf)
{
    m_labelOf = std::move(labelOf);
}

QString SliderCommon::valueLabel() const
{
    // Without a label function the number itself, e.g. "43".
    return m_labelOf ? m_labelOf(value()) : QString::number(value());
}

void SliderCommon::showBubble(bool shown)
{
    if (!shown) {
        // QPointer turns null when the label is deleted, so later checks see no label.
        delete m_bubble;
        return;
    }
    if (!m_bubble) {
        // The value label floats above everything near the handle.
        m_bubble = new QLabel(window());
        m_bubble->setObjectName(QStringLiteral("sliderValueLabel"));
        m_bubble->setAlignment(Qt::AlignCenter);
        m_bubble->setAutoFillBackground(true);
        QPalette p = m_bubble->palette();
        p.setColor(QPalette::Window, primaryColor(this));
        p.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
        m_bubble->setPalette(p);
        m_bubble->setContentsMargins(8, 3, 8, 3);
        m_bubble->show();
    }
    placeBubble();
}

void SliderCommon::placeBubble()
{
    if (!m_bubble)
        return;
    m_bubble->setText(valueLabel());
    m_bubble->adjustSize();
    // A style option that mirrors the slider, so the style reports where it draws the handle now.
    QStyleOptionSlider option;
    option.initFrom(m_slider);
    option.orientation = Qt::Horizontal;
    option.minimum = m_slider->minimum();
    option.maximum = m_slider->maximum();
    option.sliderPosition = m_slider->sliderPosition();
    option.sliderValue = m_slider->value();
    const QRect handle = m_slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, m_slider);
    const QPoint top = m_slider->mapTo(window(), QPoint(handle.center().x(), handle.top()));
    // Centred on the handle, 6 px above it: a handle top at (120, 300) and a 40 x 24 label give
    // (100, 270).
    m_bubble->move(top.x() - m_bubble->width() / 2, top.y() - m_bubble->height() - 6);
    m_bubble->raise();
}

bool SliderCommon::eventFilter(QObject *watched, QEvent *event)
{
    // A slider hidden mid-drag gets no release, so the label goes here.
    if (watched == m_slider && event->type() == QEvent::Hide)
        showBubble(false);
    return QWidget::eventFilter(watched, event);
}
