#pragma once

#include "qr_widgets/common/common_look.h"
#include "qr_widgets/common/drop_down_item.h"

#include <optional>

class QLabel;
class QVariantAnimation;

// `BlinkingText`: bold text that fades out and in (1 s each way, linear) while its
// flag is set; without the flag it is fully opaque. Turning the flag on again
// resumes the fade where it stopped.
class BlinkingText : public ElidedLabel {
    Q_OBJECT
public:
    explicit BlinkingText(const QString &text = {}, bool blinking = false, QWidget *parent = nullptr);
    void setBlinking(bool blinking);
    bool isBlinking() const { return m_blinking; }
    // The opacity the text is drawn at.
    double opacity() const { return textOpacity(); }
    QVariantAnimation *animation() const { return m_animation; }

private:
    QVariantAnimation *m_animation;
    bool m_blinking = false;
};

// The linear bar of ProgressBarCommon.
class LinearProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit LinearProgressBar(QWidget *parent = nullptr);
    // 0 to 1.
    void setFraction(double fraction);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double m_fraction = 0.0;
};

// `ProgressBarCommon`: a bar (7 px unless the owner gives a height), 8 px, and a
// centred row of the blinking status text (bold, at most 3 lines), 8 px and the
// result mark: ok a green check circle, nok a red error mark, unknown nothing.
class ProgressBarCommon : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBarCommon(QWidget *parent = nullptr);
    // 0 to 100; values outside are held at the ends.
    void setPercent(double percent);
    double percent() const { return m_percent; }
    void setStatusText(const QString &text);
    void setBlinking(bool blinking);
    void setResult(ProgressResultState result);
    ProgressResultState result() const { return m_result; }
    void setBarHeight(std::optional<int> height);

    LinearProgressBar *bar() const { return m_bar; }
    BlinkingText *statusText() const { return m_status; }
    QLabel *resultMark() const { return m_mark; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void updateMark();
    LinearProgressBar *m_bar;
    BlinkingText *m_status;
    QLabel *m_mark;
    double m_percent = 0.0;
    ProgressResultState m_result = ProgressResultState::unknown;
};
