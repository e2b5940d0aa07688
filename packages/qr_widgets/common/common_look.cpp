/*
 * Shared look helpers: colours derived from the widget's palette, a font scale chosen by window
 * width, text shrinking and eliding, and an accessibility bridge for text the controls paint
 * themselves. makeReadable maps a class name to an accessible role and installs one factory the
 * first time it is called. setReadableText stores the painted text in a dynamic property, which
 * the factory's interface reads back as the name. FontScaleWatcher filters events on a widget and
 * on its window, and emits scaleChanged only when the width band changes. AdaptiveInputLabel and
 * ElidedLabel register themselves once and copy each text change into the property.
 */
#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/readable_text.h"
#include "qr_widgets/common/scroll_into_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Dynamic property that holds the painted text; readableText and hasReadableText read it back
// through the same key.
constexpr char kReadableTextProperty[] = "qrReadableText";

// A painted text on the bus: the widget's role (a label, a group) named with the text it shows.
class ReadableWidgetAccessible : public QAccessibleWidget {
public:
    ReadableWidgetAccessible(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
    QString text(QAccessible::Text t) const override
    {
        // An explicit accessibleName takes precedence; otherwise the stored painted text becomes
        // the name, and every other text kind falls through to the base class.
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return readableText(widget());
        return QAccessibleWidget::text(t);
    }
};

// A function-local static exists before the first registration, whatever the order of static
// initialisation; it maps a class name to its role.
QHash<QString, QAccessible::Role> &readableClasses()
{
    static QHash<QString, QAccessible::Role> classes;
    return classes;
}

// Returns nullptr for unregistered class names and for non-widgets, so Qt's other factories or
// default interfaces handle those objects.
QAccessibleInterface *readableWidgetFactory(const QString &className, QObject *object)
{
    const auto found = readableClasses().constFind(className);
    if (found == readableClasses().cend() || !object || !object->isWidgetType())
        return nullptr;
    return new ReadableWidgetAccessible(static_cast<QWidget *>(object), *found);
}

} // namespace

void makeReadable(const char *className, int role)
{
    // An empty map means no registration has happened yet, so the factory is installed exactly
    // once; later calls only add entries.
    if (readableClasses().isEmpty())
        QAccessible::installFactory(readableWidgetFactory);
    readableClasses().insert(QLatin1String(className), QAccessible::Role(role));
}

