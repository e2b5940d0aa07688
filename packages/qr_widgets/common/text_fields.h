#pragma once

#include "qr_widgets/common/drop_down_item.h"
#include "qr_widgets/common/number_input.h"
#include "qr_widgets/common/outlined_field.h"
#include "qr_widgets/common/text_common.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class QTimer;

// The text-input controls. Each keeps its own edit buffer, focus and error text;
// the owner hands in new settings through the setters (the rules for taking them
// are per control) and hears back through the signals. No control writes to a
// device or a model itself.

// ---------------------------------------------------------------------------
// `TextFieldCommon`: free text, optionally numeric (digits and one point) and
// optionally limited in length.
class TextFieldCommon : public OutlinedField {
    Q_OBJECT
public:
    explicit TextFieldCommon(const QString &label = {}, const QString &valueText = {}, QWidget *parent = nullptr);

    // The owner's text: taken (without a report) when it differs from the previous
    // one and from what is being edited, with or without focus.
    void setValueText(const QString &text);
    QString valueText() const { return m_valueText; }
    QString text() const;
    void setHint(const QString &hint);
    // Digits with at most one point; anything else is refused.
    void setNumeric(bool numeric);
    // Longer edits are refused with "Maximum <n> characters allowed" for 1.5 s.
    void setMaxLength(std::optional<int> maxLength);
    HintLineEdit *lineEdit() const { return m_edit; }

signals:
    // Every change the user makes to the text: typed, or set through the
    // accessibility interface.
    void textChanged(const QString &text);

protected:
    void applyLook() override;

private:
    std::optional<QString> filter(const QString &oldText, const QString &newText);
    void showTooLong();

    HintLineEdit *m_edit;
    EditFilterValidator *m_validator;
    QTimer *m_hintTimer;
    QString m_valueText;
    bool m_numeric = false;
    std::optional<int> m_maxLength;
    bool m_tooLong = false;
};

// ---------------------------------------------------------------------------
// Shared behaviour of the four numeric fields: live reports of complete values,
// the verdict on the text shown at every edit, validation when the field loses the
// focus, the check before a save, and taking the owner's value text only while the
// field is not being edited.
//
// A field never cuts what was typed: a text that is not a number, is empty or lies
// outside the range stays as typed, its error line says why (with the range) at
// every edit, nothing is reported for it, and acceptForSave() refuses it. So the
// value an owner holds is always the value of the text shown, or a save is refused.
class NumberFieldBase : public OutlinedField {
    Q_OBJECT
public:
    // The owner's value text (also the hint). Taken into the edit buffer only while
    // the field has no focus, and only when it differs from the previous value text
    // and from the buffer; nothing is reported for it.
    void setValueText(const QString &text);
    QString valueText() const { return m_valueText; }
    // The edit buffer.
    QString text() const;
    HintLineEdit *lineEdit() const { return m_edit; }
    bool editHasFocus() const;
    // Runs the focus-loss validation (also called when the field loses the focus).
    void validateAndNotify();
    // The verdict on the text shown now.
    const NumberValidation &validation() const { return m_validation; }
    // Before a save of the field's value: true when the text shown is a number in range
    // (reported to the owner once more when it is not the owner's own value text). Else
    // the error line says "Not saved: " and why, and the save must send nothing. A
    // disabled or read-only field is not checked: nothing can be typed into it.
    bool acceptForSave();
    // Checks every field (each shows its own reason); true when all are accepted.
    static bool acceptForSave(const QList<NumberFieldBase *> &fields);

signals:
    // A complete, valid value: while typing and after a successful validation.
    void numberChanged(double value);
    // The same report for the integer kind.
    void intChanged(qint64 value);

protected:
    NumberFieldBase(const QString &label, const QString &valueText, bool integer, bool rangeChecked,
                    bool validateOnlyWhenEnabled, QWidget *parent);
    void setIntegerKind(bool integer);
    bool isIntegerKind() const { return m_integer; }
    void setBounds(std::optional<NumberBound> minimum, std::optional<NumberBound> maximum);
    void applyLook() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    virtual QColor hintTextColor() const;
    virtual QFont valueFont() const;
    QHBoxLayout *row() const;

    HintLineEdit *m_edit;

private:
    void onUserEdit(const QString &text);
    void report(const FieldNumber &number);
    NumberValidation validate(const QString &text) const;
    // Takes the verdict on the text shown; shows it when `show`.
    void updateValidation(bool show);
    QString shownMessage() const;

    EditFilterValidator *m_validator;
    QString m_valueText;
    bool m_integer;
    bool m_rangeChecked;
    bool m_validateOnlyWhenEnabled;
    std::optional<NumberBound> m_min;
    std::optional<NumberBound> m_max;
    NumberValidation m_validation;
    bool m_saveRefused = false; // the error line names a refused save
};

