// The register tool's view model against a scripted service: the device commands around each
// operation, failures in the status text, one operation at a time, the list changes with
// their saves, and the initialisation with entries that cannot be decoded.

#include "qt_print.h"
#include "register_tool/modbus_register_tool_vm.h"
#include "register_tool/register_editor_state.h"
#include "qr_utils/async.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"

#include "test_support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Records every call in order; fails the calls named in `failing`; a read may be held
// until released, so a second operation can be asked for meanwhile.
class ScriptedService : public ModbusRegisterToolService001 {
public:
    // Each device call in the order it arrived, including the ones that then failed.
    QStringList calls;
    // Prefixes: any recorded call that starts with one of them throws after being recorded.
    QStringList failing;
    // Returned by every read; resetting it makes the read deliver no value.
    std::optional<ParaValue> readResult = ParaValue(qint64(0x00010005));
    // Returned as a copy from every load.
    StoredRegisterEntries stored;
    QList<ModbusRegisterTemplate001> templates;
    // The encoded bytes of every save, appended before a failure is thrown, so failed saves are
    // counted too.
    QList<QByteArray> saved;
    bool saveFails = false;
    // While set, each read logs itself with "(held)" and waits until the test completes the
    // OneShot.
    std::optional<OneShot<bool>> holdRead;

    QCoro::Task<StoredRegisterEntries> loadRegisterConfigurations() override { co_return StoredRegisterEntries(stored); } // a copy: GCC 12 moves a member named in co_return
    QCoro::Task<> saveRegisterConfigurations(QList<nlohmann::ordered_json> entries) override
    {
        // The entries are recorded before the failure is thrown, so the test can check what a
        // failing save tried to write.
        saved.append(encodeRegisterEntries(entries));
        if (saveFails)
            throw Exception(QStringLiteral("store is read-only"));
        co_return;
    }
    QCoro::Task<QList<ModbusRegisterTemplate001>> loadRegisterTemplates() override { co_return QList<ModbusRegisterTemplate001>(templates); }

    // record may throw, so a failure here reaches the view model's mode handling.
    QCoro::Task<> setFactoryMode(bool on) override { record(on ? "factory on" : "factory off"); co_return; }
    QCoro::Task<> setGatewayMode(int mode) override { record(QStringLiteral("gateway %1").arg(mode)); co_return; }
    QCoro::Task<std::optional<ParaValue>> readRegister(int address, ModbusDataType type, int wordCount) override
    {
        const QString call = QStringLiteral("read %1 %2 %3").arg(address).arg(modbusDataTypeLabel(type)).arg(wordCount);
        // A held read appears twice in calls: once with "(held)" before waiting, and once more
        // through record after release.
        if (holdRead) {
            calls.append(call + QStringLiteral(" (held)"));
            // A copy is awaited, and the test's complete() on its own OneShot still releases it.
            const OneShot<bool> hold = *holdRead;
            co_await hold.wait();
        }
        record(call);
        co_return readResult;
    }
    QCoro::Task<> writeRegister(int address, ParaValue value, ModbusDataType type, int, bool secure) override
    {
        // A secure write records as "secure write", so the prefix "write" in failing does not
        // match it.
        record(QStringLiteral("%1 %2 %3 %4")
                   .arg(secure ? QStringLiteral("secure write") : QStringLiteral("write"))
                   .arg(address)
                   .arg(modbusDataTypeLabel(type), paraValueText(value)));
        co_return;
    }

private:
    // The call is appended before the failure check, so the expected call lists include calls that
    // threw.
    void record(const QString &call)
    {
        calls.append(call);
        for (const QString &f : failing)
            if (call.startsWith(f))
                throw StateError(QStringLiteral("%1 failed").arg(call));
    }
};

class RegisterToolVmTest : public ::testing::Test {
protected:
    std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    // The view model exists from the start, but nothing is loaded until init runs.
    std::unique_ptr<ModbusRegisterToolVm001> vm = std::make_unique<ModbusRegisterToolVm001>(service);

