// Shows every shared control on one scrollable page.
//
//   controls_gallery [--dark|--light] [--width <px>] [--lang de] [--screenshot <file.png>]
//
// With --screenshot the whole page (also the part outside the window) is grabbed
// into the file once it is laid out, and the program ends.

#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/date_picker_common.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/progress_controls.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/connection_status_icon.h"
#include "qr_widgets/qr_controls/device_basic_info.h"
#include "qr_widgets/qr_controls/device_info.h"
#include "qr_widgets/qr_controls/open_file_dialog_ctrl.h"

#include "qr_i18n/app_localizations.h"
#include "qr_utils/async.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Builds one scrollable page holding each shared control, grouped into headed sections, and shows
// it in a frameless scroll area under a light or dark palette picked by --theme. Section lays its
// controls into a grid of equal columns and tops each with an italic caption; addWide re-places a
// cell so it spans the full row. Dialog previews are turned into plain child widgets so they sit
// in the grid, while buttons open the real dialogs. With --screenshot a timer grabs the whole
// page, part beyond the window included, saves it and, for tall pages, extra files of 800 px each,
// then ends with 0 or 1.
QPalette galleryPalette(bool dark)
{
    QPalette p;
    // Active and Inactive get the same colour so the page looks the same when the window loses
    // focus; Disabled has its own.
    auto set = [&p](QPalette::ColorRole role, const QColor &active, const QColor &disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    if (dark) {
        set(QPalette::Window, QColor(0x1c, 0x1d, 0x21), QColor(0x1c, 0x1d, 0x21));
        set(QPalette::WindowText, QColor(0xe4, 0xe5, 0xe9), QColor(0x74, 0x76, 0x7c));
        set(QPalette::Base, QColor(0x26, 0x28, 0x2d), QColor(0x22, 0x23, 0x27));
        set(QPalette::AlternateBase, QColor(0x2c, 0x2e, 0x33), QColor(0x2c, 0x2e, 0x33));
        set(QPalette::Text, QColor(0xe4, 0xe5, 0xe9), QColor(0x74, 0x76, 0x7c));
        set(QPalette::Button, QColor(0x2c, 0x2e, 0x33), QColor(0x26, 0x28, 0x2d));
        set(QPalette::ButtonText, QColor(0xe4, 0xe5, 0xe9), QColor(0x74, 0x76, 0x7c));
        set(QPalette::Highlight, QColor(0x7c, 0xb7, 0xf2), QColor(0x4a, 0x5a, 0x6a));
        set(QPalette::HighlightedText, QColor(0x0b, 0x1e, 0x33), QColor(0x9a, 0x9a, 0x9a));
        set(QPalette::PlaceholderText, QColor(0x9a, 0x9d, 0xa4), QColor(0x60, 0x62, 0x68));
        set(QPalette::ToolTipBase, QColor(0x2c, 0x2e, 0x33), QColor(0x2c, 0x2e, 0x33));
        set(QPalette::ToolTipText, QColor(0xe4, 0xe5, 0xe9), QColor(0xe4, 0xe5, 0xe9));
        set(QPalette::Mid, QColor(0x50, 0x52, 0x58), QColor(0x40, 0x42, 0x48));
        set(QPalette::Light, QColor(0x3a, 0x3c, 0x42), QColor(0x3a, 0x3c, 0x42));
        set(QPalette::Dark, QColor(0x12, 0x13, 0x16), QColor(0x12, 0x13, 0x16));
    } else {
        set(QPalette::Window, QColor(0xf4, 0xf5, 0xf7), QColor(0xf4, 0xf5, 0xf7));
        set(QPalette::WindowText, QColor(0x1a, 0x1b, 0x1f), QColor(0x9a, 0x9c, 0xa2));
        set(QPalette::Base, QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf0, 0xf2));
        set(QPalette::AlternateBase, QColor(0xee, 0xf0, 0xf4), QColor(0xee, 0xf0, 0xf4));
        set(QPalette::Text, QColor(0x1a, 0x1b, 0x1f), QColor(0x9a, 0x9c, 0xa2));
        set(QPalette::Button, QColor(0xe9, 0xeb, 0xef), QColor(0xe9, 0xeb, 0xef));
        set(QPalette::ButtonText, QColor(0x1a, 0x1b, 0x1f), QColor(0x9a, 0x9c, 0xa2));
        set(QPalette::Highlight, QColor(0x15, 0x65, 0xc0), QColor(0xa0, 0xb4, 0xcc));
        set(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff), QColor(0xf0, 0xf0, 0xf0));
        set(QPalette::PlaceholderText, QColor(0x6b, 0x6f, 0x76), QColor(0xa8, 0xaa, 0xb0));
        set(QPalette::ToolTipBase, QColor(0xff, 0xff, 0xee), QColor(0xff, 0xff, 0xee));
        set(QPalette::ToolTipText, QColor(0x1a, 0x1b, 0x1f), QColor(0x1a, 0x1b, 0x1f));
        set(QPalette::Mid, QColor(0xb8, 0xbb, 0xc2), QColor(0xc8, 0xcb, 0xd2));
        set(QPalette::Light, QColor(0xff, 0xff, 0xff), QColor(0xff, 0xff, 0xff));
        set(QPalette::Dark, QColor(0x80, 0x84, 0x8c), QColor(0x80, 0x84, 0x8c));
    }
    return p;
}

