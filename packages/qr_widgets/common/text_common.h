#pragma once

#include "qr_widgets/common/common_icons.h"
#include "qr_widgets/common/common_look.h"

#include <QPushButton>

#include <optional>

// `TextCommon`: a text whose default font is 16 x the font scale. A font given by
// the owner replaces the default.
class TextCommon : public ElidedLabel {
    Q_OBJECT
public:
    explicit TextCommon(const QString &text = {}, QWidget *parent = nullptr);
    void setTextFont(std::optional<QFont> font);

private:
    void applyLook();
    FontScaleWatcher *m_scale;
    std::optional<QFont> m_font;
};

// `ButtonFilledCommon`: a filled button with its caption centred; primary colour
// when enabled, the disabled colour otherwise. Disabled, it does nothing.
class ButtonFilledCommon : public QPushButton {
    Q_OBJECT
public:
    explicit ButtonFilledCommon(const QString &caption = {}, QWidget *parent = nullptr);
    // An icon drawn before the caption in the caption's colour.
    void setLeadingIcon(std::optional<CommonIcon> icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<CommonIcon> m_icon;
};
