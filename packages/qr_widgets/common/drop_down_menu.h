#pragma once

#include "qr_widgets/common/drop_down_item.h"
#include "qr_widgets/common/held_choice.h"
#include "qr_widgets/common/outlined_field.h"
#include "qr_widgets/common/text_fields.h"

#include <optional>

// The button inside a drop-down field: the chosen label and an arrow.
class DropDownButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit DropDownButton(QWidget *parent = nullptr);
    // Invalid colour: the palette's WindowText.
    void setColor(const QColor &color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// `DropDownMenuCommon`: the outlined drop-down. It keeps the shown option; the
// owner's settings replace it when the owner hands in another list, an initial
// option of another value, or when the shown option left the list.
class DropDownMenuCommon : public OutlinedField {
    Q_OBJECT
public:
    explicit DropDownMenuCommon(const QString &label = {}, QWidget *parent = nullptr);

    // The option to show for an initial option and a list: none for no or an empty
    // list; the list's own option equal to the initial one; else the first option.
    static std::optional<DropDownItem> resolveSelectedValue(const std::optional<DropDownItem> &initial,
                                                           const std::optional<DropDownItems> &items);

    // A new list (absent: none). The shown option is resolved anew.
    void setItems(std::optional<DropDownItems> items);
    std::optional<DropDownItems> items() const { return m_items; }
    // Resolved anew only when its value differs from the previous initial option.
    void setInitialItem(std::optional<DropDownItem> item);
    // The entries a sensor's value offers and the one it shows (heldChoice): both at once.
    void setChoice(const HeldChoice &choice);
    std::optional<DropDownItem> selectedItem() const { return m_selected; }
    // Owner's fonts replacing the defaults of the option text and the label.
    void setItemFont(std::optional<QFont> font);
    void setLabelFont(std::optional<QFont> font);
    // Chooses an option as the user does (only while enabled).
    void chooseIndex(int index);
    DropDownButton *button() const { return m_button; }

signals:
    // An option chosen by the user.
    void changed(const DropDownItem &item);

protected:
    void applyLook() override;
    void changeEvent(QEvent *event) override;
    void openMenu();
    void updateShown();
    void resolveFromSettings();

    DropDownButton *m_button;
    std::optional<DropDownItems> m_items;
    std::optional<DropDownItem> m_initial;
    std::optional<DropDownItem> m_selected;
    std::optional<QFont> m_itemFont;
    std::optional<QFont> m_labelFont;
};

// `DropDownMenuWithButtonCommon`: a DropDownMenuCommon and a "✓", enabled by its own
// flag or else by the drop-down's enabled flag.
class DropDownMenuWithButtonCommon : public FieldButtonRow {
    Q_OBJECT
public:
    explicit DropDownMenuWithButtonCommon(const QString &label = {}, QWidget *parent = nullptr);
    DropDownMenuCommon *dropDown() const { return m_dropDown; }
    void setDropDownEnabled(bool enabled);
    void setButtonEnabled(std::optional<bool> enabled);

private:
    void updateButton();
    DropDownMenuCommon *m_dropDown;
    std::optional<bool> m_buttonEnabled;
};

// `DropDownMenuTable`: the compact drop-down of table cells, without a label. It
// shows the owner's selected option when the list holds it (else the first) and
// passes every choice on.
class DropDownMenuTable : public DropDownMenuCommon {
    Q_OBJECT
public:
    explicit DropDownMenuTable(QWidget *parent = nullptr);
    void setSelectedItem(std::optional<DropDownItem> item);
};