// 20 px bold text with 16 px above and 4 px below, which spaces the sections apart.
QLabel *heading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    label->setContentsMargins(0, 16, 0, 4);
    return label;
}

// 12 px italic, smaller than the controls it names.
QLabel *caption(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont f = label->font();
    f.setPixelSize(12);
    f.setItalic(true);
    label->setFont(f);
    return label;
}

// A grid of controls, two per row, each with a small caption naming the control.
class Section {
public:
    // The heading goes into the page column before the grid, so each title stands above its
    // controls; stretch 1 on every column splits the width equally.
    Section(QVBoxLayout *page, QWidget *parent, const QString &title, int columns = 2)
        : m_parent(parent), m_columns(columns)
    {
        page->addWidget(heading(title, parent));
        m_grid = new QGridLayout;
        m_grid->setHorizontalSpacing(24);
        m_grid->setVerticalSpacing(6);
        for (int c = 0; c < columns; ++c)
            m_grid->setColumnStretch(c, 1);
        page->addLayout(m_grid);
    }
    // A control over the whole width of the page.
    template<typename W>
    W *addWide(const QString &name, W *widget)
    {
        // A wide control starts a new row: with 2 columns and 3 cells placed, 3 % 2 = 1, so the
        // index moves on by 1 to 4 and the half-filled row stays as it is.
        if (m_index % m_columns)
            m_index += m_columns - m_index % m_columns;
        // add places the captioned cell in column 0 of the new row and moves the index one on.
        add(name, widget);
        // The cell just added is the grid's last item; adding it again at (index - 1) / columns
        // moves it to the same row with a span of all columns: index 5 with 2 columns gives row 2.
        m_grid->addWidget(m_grid->itemAt(m_grid->count() - 1)->widget(), (m_index - 1) / m_columns, 0, 1, m_columns);
        // Skips the rest of the spanned row, so the index 5 becomes 6 and the next control starts
        // on row 3.
        m_index += m_columns - 1;
        return widget;
    }
    template<typename W>
    W *add(const QString &name, W *widget)
    {
        // Each control gets its own cell, caption above and a stretch below, so in a row with a
        // taller neighbour the control stays at the top of its cell.
        auto *cell = new QWidget(m_parent);
        auto *column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 6, 0, 6);
        column->setSpacing(4);
        column->addWidget(caption(name, cell));
        column->addWidget(widget);
        column->addStretch(1);
        // Cells fill row by row: index 5 with 2 columns lands on row 2, column 1.
        m_grid->addWidget(cell, m_index / m_columns, m_index % m_columns);
        ++m_index;
        return widget;
    }

private:
    QWidget *m_parent;
    QGridLayout *m_grid;
    int m_columns;
    // Counts cells in reading order; the row and column of the next cell are derived from it.
    int m_index = 0;
};

// Returns a new list on each call; callers call it again to get the item they select.
DropDownItems flowUnits()
{
    return {{QStringLiteral("m³/h"), 1}, {QStringLiteral("l/min"), 2}, {QStringLiteral("cfm"), 3}};
}