void setReadableText(QWidget *widget, const QString &text)
{
    // An invalid variant means the text was never set. Even an empty string stored here is a valid
    // variant, so the first set can be told apart from a change to "".
    const QVariant previous = widget->property(kReadableTextProperty);
    if (previous.isValid() && previous.toString() == text)
        return;
    widget->setProperty(kReadableTextProperty, text);
    // A changed text is announced; the first one is read with the widget.
    if (previous.isValid() && QAccessible::isActive() && widget->accessibleName().isEmpty()) {
        QAccessibleEvent event(widget, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString readableText(const QWidget *widget)
{
    return widget->property(kReadableTextProperty).toString();
}

bool hasReadableText(const QWidget *widget)
{
    // True as soon as setReadableText has run, even if the stored text is empty.
    return widget->property(kReadableTextProperty).isValid();
}

double responsiveFontScale(int windowWidth)
{
    // Boundaries are strict: a width of 320 gives 0.7, 360 gives 0.85 and 480 gives 1.0.
    if (windowWidth < 320)
        return 0.62;
    if (windowWidth < 360)
        return 0.7;
    if (windowWidth < 480)
        return 0.85;
    return 1.0;
}

double responsiveFontScale(const QWidget *widget)
{
    if (!widget)
        return 1.0;
    // Uses the top-level window's width, so a narrow widget inside a wide window still gets 1.0.
    return responsiveFontScale(widget->window()->width());
}

double adaptiveFontSize(const QString &text, const QFont &font, double fontSize, double availableWidth, double minScale)
{
    // Written as !(x > 0) so that a NaN width also returns the size unchanged.
    if (!(availableWidth > 0) || text.isEmpty() || fontSize <= 0)
        return fontSize;
    QFont measured(font);
    measured.setPixelSize(std::max(1, static_cast<int>(std::lround(fontSize))));
    // Pixel sizes are whole numbers; measure with the exact size through a scaled width.
    const double natural = QFontMetricsF(measured).horizontalAdvance(text) * fontSize / measured.pixelSize();
    if (natural <= availableWidth)
        return fontSize;
    // For example, fontSize 16 with natural width 200 and available width 100 gives 16 × 0.5 = 8.
    // With only 20 available, the ratio 0.1 is raised to minScale 0.25, giving 4, so the text may
    // then overflow.
    return fontSize * std::max(availableWidth / natural, minScale);
}

QFont sizedFont(const QFont &base, double pixelSize, int weight)
{
    QFont f(base);
    // Rounds to a whole pixel size of at least 1; 0.4 becomes 1 and 13.6 becomes 14.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QString elidedKeepingBrackets(const QFontMetrics &metrics, const QString &text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // The bracket must follow a space and must not sit at the very start. The tail is kept only
    // when it alone is narrower than the width; otherwise the whole text is cut at the right.
    const qsizetype open = text.lastIndexOf(QLatin1String(" ("));
    if (open > 0 && text.endsWith(QLatin1Char(')'))) {
        const QString tail = text.mid(open);
        const int tailWidth = metrics.horizontalAdvance(tail);
        if (tailWidth < width)
            return metrics.elidedText(text.left(open), Qt::ElideRight, width - tailWidth) + tail;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

static QColor blend(const QColor &a, const QColor &b, double t)
{
    // Mixes each channel linearly: t = 0 gives a and t = 1 gives b. Alpha is not mixed, and the
    // result is opaque.
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

bool isDarkPalette(const QPalette &palette)
{
    // Lightness runs from 0 to 255; a window colour below the midpoint counts as dark.
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor primaryColor(const QWidget *w)
{
    return w->palette().color(QPalette::Highlight);
}

QColor bodyColor(const QWidget *w)
{
    return w->palette().color(QPalette::Active, QPalette::WindowText);
}

QColor hintColor(const QWidget *w)
{
    return w->palette().color(QPalette::Active, QPalette::PlaceholderText);
}

QColor disabledColor(const QWidget *w)
{
    const QPalette &p = w->palette();
    QColor c = p.color(QPalette::Disabled, QPalette::WindowText);
    // Some palettes leave the disabled group equal to the active one.
    if (c == p.color(QPalette::Active, QPalette::WindowText))
        c = blend(p.color(QPalette::Active, QPalette::WindowText), p.color(QPalette::Window), 0.55);
    return c;
}

QColor outlineColor(const QWidget *w)
{
    const QPalette &p = w->palette();
    return blend(p.color(QPalette::Active, QPalette::WindowText), p.color(QPalette::Window), 0.55);
}

QColor iconColor(const QWidget *w)
{
    const QPalette &p = w->palette();
    // A 0.25 mix keeps icons closer to the text colour than outlines are.
    return blend(p.color(QPalette::Active, QPalette::WindowText), p.color(QPalette::Window), 0.25);
}

QColor surfaceColor(const QWidget *w)
{
    const QPalette &p = w->palette();
    // Raised surfaces are a little lighter than the window in both light and dark palettes.
    return isDarkPalette(p) ? blend(p.color(QPalette::Window), Qt::white, 0.06) : p.color(QPalette::Base);
}

QColor errorColor(const QWidget *w)
{
    // Only the palette's darkness is read; the hues themselves are fixed.
    return isDarkPalette(w->palette()) ? QColor(0xef, 0x6b, 0x6b) : QColor(0xd3, 0x2f, 0x2f);
}

QColor okColor(const QWidget *w)
{
    return isDarkPalette(w->palette()) ? QColor(0x66, 0xcc, 0x6a) : QColor(0x2e, 0x7d, 0x32);
}

void scrollIntoView(QWidget *widget)
{
    // Walks every ancestor, so nested scroll areas each scroll. The isAncestorOf check skips areas
    // whose content widget does not contain the target.
    for (QWidget *up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(up); area && area->widget() && area->widget()->isAncestorOf(widget))
            area->ensureWidgetVisible(widget, 0, 0);
    }
}

// ---------------------------------------------------------------------------

FontScaleWatcher::FontScaleWatcher(QWidget *widget) : QObject(widget), m_widget(widget)
{
    // Parented to the widget, so the watcher is deleted with it. The initial scale is read before
    // any filter is installed.
    m_scale = responsiveFontScale(widget);
    widget->installEventFilter(this);
    attach();
}

void FontScaleWatcher::attach()
{
    // Re-points the resize filter whenever the widget's top-level window changes; it returns early
    // when the window is the same.
    QWidget *window = m_widget->window();
    if (window == m_window)
        return;
    // The widget's own filter is never removed, because ParentChange and Show still arrive through
    // it. m_window is a QPointer, so a window that was already destroyed reads as null and is
    // skipped.
    if (m_window && m_window != m_widget)
        m_window->removeEventFilter(this);
    m_window = window;
    // When the widget is its own window, the filter installed in the constructor already receives
    // its Resize events.
    if (window != m_widget)
        window->installEventFilter(this);
}

void FontScaleWatcher::recompute()
{
    const double s = responsiveFontScale(m_widget);
    // Emits only on a band change: resizing from 500 to 490 sends nothing, and from 490 to 470
    // emits 0.85.
    if (s != m_scale) {
        m_scale = s;
        emit scaleChanged(s);
    }
}

bool FontScaleWatcher::eventFilter(QObject *watched, QEvent *event)
{
    // Reparenting or first showing can change the window, so the watcher re-attaches before
    // recomputing.
    if (watched == m_widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        attach();
        recompute();
    } else if (watched == m_window && event->type() == QEvent::Resize) {
        recompute();
    }
    // Never consumes events; the widget and the window still receive them.
    return false;
}

// ---------------------------------------------------------------------------

AdaptiveInputLabel::AdaptiveInputLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    // The static's initialiser runs once per process, on the first construction. The comma
    // operator makes the registration its side effect.
    static const bool readable = (makeReadable("AdaptiveInputLabel", QAccessible::StaticText), true);
    Q_UNUSED(readable);
    setReadableText(this, text);
    // Fixed vertical policy: the height is one line at the unshrunk font size.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void AdaptiveInputLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setReadableText(this, text);
    updateGeometry();
    update();
}

void AdaptiveInputLabel::setFontSize(double pixelSize)
{
    if (pixelSize == m_fontSize)
        return;
    m_fontSize = pixelSize;
    updateGeometry();
    update();
}

void AdaptiveInputLabel::setWeight(int weight)
{
    m_weight = weight;
    updateGeometry();
    update();
}

void AdaptiveInputLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

QFont AdaptiveInputLabel::baseFont() const
{
    return sizedFont(font(), m_fontSize, m_weight);
}

double AdaptiveInputLabel::effectiveFontSize() const
{
    // Shrinks against the label's current width with the default minScale of 0.25.
    return adaptiveFontSize(m_text, baseFont(), m_fontSize, width());
}

QSize AdaptiveInputLabel::sizeHint() const
{
    QFontMetricsF fm(baseFont());
    // Measured at the unshrunk size, so layouts are asked for the full natural width.
    return QSize(static_cast<int>(std::ceil(fm.horizontalAdvance(m_text))), static_cast<int>(std::ceil(fm.height())));
}

QSize AdaptiveInputLabel::minimumSizeHint() const
{
    const QSize s = sizeHint();
    // A quarter of the natural width, matching the 0.25 minimum scale; a 200×20 hint gives 50×20.
    return QSize(static_cast<int>(s.width() * 0.25), s.height());
}

void AdaptiveInputLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Painting rebuilds the font at the shrunk size for the current width, while sizeHint keeps
    // the base size.
    p.setFont(sizedFont(font(), effectiveFontSize(), m_weight));
    p.setPen(m_color.isValid() ? m_color : bodyColor(this));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

// ---------------------------------------------------------------------------

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QWidget(parent), m_text(text)
{
    static const bool readable = (makeReadable("ElidedLabel", QAccessible::StaticText), true);
    Q_UNUSED(readable);
    setReadableText(this, text);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width is enabled in the policy, but it takes effect only while hasHeightForWidth
    // returns m_wrap.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setReadableText(this, text);
    updateGeometry();
    update();
}

void ElidedLabel::setMaxLines(int lines)
{
    // Negative values become 0, which means no limit.
    m_maxLines = std::max(0, lines);
    updateGeometry();
    update();
}

void ElidedLabel::setElide(bool elide)
{
    m_elide = elide;
    update();
}

void ElidedLabel::setWordWrap(bool wrap)
{
    m_wrap = wrap;
    updateGeometry();
    update();
}

void ElidedLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedLabel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ElidedLabel::setTextOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

QStringList ElidedLabel::linesForWidth(int width) const
{
    QStringList lines;
    const QFontMetrics fm(font());
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    // With no limit, limit - 1 is INT_MAX - 1, a count the lines never reach.
    const int limit = m_maxLines > 0 ? m_maxLines : std::numeric_limits<int>::max();
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString &para = paragraphs[p];
        QStringList paraLines;
        // Without wrapping, or at a width of 0 or less, each paragraph stays one whole line.
        if (!m_wrap || width <= 0) {
            paraLines << para;
        } else {
            QTextLayout layout(para, font());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                paraLines << para.mid(line.textStart(), line.textLength());
            }
            layout.endLayout();
            // An empty paragraph produces no layout lines, but it still takes one empty line.
            if (paraLines.isEmpty())
                paraLines << QString();
        }
        for (int i = 0; i < paraLines.size(); ++i) {
            // Example: limit 2, no wrap, text "a\nb\nc". After "a", the count equals 1 = limit -
            // 1, so the tail "b" + " c" = "b c" becomes the last line and the function returns
            // ["a", "b c"].
            if (lines.size() == limit - 1) {
                // The last allowed line takes the rest of the text, cut when it does not fit.
                QStringList rest = paraLines.mid(i);
                // The pieces are consecutive slices of one paragraph, so joining them with nothing
                // restores its text. Later paragraphs follow after single spaces.
                QString tail = rest.join(QString());
                for (int q = p + 1; q < paragraphs.size(); ++q)
                    tail += QLatin1Char(' ') + paragraphs[q];
                if (m_elide && width > 0)
                    tail = fm.elidedText(tail.trimmed(), Qt::ElideRight, width);
                lines << tail;
                return lines;
            }
            QString text = paraLines[i];
            // Wrapped lines are already fitted by the layout, so only unwrapped lines are elided
            // one by one.
            if (m_elide && !m_wrap && width > 0)
                text = fm.elidedText(text, Qt::ElideRight, width);
            lines << text;
        }
    }
    return lines;
}

QSize ElidedLabel::sizeHint() const
{
    const QFontMetrics fm(font());
    int natural = 0;
    for (const QString &para : m_text.split(QLatin1Char('\n')))
        natural = std::max(natural, fm.horizontalAdvance(para));
    // The widest paragraph plus one pixel; the height is whatever that width needs.
    natural += 1;
    return QSize(natural, heightForWidth(natural));
}

QSize ElidedLabel::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    // With eliding or wrapping, the minimum width is four average characters (or the hint if that
    // is smaller); otherwise it is the full natural width.
    const int w = m_elide || m_wrap ? std::min(sizeHint().width(), fm.averageCharWidth() * 4) : sizeHint().width();
    return QSize(w, fm.height());
}

bool ElidedLabel::hasHeightForWidth() const
{
    return m_wrap;
}

int ElidedLabel::heightForWidth(int width) const
{
    const QFontMetrics fm(font());
    // At least one line, so an empty text still reserves one line of height.
    const qsizetype n = std::max<qsizetype>(1, linesForWidth(width).size());
    return static_cast<int>(n) * fm.lineSpacing();
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_opacity);
    p.setFont(font());
    p.setPen(m_color.isValid() ? m_color : bodyColor(this));
    const QFontMetrics fm(font());
    const QStringList lines = linesForWidth(width());
    const int total = static_cast<int>(lines.size()) * fm.lineSpacing();
    int y = 0;
    // total can exceed the height, giving a negative y that pushes the first lines above the top.
    if (m_alignment & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (m_alignment & Qt::AlignBottom)
        y = height() - total;
    const Qt::Alignment horizontal = m_alignment & Qt::AlignHorizontal_Mask;
    for (const QString &line : lines) {
        p.drawText(QRect(0, y, width(), fm.lineSpacing()), int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine), line);
        y += fm.lineSpacing();
    }
}

void ElidedLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}
