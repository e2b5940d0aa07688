#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The look shared by every control: the font scale by window width, the colours
// taken from the widget's palette (so the controls follow whatever theme the
// application sets), and the shrink-to-fit one-line label.

// Font scale for a window width in logical pixels: < 320 -> 0.62, < 360 -> 0.7,
// < 480 -> 0.85, otherwise 1.0.
double responsiveFontScale(int windowWidth);
// The scale for the window the widget is shown in.
double responsiveFontScale(const QWidget *widget);

// Font sizes of the outlined fields, before scaling.
namespace FieldFontSize {
constexpr double value = 16.0;
constexpr double label = 22.0;
constexpr double hint = 20.0;
constexpr double error = 12.0; // never scaled
constexpr double emptyListLabel = 14.0;
// A floating label is drawn at this fraction of its size (the usual floating-label look).
constexpr double floatingFactor = 0.75;
} // namespace FieldFontSize

// Font size of a one-line label of `text` at `fontSize` that must fit `availableWidth`:
// unchanged when it fits (or the width is not positive), otherwise shrunk in
// proportion, but never below minScale of its size.
double adaptiveFontSize(const QString &text, const QFont &font, double fontSize, double availableWidth,
                        double minScale = 0.25);

// A copy of `base` with the given pixel size and weight.
QFont sizedFont(const QFont &base, double pixelSize, int weight = QFont::Normal);

// `text` cut with an ellipsis to fit `width`; a closing part in brackets, such as the number
// of "Unknown value (9)", stays whole and the text before it is cut.
QString elidedKeepingBrackets(const QFontMetrics &metrics, const QString &text, int width);

// Palette roles used as the theme's colours.
bool isDarkPalette(const QPalette &palette);
QColor primaryColor(const QWidget *w);   // Highlight
QColor bodyColor(const QWidget *w);      // WindowText
QColor hintColor(const QWidget *w);      // PlaceholderText
QColor disabledColor(const QWidget *w);  // disabled WindowText
QColor outlineColor(const QWidget *w);   // field and frame outlines
QColor iconColor(const QWidget *w);      // plain icons
QColor surfaceColor(const QWidget *w);   // cards and dialogs
// Fixed signal colours, lighter on a dark palette so they stay readable.
QColor errorColor(const QWidget *w);
QColor okColor(const QWidget *w);

// Watches the window a widget is shown in and reports a new font scale when the
// window is resized (or the widget moves to another window).
class FontScaleWatcher : public QObject {
    Q_OBJECT
public:
    explicit FontScaleWatcher(QWidget *widget);
    double scale() const { return m_scale; }

signals:
    void scaleChanged(double scale);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    void recompute();

    QWidget *m_widget;
    QPointer<QWidget> m_window;
    double m_scale;
};

// `_AdaptiveInputLabel`: one line, never wrapped, shrunk to the available width
// down to a quarter of its size.
class AdaptiveInputLabel : public QWidget {
    Q_OBJECT
public:
    explicit AdaptiveInputLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    void setFontSize(double pixelSize);
    double fontSize() const { return m_fontSize; }
    void setWeight(int weight);
    // Invalid colour: the palette's WindowText.
    void setColor(const QColor &color);
    // The size actually drawn at the current width.
    double effectiveFontSize() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont baseFont() const;
    QString m_text;
    double m_fontSize = 14.0;
    int m_weight = QFont::Normal;
    QColor m_color;
};

// A text with an optional line limit that cuts the last line with an ellipsis.
class ElidedLabel : public QWidget {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // 0: no limit.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setElide(bool elide);
    void setWordWrap(bool wrap);
    void setAlignment(Qt::Alignment alignment);
    // Invalid colour: the palette's WindowText.
    void setColor(const QColor &color);
    QColor color() const { return m_color; }

    // The lines drawn at a width.
    QStringList linesForWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Opacity of the text, for subclasses that fade it.
    void setTextOpacity(double opacity);
    double textOpacity() const { return m_opacity; }

private:
    QString m_text;
    int m_maxLines = 0;
    bool m_elide = true;
    bool m_wrap = true;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor m_color;
    double m_opacity = 1.0;
};
