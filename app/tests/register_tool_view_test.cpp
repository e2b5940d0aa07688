// The register tool's form: its states (loading, empty, cards), the editor's rules in the
// dialog itself, the question before a delete, and an accessible name on every control.

#include "pages/register_tool/modbus_register_tool_view.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/choice_controls.h"
#include "qr_widgets/common/dialogs.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/frames.h"
#include "qr_widgets/common/text_fields.h"

#include "test_support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Keeps the registers in memory: loading returns a copy of stored and saving replaces it, while
// templates are served the same way.
class MemoryService : public ModbusRegisterToolService001 {
public:
    StoredRegisterEntries stored;
    QList<ModbusRegisterTemplate001> templates;
    QCoro::Task<StoredRegisterEntries> loadRegisterConfigurations() override { co_return StoredRegisterEntries(stored); } // a copy: GCC 12 moves a member named in co_return
    QCoro::Task<> saveRegisterConfigurations(QList<nlohmann::ordered_json> entries) override
    {
        stored.entries = entries;
        co_return;
    }
    QCoro::Task<QList<ModbusRegisterTemplate001>> loadRegisterTemplates() override { co_return QList<ModbusRegisterTemplate001>(templates); }
    QCoro::Task<> setFactoryMode(bool) override { co_return; }
    QCoro::Task<> setGatewayMode(int) override { co_return; }
    // Every read returns 3, whatever the address, type and word count.
    QCoro::Task<std::optional<ParaValue>> readRegister(int, ModbusDataType, int) override { co_return ParaValue(qint64(3)); }
    // Each value passed to writeRegister, in call order; the write test compares the whole list.
    QList<ParaValue> written;
    QCoro::Task<> writeRegister(int, ParaValue value, ModbusDataType, int, bool) override
    {
        written.append(value);
        co_return;
    }
};

template<typename T>
T *openDialog()
{
    // Polls the top-level widgets for a visible one of type T and keeps the last one found. It
    // returns null if the wait gives up.
    T *found = nullptr;
    waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
                found = d;
        return found != nullptr;
    });
    return found;
}

// Lists the class name of each control that is visible under root and takes focus but has no
// accessible name. A button with visible text counts as named, so an empty list means every such
// control has a name.
QStringList unnamedControls(QWidget *root)
{
    QStringList out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(root) || w->focusPolicy() == Qt::NoFocus)
            continue;
        const auto *button = qobject_cast<QAbstractButton *>(w);
        if (w->accessibleName().isEmpty() && !(button && !button->text().isEmpty()))
            out.append(QString::fromLatin1(w->metaObject()->className()));
    }
    return out;
}

} // namespace

TEST(RegisterToolView, EmptyListThenCardsWithNamesAndAQuestionBeforeDeleting)
{
    auto service = std::make_shared<MemoryService>();
    ModbusRegisterToolView001 view(service);
    view.resize(800, 600);
    view.show();
    // The add button and the empty-list text are checked only once loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading(); }));
    EXPECT_TRUE(view.addButton()->isEnabled());
    ASSERT_TRUE(waitUntil([&] {
        for (QLabel *l : view.findChildren<QLabel *>())
            if (l->isVisible() && l->text() == QStringLiteral("No Modbus registers configured."))
                return true;
        return false;
    }));

    ModbusRegisterDefinition001 first;
    ModbusRegisterDefinition001 second;
    second.name = QStringLiteral("Second");
    // The unnamed register's card is titled Register 1, and the named one takes its own name.
    runTask(view.viewModel()->addRegister(first));
    runTask(view.viewModel()->addRegister(second));
    QStringList titles;
    for (GroupBoxCommon *box : view.findChildren<GroupBoxCommon *>())
        titles.append(box->title());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Register 1"), QStringLiteral("Second")}));
    auto *value = view.findChildren<TextFieldNum *>().value(0);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(unnamedControls(&view), QStringList());

    // Declining the question keeps the card; confirming deletes it.
    for (bool confirm : {false, true}) {
        runDetached(view.deleteRegister(0));
        AlertConfirmDialog *question = openDialog<AlertConfirmDialog>();
        ASSERT_NE(question, nullptr);
        confirm ? question->accept() : question->reject();
        ASSERT_TRUE(waitUntil([&] { return !question->isVisible(); }));
        // Lets the delete that follows the answer finish before the count is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(view.viewModel()->registers().size(), confirm ? 1 : 2);
    }
}

