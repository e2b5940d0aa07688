/*
 * Builds the progress display from three widgets. BlinkingText's opacity is driven by a looping
 * QVariantAnimation. LinearProgressBar paints a filled fraction over a faint track of the same
 * colour. ProgressBarCommon stacks the bar above a centred row holding the status text and the
 * result mark, and its setters only forward: setPercent clamps to 0–100 and hands the bar a 0–1
 * fraction, setStatusText and setBlinking go to the text, and setResult rebuilds the mark. The
 * mark pixmap is coloured from this widget's look, so a palette change rebuilds it too.
 */
#include "qr_widgets/common/progress_controls.h"

#include "qr_widgets/common/common_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

BlinkingText::BlinkingText(const QString &text, bool blinking, QWidget *parent) : ElidedLabel(text, parent)
{
    QFont f = font();
    f.setWeight(QFont::Bold);
    setFont(f);
    // One cycle: 1 s from 0 to 1, 1 s back to 0, repeated.
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(2000);
    m_animation->setStartValue(0.0);
    m_animation->setKeyValueAt(0.5, 1.0);
    m_animation->setEndValue(0.0);
    m_animation->setLoopCount(-1);
    // Values that arrive while the flag is off are dropped, so they cannot dim the fully opaque
    // text that setBlinking(false) leaves.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_blinking)
            setTextOpacity(v.toDouble());
    });
    // m_blinking starts false, so passing false returns early and leaves the animation stopped;
    // passing true starts the first cycle.
    setBlinking(blinking);
}

void BlinkingText::setBlinking(bool blinking)
{
    // Repeating the current flag does nothing, so a running fade is never restarted from 0.
    if (blinking == m_blinking)
        return;
    m_blinking = blinking;
    if (blinking) {
        // A paused animation means blinking was on before. Resuming keeps the phase, and the
        // opacity is set at once so the text does not stay fully opaque until the next value
        // arrives.
        if (m_animation->state() == QAbstractAnimation::Paused) {
            m_animation->resume();
            setTextOpacity(m_animation->currentValue().toDouble());
        } else {
            // The first start begins the cycle at 0, so the text appears invisible and fades in
            // over 1 s.
            setTextOpacity(0.0);
            m_animation->start();
        }
    } else {
        // Pausing rather than stopping keeps the current time for the resume above.
        if (m_animation->state() == QAbstractAnimation::Running)
            m_animation->pause();
        setTextOpacity(1.0);
    }
}

// ---------------------------------------------------------------------------

LinearProgressBar::LinearProgressBar(QWidget *parent) : QWidget(parent)
{
    // 7 px is also the height that ProgressBarCommon::setBarHeight falls back to.
    setFixedHeight(7);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LinearProgressBar::setFraction(double fraction)
{
    // Out-of-range input is held at the ends, e.g. 1.3 becomes 1.0 and -0.2 becomes 0.0.
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    update();
}

QSize LinearProgressBar::sizeHint() const
{
    // The 200 px width is only a preference; the Expanding policy lets the layout widen or narrow
    // the bar.
    return QSize(200, height());
}

void LinearProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor track = primaryColor(this);
    // The track is the primary colour at 22% alpha; the filled part is then drawn over it at full
    // strength from the left edge.
    track.setAlphaF(0.22);
    p.fillRect(rect(), track);
    // Fill width is the widget width times the fraction, e.g. 300 px × 0.4 = 120 px.
    p.fillRect(QRectF(0, 0, width() * m_fraction, height()), primaryColor(this));
}

// ---------------------------------------------------------------------------

ProgressBarCommon::ProgressBarCommon(QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_bar = new LinearProgressBar(this);
    column->addWidget(m_bar);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The stretches on both sides keep the text and mark together in the middle of the row.
    row->addStretch(1);
    m_status = new BlinkingText(QString(), false, this);
    m_status->setMaxLines(3);
    m_status->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // A long text wraps (up to three lines), so its height follows its width.
    QSizePolicy statusPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    statusPolicy.setHeightForWidth(true);
    m_status->setSizePolicy(statusPolicy);
    row->addWidget(m_status, 0, Qt::AlignVCenter);
    m_mark = new QLabel(this);
    m_mark->setFixedSize(24, 24);
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    row->addStretch(1);
    column->addLayout(row);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_result starts as unknown, so the mark starts cleared and hidden.
    updateMark();
}

void ProgressBarCommon::setPercent(double percent)
{
    m_percent = std::clamp(percent, 0.0, 100.0);
    // E.g. 150 is clamped to 100 and gives the bar 1.0; 37.5 gives 0.375.
    m_bar->setFraction(m_percent / 100.0);
}

void ProgressBarCommon::setStatusText(const QString &text)
{
    m_status->setText(text);
}

void ProgressBarCommon::setBlinking(bool blinking)
{
    m_status->setBlinking(blinking);
}

void ProgressBarCommon::setResult(ProgressResultState result)
{
    m_result = result;
    updateMark();
}

void ProgressBarCommon::setBarHeight(std::optional<int> height)
{
    // nullopt restores the 7 px default.
    m_bar->setFixedHeight(height.value_or(7));
}

void ProgressBarCommon::updateMark()
{
    switch (m_result) {
    case ProgressResultState::ok:
        // The pixmap is rendered at the device pixel ratio so the 24 px icon stays sharp on
        // high-density screens.
        m_mark->setPixmap(commonIconPixmap(CommonIcon::CheckCircle, okColor(this), 24, devicePixelRatioF()));
        m_mark->show();
        break;
    case ProgressResultState::nok:
        m_mark->setPixmap(commonIconPixmap(CommonIcon::Error, errorColor(this), 24, devicePixelRatioF()));
        m_mark->show();
        break;
    case ProgressResultState::unknown:
        // A hidden widget takes no room in the layout, so the status text alone is centred.
        m_mark->clear();
        m_mark->hide();
        break;
    }
}

void ProgressBarCommon::changeEvent(QEvent *event)
{
    // The ok and error colours come from this widget's look, so a palette change re-renders the
    // mark in the new colours.
    if (event->type() == QEvent::PaletteChange)
        updateMark();
    QWidget::changeEvent(event);
}