// The page has no parent here; setWidget in main hands it to the scroll area. window is only used
// to parent the real dialogs.
QWidget *buildPage(QWidget *window)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 8, 24, 24);

    // --- Text fields -------------------------------------------------------
    Section text(column, page, QStringLiteral("Text fields"));
    text.add(QStringLiteral("TextFieldCommon"), new TextFieldCommon(QStringLiteral("Device name"), QStringLiteral("Compressor hall 2")));
    auto *numericCommon = text.add(QStringLiteral("TextFieldCommon (numeric, max 8, dirty)"),
                                   new TextFieldCommon(QStringLiteral("Serial number"), QStringLiteral("12345678")));
    numericCommon->setNumeric(true);
    numericCommon->setMaxLength(8);
    // Dirty shows the marked look of a changed field.
    numericCommon->setDirty(true);
    auto *modbusId = text.add(QStringLiteral("TextFieldNum (integer, 1-247)"),
                              new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    modbusId->setRange(1, 247);
    auto *errorField = text.add(QStringLiteral("TextFieldNum (after leaving it with 300)"),
                                new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    errorField->setRange(1, 247);
    // Writing 300 and validating at once gives the error look that leaving the field with a value
    // above 247 would give.
    errorField->lineEdit()->setText(QStringLiteral("300"));
    errorField->validateAndNotify();
    auto *timeout = text.add(QStringLiteral("TextFieldNum (real, dirty)"),
                             new TextFieldNum(QStringLiteral("Time-out [s]"), QStringLiteral("1.5"), NumberInputType::doubleType));
    timeout->setDirty(true);
    auto *disabledNum = text.add(QStringLiteral("TextFieldNum (disabled)"),
                                 new TextFieldNum(QStringLiteral("Port"), QStringLiteral("502")));
    disabledNum->setEnabled(false);
    // Emptied by the user: the owner's value text shows as the hint.
    text.add(QStringLiteral("TextFieldNum (emptied: the value text as hint)"),
             new TextFieldNum(QStringLiteral("Baud rate"), QStringLiteral("19200")))->lineEdit()->clear();
    text.add(QStringLiteral("TextFieldNum3 (unit text)"),
             new TextFieldNum3(QStringLiteral("Offset"), QStringLiteral("0.25"), QStringLiteral("m³/h")));
    auto *unit2 = text.add(QStringLiteral("TextFieldNumWithUnit2"),
                           new TextFieldNumWithUnit2(QStringLiteral("Flow limit"), QStringLiteral("120.0")));
    // The units are set before one of them is selected, so the selected item comes from the list.
    unit2->setUnits(flowUnits());
    unit2->setSelectedUnit(flowUnits().first());
    unit2->setRange(0.0, 10000.0);
    auto *unit3 = text.add(QStringLiteral("TextFieldNumWithUnit3 (dirty)"),
                           new TextFieldNumWithUnit3(QStringLiteral("Factor"), QStringLiteral("1.02")));
    unit3->setUnits(flowUnits());
    unit3->setSelectedUnit(flowUnits()[1]);
    unit3->setDirty(true);
    auto *withUnit = text.add(QStringLiteral("TextFieldWithUnit (read-only value)"),
                              new TextFieldWithUnit(QStringLiteral("Flow"), QStringLiteral("m³/h"), QStringLiteral("87.31")));
    withUnit->setUnitTexts({QStringLiteral("m³/h"), QStringLiteral("l/min")});
    auto *ip = text.add(QStringLiteral("TextFieldValidateFormat (invalid address typed)"),
                        new TextFieldValidateFormat(QStringLiteral("IP address"), QStringLiteral("192.168.0.10")));
    // Only digits and dots can be typed, at most 15 characters: four groups of three digits and
    // three dots.
    ip->setInputFilters({TextFieldValidateFormat::allowCharacters(QStringLiteral("[0-9.]")),
                         TextFieldValidateFormat::lengthLimit(15)});
    // Four dot-separated parts each from 0 to 255 pass; anything else returns the error text.
    ip->setValidator([](const QString &t) -> std::optional<QString> {
        const QStringList parts = t.split(QLatin1Char('.'));
        if (parts.size() != 4)
            return QStringLiteral("Invalid IP address");
        for (const QString &part : parts) {
            bool ok = false;
            const int v = part.toInt(&ok);
            if (!ok || v < 0 || v > 255)
                return QStringLiteral("Invalid IP address");
        }
        return std::nullopt;
    });
    // Text ending in a dot splits into four parts with the last one empty; toInt on the empty part
    // leaves ok false, so the validator reports the error.
    ip->lineEdit()->setText(QStringLiteral("192.168.0."));
    // setText emits textChanged but not textEdited, so the signal is emitted by hand to make the
    // field treat the text as typed by the user.
    emit ip->lineEdit()->textEdited(ip->lineEdit()->text());
    text.add(QStringLiteral("TextFieldNum3AndButtonCommon"),
             new TextFieldNum3AndButtonCommon(QStringLiteral("Zero point"), QStringLiteral("0.0"), QStringLiteral("bar")));
    auto *unit2Button = text.add(QStringLiteral("TextFieldNumWithUnit2AndButtonCommon"),
                                 new TextFieldNumWithUnit2AndButtonCommon(QStringLiteral("Pipe diameter"), QStringLiteral("53.1"),
                                                                          QStringLiteral("Save")));
    unit2Button->field()->setUnits({{QStringLiteral("mm"), 1}, {QStringLiteral("inch"), 2}});
    unit2Button->field()->setSelectedUnit(DropDownItem{QStringLiteral("mm"), 1});
    auto *unit3Button = text.add(QStringLiteral("TextFieldNumWithUnit3AndButtonCommon"),
                                 new TextFieldNumWithUnit3AndButtonCommon(QStringLiteral("Reference pressure"), QStringLiteral("1013.25")));
    unit3Button->field()->setUnits({{QStringLiteral("hPa"), 1}});
    unit3Button->field()->setSelectedUnit(DropDownItem{QStringLiteral("hPa"), 1});
    // The lambda is called at once and its row of plain text and two buttons, one disabled, goes
    // into the cell.
    text.add(QStringLiteral("TextCommon and ButtonFilledCommon"), [page] {
        auto *row = new QWidget(page);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new TextCommon(QStringLiteral("Plain text at 16 x scale"), row), 1);
        l->addWidget(new ButtonFilledCommon(QStringLiteral("Enabled"), row));
        auto *off = new ButtonFilledCommon(QStringLiteral("Disabled"), row);
        off->setEnabled(false);
        l->addWidget(off);
        return row;
    }());

    // --- Selection ---------------------------------------------------------
    Section choice(column, page, QStringLiteral("Selection"));
    const DropDownItems parities = {{QStringLiteral("None"), 0}, {QStringLiteral("Even"), 1}, {QStringLiteral("Odd"), 2}};
    auto *dd = choice.add(QStringLiteral("DropDownMenuCommon"), new DropDownMenuCommon(QStringLiteral("Parity")));
    dd->setItems(parities);
    // The item is given by its id with an empty text.
    dd->setInitialItem(DropDownItem{QString(), 1});
    auto *ddDirty = choice.add(QStringLiteral("DropDownMenuCommon (dirty)"), new DropDownMenuCommon(QStringLiteral("Stop bits")));
    ddDirty->setItems(DropDownItems{{QStringLiteral("1"), 1}, {QStringLiteral("2"), 2}});
    ddDirty->setDirty(true);
    auto *ddOff = choice.add(QStringLiteral("DropDownMenuCommon (disabled)"), new DropDownMenuCommon(QStringLiteral("Data bits")));
    ddOff->setItems(DropDownItems{{QStringLiteral("8"), 8}});
    ddOff->setEnabled(false);
    // No items are set, which shows the control with an empty list.
    choice.add(QStringLiteral("DropDownMenuCommon (empty list)"), new DropDownMenuCommon(QStringLiteral("Gas")));
    auto *ddButton = choice.add(QStringLiteral("DropDownMenuWithButtonCommon"), new DropDownMenuWithButtonCommon(QStringLiteral("Baud rate")));
    ddButton->dropDown()->setItems(DropDownItems{{QStringLiteral("9600"), 9600}, {QStringLiteral("19200"), 19200}});
    ddButton->dropDown()->setInitialItem(DropDownItem{QString(), 19200});
    auto *table = choice.add(QStringLiteral("DropDownMenuTable"), new DropDownMenuTable);
    table->setItems(parities);
    table->setSelectedItem(DropDownItem{QString(), 2});
    // The strings serve as values and, through the identity function, as their own labels; the
    // second one starts selected.
    choice.add(QStringLiteral("RadioGroupCommon"),
               RadioGroup<QString>::create({QStringLiteral("Modbus RTU"), QStringLiteral("Modbus TCP"), QStringLiteral("Bluetooth")},
                                           QStringLiteral("Modbus TCP"), [](const QString &s) { return s; }, {}, page));
    choice.add(QStringLiteral("CheckboxCommon (on / off / disabled)"), [page] {
        auto *box = new QWidget(page);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
        l->addWidget(new CheckboxCommon(QStringLiteral("Use service adapter"), true, box));
        l->addWidget(new CheckboxCommon(QStringLiteral("Ask for user PIN"), false, box));
        auto *off = new CheckboxCommon(QStringLiteral("Factory mode (disabled)"), true, box);
        off->setEnabled(false);
        l->addWidget(off);
        return box;
    }());
    auto *slider = choice.add(QStringLiteral("SliderCommon"), new SliderCommon(40.0));
    // Zero decimals, so 40.0 reads "40 %".
    slider->setLabelFunction([](double v) { return QString::number(v, 'f', 0) + QStringLiteral(" %"); });
    choice.add(QStringLiteral("DatePickerCommon"),
               new DatePickerCommon(QStringLiteral("Next Calibration Date"), QDateTime(QDate(2025, 3, 14), QTime(10, 0))));
    auto *dateDirty = choice.add(QStringLiteral("DatePickerCommon (dirty, no date)"),
                                 new DatePickerCommon(QStringLiteral("Production Date")));
    dateDirty->setDirty(true);

    // --- Dialogs -----------------------------------------------------------
    Section dialogs(column, page, QStringLiteral("Dialogs (previews; the buttons open the real ones)"));
    auto *confirm = new AlertConfirmDialog(QStringLiteral("Warning"), QStringLiteral("Restart the sensor now?"),
                                           QStringLiteral("Yes"), QStringLiteral("No"));
    // Qt::Widget takes away the dialog's own window, so the preview is laid out in the grid like
    // any child widget.
    confirm->setWindowFlags(Qt::Widget);
    dialogs.add(QStringLiteral("AlertConfirm"), confirm);
    auto *info = new AlertInfoDialog(QStringLiteral("The settings were saved."), QStringLiteral("Information"));
    info->setWindowFlags(Qt::Widget);
    dialogs.add(QStringLiteral("AlertInfo"), info);
    auto *loading = new LoadingDialogWidget(QStringLiteral("Connecting to sensor..."));
    loading->setWindowFlags(Qt::Widget);
    // Non-modal, so the embedded preview does not block input to the rest of the gallery.
    loading->setWindowModality(Qt::NonModal);
    dialogs.add(QStringLiteral("LoadingDialog"), loading);
    dialogs.add(QStringLiteral("Open the real dialogs"), [page, window] {
        auto *row = new QWidget(page);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        auto *b1 = new QPushButton(QStringLiteral("Confirm"), row);
        auto *b2 = new QPushButton(QStringLiteral("Info"), row);
        auto *b3 = new QPushButton(QStringLiteral("Busy 2 s, then info"), row);
        l->addWidget(b1);
        l->addWidget(b2);
        l->addWidget(b3);
        l->addStretch(1);
        QObject::connect(b1, &QPushButton::clicked, row, [window] {
            // The window is passed as an argument rather than captured: a coroutine copies its
            // arguments into its frame, while captures live in the lambda object, which is gone
            // once this expression ends.
            runDetached([](QWidget *w) -> QCoro::Task<> {
                const auto answer = co_await AlertConfirm::show(w, QStringLiteral("Warning"), QStringLiteral("Restart the sensor now?"),
                                                                QStringLiteral("Yes"), QStringLiteral("No"));
                // The answer is empty when the dialog ends without a choice, otherwise true or
                // false.
                std::printf("confirm: %s\n", !answer ? "none" : (*answer ? "true" : "false"));
            }(window));
        });
        QObject::connect(b2, &QPushButton::clicked, row, [window] {
            runDetached(AlertInfo::show(window, QStringLiteral("The settings were saved."), QStringLiteral("Information")));
        });
        // Shows the busy dialog, puts an info dialog above it after 1 s and hides the busy dialog
        // after 2 s, so the stacking of the two can be checked.
        QObject::connect(b3, &QPushButton::clicked, row, [window] {
            LoadingDialog::show(window, QStringLiteral("Connecting to sensor..."));
            QTimer::singleShot(1000, window, [window] {
                runDetached(AlertInfo::show(window, QStringLiteral("Shown above the busy dialog."), QStringLiteral("Information")));
            });
            QTimer::singleShot(2000, window, [] { LoadingDialog::hide(); });
        });
        return row;
    }());

    // --- Progress ----------------------------------------------------------
    Section progress(column, page, QStringLiteral("Progress"));
    // Builds one progress bar from percent, status text, blinking flag and result state.
    auto bar = [page](double percent, const QString &status, bool blinking, ProgressResultState result) {
        auto *p = new ProgressBarCommon(page);
        p->setPercent(percent);
        p->setStatusText(status);
        p->setBlinking(blinking);
        p->setResult(result);
        return p;
    };
    progress.add(QStringLiteral("ProgressBarCommon (50 %, unknown)"),
                 bar(50, QStringLiteral("Writing firmware... 50 %"), false, ProgressResultState::unknown));
    progress.add(QStringLiteral("ProgressBarCommon (100 %, ok)"), bar(100, QStringLiteral("Update finished"), false, ProgressResultState::ok));
    progress.add(QStringLiteral("ProgressBarCommon (100 %, nok)"),
                 bar(100, QStringLiteral("Verification failed: the sensor did not answer"), false, ProgressResultState::nok));
    progress.add(QStringLiteral("BlinkingText (blinking)"), new BlinkingText(QStringLiteral("Waiting for the sensor..."), true));

    // --- Frames ------------------------------------------------------------
    Section frames(column, page, QStringLiteral("Frames"));
    auto *group = frames.add(QStringLiteral("GroupBoxCommon"), new GroupBoxCommon(QStringLiteral("Modbus RTU")));
    group->setContent(new TextFieldNum(QStringLiteral("Modbus ID"), QStringLiteral("1")));
    auto *tile = frames.add(QStringLiteral("ExpansionTileCommon (open)"), new ExpansionTileCommon(QStringLiteral("Average values"), true));
    tile->addContent(new TextFieldNum(QStringLiteral("Average time [s]"), QStringLiteral("10")));
    frames.add(QStringLiteral("ExpansionTileCommon (closed)"), new ExpansionTileCommon(QStringLiteral("Zero point"), false));
    // The card is returned by add, so its padding can be set in the same statement.
    frames.add(QStringLiteral("CardCommon"), new CardCommon(new TextCommon(QStringLiteral("Content inside a card"))))
        ->setContentPadding(12);
    frames.add(QStringLiteral("DecoratedBoxCommon"), new DecoratedBoxCommon(new TextCommon(QStringLiteral("Content inside a primary border"))));
    frames.add(QStringLiteral("ContextMenuCommon"),
               new ContextMenuCommon({{QStringLiteral("Delete"), QStringLiteral("delete")}, {QStringLiteral("Edit"), QStringLiteral("edit")}}));

    // --- Device controls ---------------------------------------------------
    Section device(column, page, QStringLiteral("Device controls"));
    device.add(QStringLiteral("ConnectionStatusIcon (connected / disconnected)"), [page] {
        auto *row = new QWidget(page);
        auto *l = new QHBoxLayout(row);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new ConnectionStatusIcon(true, ConnProtocolType::Modbus, row));
        l->addWidget(new ConnectionStatusIcon(false, ConnProtocolType::Modbus, row));
        auto *initial = new ConnectionStatusIcon(false, ConnProtocolType::Modbus, row);
        // Changes the third icon 50 ms after start; the timer is bound to the icon, so it does not
        // fire once the icon is gone.
        QTimer::singleShot(50, initial, [initial] {
            initial->setConnStatusIcon(CommonIcon::BluetoothDisabled);
            initial->setConnStatusColor(errorColor(initial));
        });
        l->addWidget(initial);
        l->addWidget(new QLabel(QStringLiteral("(the last: look before the first update)"), row));
        l->addStretch(1);
        return row;
    }());
    // Wide controls take a full row of their own through addWide.
    device.addWide(QStringLiteral("DeviceBasicInfo"),
               new DeviceBasicInfo(QStringLiteral("RQ340 Flow Meter"), QStringLiteral("  Serial number 2301-0042  "),
                                   QStringLiteral("REF 0699 1340, REF 0699 1341, REF 0699 1342, REF 0699 1343"),
                                   new ConnectionStatusIcon(true)));
    device.addWide(QStringLiteral("DeviceInfo"),
               new DeviceInfo({{QStringLiteral("Serial number"), QStringLiteral("2301-0042")},
                               {QStringLiteral("Firmware"), QStringLiteral("2.14")},
                               {QStringLiteral("Hardware"), QStringLiteral("B")},
                               {QStringLiteral("Pipe diameter"), QStringLiteral("53.1 mm")},
                               {QStringLiteral("Gas"), QStringLiteral("Air")},
                               {QStringLiteral("Calibration"), QStringLiteral("2024-11-02")},
                               {QStringLiteral("Modbus ID"), QStringLiteral("1")}}));
    device.add(QStringLiteral("OpenFileDialogCtrl (horizontal)"),
               new OpenFileDialogCtrl(QStringLiteral("Open Update File"), {QStringLiteral("bin"), QStringLiteral("upk")}));
    device.add(QStringLiteral("OpenFileDialogCtrl (vertical, with path)"),
               new OpenFileDialogCtrl(QStringLiteral("Open Norm Curve"), {QStringLiteral("csv")},
                                      QStringLiteral("/home/service/curves/rq340_norm_curve_2024.csv"), true));
    // The stretch keeps the sections at the top when the window is taller than the page.
    column->addStretch(1);
    return page;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("controls_gallery"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Every shared control on one page."));
    parser.addHelpOption();
    // The options of kelvio's screenshot entry.
    QCommandLineOption theme(QStringLiteral("theme"), QStringLiteral("light (default) or dark."), QStringLiteral("theme"),
                             QStringLiteral("light"));
    QCommandLineOption width(QStringLiteral("width"), QStringLiteral("Window width in pixels."), QStringLiteral("px"),
                             QStringLiteral("1100"));
    QCommandLineOption height(QStringLiteral("height"), QStringLiteral("Window height in pixels."), QStringLiteral("px"),
                              QStringLiteral("900"));
    QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("UI language (en, de)."), QStringLiteral("code"),
                            QStringLiteral("en"));
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Grab the page into <file.png> and quit."),
                                  QStringLiteral("file.png"));
    parser.addOptions({theme, width, height, lang, screenshot});
    parser.process(app);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Only a theme value of dark, in any letter case, selects the dark palette; any other value
    // gives the light one.
    QApplication::setPalette(galleryPalette(parser.value(theme).toLower() == QLatin1String("dark")));
    AppLocalizations::instance().setLanguageCode(parser.value(lang));

    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Kelvio controls"));
    // The page follows the viewport's width and scrolls only vertically once it is taller than the
    // window.
    window.setWidgetResizable(true);
    window.setFrameShape(QFrame::NoFrame);
    QWidget *page = buildPage(&window);
    window.setWidget(page);
    // Sizes that are not numbers become 0 through toInt.
    window.resize(parser.value(width).toInt(), parser.value(height).toInt());
    window.show();

    if (parser.isSet(screenshot)) {
        const QString file = parser.value(screenshot);
        // 600 ms gives the page time to lay out and paint, and lets the 50 ms icon update above
        // run first.
        QTimer::singleShot(600, &window, [&window, page, file] {
            // Grabbing the page, not the scroll area, takes the whole page, also the part outside
            // the window.
            const QPixmap shot = page->grab();
            bool saved = shot.save(file);
            // Tall pages are also saved in parts that are easy to look at.
            const int partHeight = 800;
            // "gallery.png" gives the base "gallery"; a name without .png is used whole.
            const QString base = file.endsWith(QStringLiteral(".png")) ? file.chopped(4) : file;
            // Parts are written only after the full image saved and only for images taller than
            // 800 px; each loop stops at the first failed part.
            for (int y = 0, n = 1; saved && shot.height() > partHeight && y < shot.height(); y += partHeight, ++n) {
                // The rectangle is scaled by the pixmap's device pixel ratio; at a ratio of 1 a
                // 2000 px image gives parts from y 0, 800 and 1600 with heights 800, 800 and 400,
                // saved as _part1 to _part3.
                const QRect part(0, y * shot.devicePixelRatio(), shot.width() * shot.devicePixelRatio(),
                                 std::min(partHeight, shot.height() - y) * shot.devicePixelRatio());
                saved = shot.copy(part).save(base + QStringLiteral("_part%1.png").arg(n));
            }
            // The message names the full image file; parts are not listed.
            std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "could not save", qPrintable(file));
            window.close();
            // The exit code tells the caller whether all files were written.
            QApplication::exit(saved ? 0 : 1);
        });
    }
    return app.exec();
}