// `TextFieldNum`: an integer or real number with an optional range.
class TextFieldNum : public NumberFieldBase {
    Q_OBJECT
public:
    explicit TextFieldNum(const QString &label = {}, const QString &valueText = {},
                          NumberInputType kind = NumberInputType::intType, QWidget *parent = nullptr);
    void setKind(NumberInputType kind);
    NumberInputType kind() const;
    void setRange(std::optional<qint64> minimum, std::optional<qint64> maximum);
};

// `TextFieldNum3`: an always-editable real number with an optional unit text at its end.
class TextFieldNum3 : public NumberFieldBase {
    Q_OBJECT
public:
    explicit TextFieldNum3(const QString &label = {}, const QString &valueText = {}, const QString &unitText = {},
                           QWidget *parent = nullptr);
    void setUnitText(const QString &unit);
    QString unitText() const { return m_unit; }

protected:
    void applyLook() override;

private:
    QString m_unit;
    class QLabel *m_suffix = nullptr;
};

// `TextFieldNumWithUnit2`: an integer or real number with a range and a choosable
// unit named in its label ("Label [unit]").
class TextFieldNumWithUnit2 : public NumberFieldBase {
    Q_OBJECT
public:
    explicit TextFieldNumWithUnit2(const QString &label = {}, const QString &valueText = {},
                                   NumberInputType2 kind = NumberInputType2::doubleType, QWidget *parent = nullptr);
    void setKind(NumberInputType2 kind);
    void setRange(std::optional<NumberBound> minimum, std::optional<NumberBound> maximum);
    void setUnits(const DropDownItems &units);
    DropDownItems units() const { return m_units; }
    // Taken when it differs (by value) from the previous selected unit.
    void setSelectedUnit(std::optional<DropDownItem> unit);
    std::optional<DropDownItem> shownUnit() const { return m_shownUnit; }
    // Colours the hint and the unit icon (the primary colour wins while dirty).
    void setAccentColor(const QColor &color);
    // Replaces the value font.
    void setValueFont(std::optional<QFont> font);
    // Chooses a unit as the pop-up does (used by the pop-up and by tests).
    void chooseUnit(int index);
    bool hasUnitMenu() const;
    IconButton *unitButton() const { return m_unitButton; }

signals:
    void unitChanged(const DropDownItem &unit);

protected:
    QString frameLabel() const override;
    void applyLook() override;
    QColor hintTextColor() const override;
    QFont valueFont() const override;
    void changeEvent(QEvent *event) override;

private:
    void openUnitMenu();
    void updateUnitButton();

    DropDownItems m_units;
    std::optional<DropDownItem> m_selectedUnit;
    std::optional<DropDownItem> m_shownUnit;
    QColor m_accent;
    std::optional<QFont> m_valueFont;
    IconButton *m_unitButton = nullptr;
};

