#pragma once

#include "shared/page_base.h"

#include <optional>

class AppScope;
class ButtonFilledCommon;
class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;
class RadioGroupCommon;
class TextFieldNumWithUnit2AndButtonCommon;
class ZeroPointSetVm;

// The zero point and low-flow cut-off feature view: the mode, the calibration status in
// its colour (blinking while a calibration runs), the value with the sensor's flow unit
// and "Set", and in the zero-point mode "Calibrate" and "Reset". Captions are English in
// both languages.
class ZeroPointSetView : public PageBase {
    Q_OBJECT
public:
    // One fade out or in of the running status.
    static constexpr int blinkMs = 1000;

    explicit ZeroPointSetView(AppScope &scope, QWidget *parent = nullptr);

    ZeroPointSetVm &vm() const { return *m_vm; }
    RadioGroupCommon *modeGroup() const { return m_mode; }
    QLabel *statusLabel() const { return m_status; }
    TextFieldNumWithUnit2AndButtonCommon *valueRow() const { return m_value; }
    ButtonFilledCommon *calibrateButton() const { return m_calibrate; }
    ButtonFilledCommon *resetButton() const { return m_reset; }
    QVariantAnimation *blink() const { return m_blink; }
    QLabel *messageLabel() const { return m_message; }

private:
    void refresh();
    void run(int operation);

    ZeroPointSetVm *m_vm;
    RadioGroupCommon *m_mode;
    QLabel *m_status;
    QGraphicsOpacityEffect *m_statusOpacity;
    QVariantAnimation *m_blink;
    TextFieldNumWithUnit2AndButtonCommon *m_value;
    QWidget *m_zeroPointButtons;
    ButtonFilledCommon *m_calibrate;
    ButtonFilledCommon *m_reset;
    QLabel *m_message;
    std::optional<double> m_edited;
};