    // A list of the given definitions, loaded.
    void load(const QList<ModbusRegisterDefinition001> &definitions)
    {
        // The definitions are stored as JSON entries, and init loads them through the service like
        // real stored data.
        for (const ModbusRegisterDefinition001 &d : definitions)
            service->stored.entries.append(d.toConfigurationJson());
        runTask(vm->init());
    }

    const ModbusRegisterDefinition001 &at(int index) const { return vm->registers().at(index); }
};

// The address is given; the type defaults to uint32. Everything else keeps the definition's
// defaults.
ModbusRegisterDefinition001 reg(qint64 address, ModbusDataType type = ModbusDataType::uint32)
{
    ModbusRegisterDefinition001 d;
    d.address = address;
    d.dataType = type;
    return d;
}

} // namespace

TEST_F(RegisterToolVmTest, ModesAreEnteredAndLeftAroundEachOperationInOrder)
{
    ModbusRegisterDefinition001 both = reg(10);
    both.factoryMode = true;
    both.gatewayMode = true;
    both.valueFormat = ModbusRegisterValueFormat001::versionUInt32;
    ModbusRegisterDefinition001 guarded = reg(20, ModbusDataType::int16);
    guarded.writeSecureRegister = true;
    load({both, guarded});
    // The value is set by list index, without a save or a device call.
    vm->setRegisterValue(1, qint64(-2));

    runTask(vm->readRegister(0));
    // Gateway mode is switched on and off inside its own factory-mode pair, and the read has one
    // more pair of its own. That makes nine calls for a register with both modes.
    EXPECT_EQ(service->calls, (QStringList{"factory on", "gateway 1", "factory off", "factory on", "read 10 uint32 2",
                                           "factory off", "factory on", "gateway 0", "factory off"}));
    // With the versionUInt32 format, the scripted read of 0x00010005 is expected to show as
    // "1.05".
    EXPECT_EQ(at(0).value, std::optional<ParaValue>(QStringLiteral("1.05")));
    EXPECT_EQ(at(0).statusText, QStringLiteral("Read successful."));
    EXPECT_FALSE(at(0).isBusy);

    service->calls.clear();
    runTask(vm->writeRegister(1));
    // The guarded register has no factory mode set, yet its secure write is still wrapped in
    // factory on and off.
    EXPECT_EQ(service->calls, (QStringList{"factory on", "secure write 20 int16 -2", "factory off"}));
    EXPECT_EQ(at(1).statusText, QStringLiteral("Write successful."));
}