// The unit box at the end of TextFieldNumWithUnit3: 40 px, right-aligned, one
// line cut with an ellipsis; a menu button when there is a choice.
class UnitBox : public QAbstractButton {
    Q_OBJECT
public:
    explicit UnitBox(QWidget *parent = nullptr);
    void setColor(const QColor &color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// `TextFieldNumWithUnit3`: an always-editable real number with a choosable unit at its end.
class TextFieldNumWithUnit3 : public NumberFieldBase {
    Q_OBJECT
public:
    explicit TextFieldNumWithUnit3(const QString &label = {}, const QString &valueText = {}, QWidget *parent = nullptr);
    void setUnits(const DropDownItems &units);
    DropDownItems units() const { return m_units; }
    void setSelectedUnit(std::optional<DropDownItem> unit);
    std::optional<DropDownItem> shownUnit() const { return m_shownUnit; }
    void chooseUnit(int index);
    bool hasUnitMenu() const { return m_units.size() > 1; }
    UnitBox *unitBox() const { return m_unitBox; }

signals:
    void unitChanged(const DropDownItem &unit);

protected:
    void applyLook() override;

private:
    void updateUnitBox();

    DropDownItems m_units;
    std::optional<DropDownItem> m_selectedUnit;
    std::optional<DropDownItem> m_shownUnit;
    UnitBox *m_unitBox = nullptr;
};

// ---------------------------------------------------------------------------
// `TextFieldWithUnit`: a read-only, centred value display with a choosable unit
// (the live-value tiles). Hidden, it takes no space.
class TextFieldWithUnit : public OutlinedField {
    Q_OBJECT
public:
    explicit TextFieldWithUnit(const QString &label = {}, const QString &unitText = {}, const QString &valueText = {},
                               QWidget *parent = nullptr);
    // Both are taken after the current frame, and only while the control still exists.
    void setValueText(const QString &text);
    void setUnitText(const QString &unit);
    void setUnitTexts(const QStringList &units);
    QString text() const;
    QString shownUnit() const { return m_shownUnit; }
    void chooseUnit(int index);
    bool hasUnitMenu() const { return m_units.size() >= 2; }
    IconButton *unitButton() const { return m_unitButton; }

signals:
    // Every change of the shown text, also a text taken from the owner.
    void textChanged(const QString &text);
    void unitSelected(const QString &unit);

protected:
    QString frameLabel() const override;
    void applyLook() override;

private:
    void updateUnitButton();

    HintLineEdit *m_edit;
    EditFilterValidator *m_display;
    QString m_shownUnit;
    QStringList m_units;
    IconButton *m_unitButton = nullptr;
};

// ---------------------------------------------------------------------------
// `TextFieldValidateFormat`: free text with the owner's input filters and a
// validator that returns the error text (the address fields).
class TextFieldValidateFormat : public OutlinedField {
    Q_OBJECT
public:
    // One input filter: sees the text before and after an edit, returns the text to
    // keep or nothing to refuse the edit.
    using InputFilter = EditFilterValidator::Filter;
    // Text in, error text (or nothing) out.
    using Validator = std::function<std::optional<QString>(const QString &text)>;

    explicit TextFieldValidateFormat(const QString &label = {}, const QString &valueText = {},
                                     QWidget *parent = nullptr);
    // A text from the owner that differs from the buffer replaces it (cursor at the
    // end), is reported like any change and clears a shown error.
    void setValueText(const QString &text);
    QString text() const;
    void setInputFilters(QList<InputFilter> filters);
    void setValidator(Validator validator);
    // Removes a shown error text (the owner's control was rebuilt); the next edit validates anew.
    void clearError() { showError({}); }
    HintLineEdit *lineEdit() const { return m_edit; }

    // Ready-made filters.
    static InputFilter allowCharacters(const QString &characterClass);
    static InputFilter lengthLimit(int maximum);

signals:
    void textChanged(const QString &text);

protected:
    void applyLook() override;

private:
    HintLineEdit *m_edit;
    EditFilterValidator *m_filter;
    QList<InputFilter> m_filters;
    Validator m_validator;
    bool m_adopting = false;
};

// ---------------------------------------------------------------------------
// A field and a filled button in one row (the field stretched, 8 px, the button),
// the button centred on the field's box.
class FieldButtonRow : public QWidget {
    Q_OBJECT
public:
    FieldButtonRow(OutlinedField *field, const QString &caption, QWidget *parent = nullptr);
    ButtonFilledCommon *button() const { return m_button; }

signals:
    void buttonPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeButton();
    OutlinedField *m_fieldBox;
    ButtonFilledCommon *m_button;
    class QVBoxLayout *m_buttonColumn;
};

// `TextFieldNum3AndButtonCommon`: a TextFieldNum3 and an always enabled "✓".
class TextFieldNum3AndButtonCommon : public FieldButtonRow {
    Q_OBJECT
public:
    explicit TextFieldNum3AndButtonCommon(const QString &label = {}, const QString &valueText = {},
                                          const QString &unitText = {}, QWidget *parent = nullptr);
    TextFieldNum3 *field() const { return m_field; }

private:
    TextFieldNum3 *m_field;
};

// `TextFieldNumWithUnit2AndButtonCommon`: a TextFieldNumWithUnit2 and a button with
// the owner's caption, enabled by its own flag or else by the field's.
class TextFieldNumWithUnit2AndButtonCommon : public FieldButtonRow {
    Q_OBJECT
public:
    explicit TextFieldNumWithUnit2AndButtonCommon(const QString &label = {}, const QString &valueText = {},
                                                  const QString &buttonCaption = {}, QWidget *parent = nullptr);
    TextFieldNumWithUnit2 *field() const { return m_field; }
    void setFieldEnabled(bool enabled);
    void setButtonCaption(const QString &caption);
    void setButtonEnabled(std::optional<bool> enabled);

private:
    void updateButton();
    TextFieldNumWithUnit2 *m_field;
    std::optional<bool> m_buttonEnabled;
};

// `TextFieldNumWithUnit3AndButtonCommon`: a TextFieldNumWithUnit3 and an always enabled "✓".
class TextFieldNumWithUnit3AndButtonCommon : public FieldButtonRow {
    Q_OBJECT
public:
    explicit TextFieldNumWithUnit3AndButtonCommon(const QString &label = {}, const QString &valueText = {},
                                                  QWidget *parent = nullptr);
    TextFieldNumWithUnit3 *field() const { return m_field; }

private:
    TextFieldNumWithUnit3 *m_field;
};