TEST(RegisterToolView, EditorRefusesToSaveWhileAFieldShowsAnError)
{
    auto service = std::make_shared<MemoryService>();
    // One template, so the editor has an entry to offer when it opens.
    service->templates = {{QStringLiteral("IdAvTime"), QStringLiteral("Averaging time"), 1004, ModbusDataType::uint16,
                           1, ModbusRegisterAccess001::readWrite, ModbusRegisterValueFormat001::standard}};
    ModbusRegisterToolView001 view(service);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading(); }));
    // nullopt opens the editor for a new register, which is titled "Add register".
    runDetached(view.showRegisterEditor(std::nullopt));
    RegisterEditorDialog *editor = openDialog<RegisterEditorDialog>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Add register"));
    EXPECT_EQ(unnamedControls(editor), QStringList());
    EXPECT_EQ(editor->findChildren<CheckboxCommon *>().size(), 4) << "Use Parameter ID and the three flags";

    TextFieldNum *address = nullptr;
    for (TextFieldNum *f : editor->findChildren<TextFieldNum *>())
        if (f->label() == QStringLiteral("Modbus address"))
            address = f;
    ASSERT_NE(address, nullptr);
    // Selecting first makes the typed text replace the field's content rather than add to it.
    address->lineEdit()->selectAll();
    QTest::keyClicks(address->lineEdit(), QStringLiteral("70000"));
    editor->save();
    // Saving while the field shows an error leaves the dialog open and adds nothing.
    EXPECT_TRUE(editor->isVisible()) << "refused while the address shows an error";
    address->lineEdit()->selectAll();
    QTest::keyClicks(address->lineEdit(), QStringLiteral("12"));
    editor->save();
    // A valid address lets save close the editor and add the register with the address from the
    // field.
    ASSERT_TRUE(waitUntil([&] { return view.viewModel()->registers().size() == 1; }));
    EXPECT_EQ(view.viewModel()->registers()[0].address, 12);
}

TEST(RegisterToolView, WriteIsRefusedWhileTheValueFieldShowsAnError)
{
    auto service = std::make_shared<MemoryService>();
    ModbusRegisterToolView001 view(service);
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoading(); }));
    ModbusRegisterDefinition001 word;
    word.name = QStringLiteral("Word");
    word.dataType = ModbusDataType::uint16;
    word.wordCount = 1;
    // A uint16 register of one word, so 65535 is the largest value its field accepts.
    runTask(view.viewModel()->addRegister(word));
    TextFieldNum *value = view.findChildren<TextFieldNum *>().value(0);
    ASSERT_NE(value, nullptr);
    QPushButton *write = nullptr;
    for (QPushButton *b : view.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Write"))
            write = b;
    ASSERT_NE(write, nullptr);

    // 12 is taken; 70000 does not fit 16 bits: the field shows its error and 12 is not sent again.
    value->lineEdit()->selectAll();
    QTest::keyClicks(value->lineEdit(), QStringLiteral("12"));
    write->click();
    // 12 fits and is sent once.
    ASSERT_TRUE(waitUntil([&] { return service->written.size() == 1; }));
    value->lineEdit()->selectAll();
    QTest::keyClicks(value->lineEdit(), QStringLiteral("70000"));
    write->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(value->errorText().isEmpty());
    // A value put into the field by code, not typed, is checked all the same.
    value->lineEdit()->setText(QStringLiteral("65536"));
    write->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(service->written.size(), 1) << "nothing sent while the field shows an error";
    // 65535, the largest uint16 value, is accepted and sent.
    value->lineEdit()->setText(QStringLiteral("65535"));
    write->click();
    ASSERT_TRUE(waitUntil([&] { return service->written.size() == 2; }));
    // Only the two accepted values reach the service, in order.
    EXPECT_EQ(service->written, (QList<ParaValue>{ParaValue(qint64(12)), ParaValue(qint64(65535))}));
}