TEST_F(RegisterToolVmTest, FailuresEndInTheStatusTextAndTheModesAreLeft)
{
    ModbusRegisterDefinition001 both = reg(10);
    both.factoryMode = true;
    both.gatewayMode = true;
    ModbusRegisterDefinition001 version = reg(11);
    version.factoryMode = true;
    version.valueFormat = ModbusRegisterValueFormat001::versionUInt32;
    load({both, version});
    vm->setRegisterValue(0, qint64(5));
    vm->setRegisterValue(1, QStringLiteral("1.2.3"));

    struct Case {
        int index;
        bool read;
        QStringList failing;
        QStringList calls;
        QString status;
    };
    // A failing read still leaves both modes, and its error becomes the status. When both the
    // write and leaving gateway mode fail, only the leaving error is shown. When entering gateway
    // mode fails, nothing is read, but factory mode and gateway mode are still left. The bad
    // version text is refused inside factory mode, before any write. When factory on fails,
    // nothing follows.
    const Case cases[] = {
        {0, true, {"read"},
         {"factory on", "gateway 1", "factory off", "factory on", "read 10 uint32 2", "factory off", "factory on",
          "gateway 0", "factory off"},
         "Error: read 10 uint32 2 failed"},
        {0, false, {"write", "gateway 0"},
         {"factory on", "gateway 1", "factory off", "factory on", "write 10 uint32 5", "factory off", "factory on",
          "gateway 0", "factory off"},
         "Error leaving gateway mode: gateway 0 failed"},
        {0, true, {"gateway 1"},
         {"factory on", "gateway 1", "factory off", "factory on", "gateway 0", "factory off"},
         "Error: gateway 1 failed"},
        {1, false, {}, {"factory on", "factory off"}, "Error: Version must use the format major.minor."},
        {1, true, {"factory on"}, {"factory on"}, "Error: factory on failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        service->calls.clear();
        service->failing = c.failing;
        runTask(c.read ? vm->readRegister(c.index) : vm->writeRegister(c.index));
        EXPECT_EQ(service->calls, c.calls);
        EXPECT_EQ(at(c.index).statusText, c.status);
        // The busy flag is cleared on every failure path.
        EXPECT_FALSE(at(c.index).isBusy);
    }
    EXPECT_EQ(at(0).value, std::optional<ParaValue>(qint64(5))) << "a failed read keeps the value";

    service->failing.clear();
    // The read now delivers no value, and the view model keeps the old value instead of clearing
    // it.
    service->readResult.reset();
    runTask(vm->readRegister(0));
    EXPECT_EQ(at(0).statusText, QStringLiteral("No value received."));
    EXPECT_EQ(at(0).value, std::optional<ParaValue>(qint64(5)));
}

TEST_F(RegisterToolVmTest, RefusedOperationsSendNothing)
{
    ModbusRegisterDefinition001 readOnly = reg(1);
    readOnly.access = ModbusRegisterAccess001::read;
    ModbusRegisterDefinition001 writeOnly = reg(2);
    writeOnly.access = ModbusRegisterAccess001::write;
    ModbusRegisterDefinition001 locked = reg(3, ModbusDataType::float_);
    locked.valueFormat = ModbusRegisterValueFormat001::lockedFloat;
    locked.factoryMode = true;
    // At 65535 a uint32 would need register 65536. Its factory mode is set to show the range check
    // comes before any mode change.
    ModbusRegisterDefinition001 far = reg(65535);
    far.factoryMode = true;
    ModbusRegisterDefinition001 longText = reg(4, ModbusDataType::string);
    longText.wordCount = 126;
    load({readOnly, writeOnly, locked, far, longText});

    // Writing a read-only register and reading a write-only one are ignored without a status. The
    // locked float, the out-of-range address and the overlong text get a status, but send nothing.
    runTask(vm->writeRegister(0));
    runTask(vm->readRegister(1));
    runTask(vm->writeRegister(2));
    runTask(vm->readRegister(3));
    runTask(vm->writeRegister(4));
    EXPECT_TRUE(service->calls.isEmpty()) << service->calls.join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(at(0).statusText.has_value());
    EXPECT_EQ(at(2).statusText, QStringLiteral("Writing Locked (float) registers is not supported."));
    EXPECT_EQ(at(3).statusText, QStringLiteral("Error: Registers 65535 to 65536 go beyond 65535."));
    EXPECT_EQ(at(4).statusText, QStringLiteral("Error: Length 126 is outside 1 to 125 words."));
}

TEST_F(RegisterToolVmTest, ASecondOperationWaitsUntilTheFirstHasLeftFactoryMode)
{
    ModbusRegisterDefinition001 first = reg(1);
    first.factoryMode = true;
    ModbusRegisterDefinition001 second = reg(2);
    second.factoryMode = true;
    load({first, second});
    vm->setRegisterValue(1, qint64(9));

    OneShot<bool> release;
    // The held read lets the test ask for the second operation while the first is still inside
    // factory mode.
    service->holdRead = release;
    runDetached(vm->readRegister(0));
    runDetached(vm->writeRegister(1));
    // Gives the detached tasks a chance to run up to the held read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(at(0).isBusy);
    EXPECT_TRUE(at(1).isBusy) << "waiting counts as busy";
    // The queued write has not even turned factory mode on yet.
    EXPECT_EQ(service->calls, (QStringList{"factory on", "read 1 uint32 2 (held)"}));

    // A second request for a register that is already busy returns at once and adds no calls.
    runTask(vm->readRegister(0)); // busy: ignored
    release.complete(true);
    ASSERT_TRUE(waitUntil([&] { return !at(1).isBusy; }));
    // The write's factory on comes only after the read's factory off, so the two operations never
    // overlap.
    EXPECT_EQ(service->calls, (QStringList{"factory on", "read 1 uint32 2 (held)", "read 1 uint32 2", "factory off",
                                           "factory on", "write 2 uint32 9", "factory off"}));
}

TEST_F(RegisterToolVmTest, ListChangesAreSavedAndEditsKeepTheValueButNotTheStatus)
{
    // Three elements, with the undecodable one between two default definitions.
    service->stored = decodeRegisterEntries(R"([{},{"address":"bad"},{}])");
    QSignalSpy changed(vm.get(), &ModbusRegisterToolVm001::changed);
    runTask(vm->init());
    EXPECT_FALSE(vm->isLoading());
    // Exactly two change notifications are expected from the whole init.
    EXPECT_EQ(changed.count(), 2);
    ASSERT_EQ(vm->registers().size(), 2);
    ASSERT_EQ(vm->warnings().size(), 1);
    // The warning counts elements from 1, so the second element is "entry 2".
    EXPECT_TRUE(vm->warnings()[0].contains(QStringLiteral("entry 2")));

    // The read fills index 1 with the default scripted value, so the edit below has a value to
    // keep.
    runTask(vm->readRegister(1));
    ModbusRegisterDefinition001 edited = at(1).copy();
    edited.name = QStringLiteral("Edited");
    runTask(vm->updateRegister(1, edited));
    EXPECT_EQ(at(1).value, std::optional<ParaValue>(qint64(0x00010005)));
    EXPECT_FALSE(at(1).statusText.has_value());

    ModbusRegisterDefinition001 added = reg(5);
    added.value = qint64(77);
    // An added definition keeps the value it was given.
    runTask(vm->addRegister(added));
    EXPECT_EQ(vm->registers().last().value, std::optional<ParaValue>(qint64(77)));
    runTask(vm->addRegister(reg(6)));
    vm->setRegisterValue(3, qint64(78));
    // After the two additions, index 3 is the second added register. Deleting it, and then index
    // 0, leaves the edited register and the one added with value 77.
    runTask(vm->deleteRegister(3));
    runTask(vm->deleteRegister(0));
    // A named register is titled by its name; an unnamed one by "Register" and its position
    // counted from 1.
    EXPECT_EQ(registerTitle(at(0), 0), QStringLiteral("Edited"));
    EXPECT_EQ(registerTitle(at(1), 1), QStringLiteral("Register 2"));
    // Update, two additions and two deletions: each list change saves once.
    ASSERT_EQ(service->saved.size(), 5);
    EXPECT_TRUE(service->saved[4].startsWith(R"([{"name":"Edited")")) << service->saved[4].toStdString();
    EXPECT_TRUE(service->saved[4].contains(R"({"address":"bad"})")) << "the undecodable entry survives the saves";

    service->saveFails = true;
    // The failed save throws to the caller.
    EXPECT_THROW(runTask(vm->deleteRegister(0)), Exception);
    EXPECT_EQ(vm->registers().size(), 1) << "the list shown already holds the change";
}

TEST_F(RegisterToolVmTest, AnOperationOutlivingItsViewModelStillLeavesTheModes)
{
    ModbusRegisterDefinition001 d = reg(1);
    d.factoryMode = true;
    d.gatewayMode = true;
    load({d});
    OneShot<bool> release;
    service->holdRead = release;
    runDetached(vm->readRegister(0));
    QCoreApplication::processEvents();
    // Destroying the view model while the read is held must not cancel leaving the modes.
    vm.reset();
    release.complete(true);
    // Ten calls: three to enter gateway mode, factory on, the held and then the released read,
    // factory off, and the three calls that leave gateway mode.
    ASSERT_TRUE(waitUntil([&] { return service->calls.size() == 10; })) << service->calls.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(service->calls.mid(7), (QStringList{"factory on", "gateway 0", "factory off"}));
}
