// The sensor update page's view model against a scripted update service: the running
// flag from Start to the end of the update task, Stop only where the update can stop,
// the latest file choice, failures shown with the red mark, and a page made again
// while an update runs.
#include "pages/sensor_update/sensor_update_vm.h"

#include "firmware_update/sensor_update_service.h"
#include "qr_utils/errors.h"
#include "qr_utils/one_shot.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QMap>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// The service of one update whose steps the test releases one by one.
class ScriptedService : public SensorUpdateService001 {
public:
    QMap<QString, OneShot<FirmwareInfo>> headers; // the header read of each path
    QMap<QString, QString> headerFailures;        // the text reported for an unreadable header
    OneShot<bool> updateTask;                     // the end of the update task
    bool keepsRunningAfterTask = false;           // a gateway transfer goes on
    bool cancellable = false;
    bool startRaises = false;
    bool running = false;
    int starts = 0;
    int cancels = 0;

    QCoro::Task<SensorInfo> getDeviceInfo() override { co_return SensorInfo{QStringLiteral("RQ310"), "1.2"}; }
    QCoro::Task<QStringList> getUpdateFileExtensions() override { co_return QStringList{QStringLiteral("bin")}; }
    QCoro::Task<FirmwareInfo> getFirmwareInfo(std::optional<QString> path) override
    {
        const OneShot<FirmwareInfo> header = headers.value(path.value_or(QString()));
        const std::optional<FirmwareInfo> info = co_await header.wait(20s);
        // An unreadable header is reported, as the service does, right before the answer.
        if (const QString failure = headerFailures.value(path.value_or(QString())); !failure.isEmpty())
            publishHeaderVerdict({0, failure, false, UpdateState::nok, {}, {}});
        co_return info.value_or(FirmwareInfo{});
    }
    QCoro::Task<bool> startUpdate(std::optional<QString> path) override
    {
        ++starts;
        if (startRaises)
            throw StateError(QStringLiteral("No boot-loader definition is loaded."));
        setUpdateFile({path.value_or(QString()), FirmwareInfo{QStringLiteral("---"), QStringLiteral("---"), {}}});
        running = true;
        report({5, QStringLiteral("Preparing"), false, UpdateState::init, {}, {}});
        const OneShot<bool> task = updateTask;
        const std::optional<bool> done = co_await task.wait(20s);
        running = keepsRunningAfterTask;
        co_return done.value_or(false);
    }
    QCoro::Task<> cancelUpdate() override
    {
        ++cancels;
        co_return;
    }
    bool canCancel() const override { return running && cancellable; }
    bool isRunning() const override { return running; }
    void report(const UpdateProgress &progress) { publish(progress); }
};

class SensorUpdateVmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vm.reset();
        service = std::make_unique<ScriptedService>();
        vm = std::make_unique<SensorUpdateVm>(*service);
        vm->start();
        ASSERT_TRUE(waitUntil([&] { return vm->model().sensorInfo.has_value(); }));
    }
    std::unique_ptr<ScriptedService> service;
    std::unique_ptr<SensorUpdateVm> vm;
};

} // namespace

TEST_F(SensorUpdateVmTest, StartStaysOffFromStartUntilTheUpdateTaskAndTheTransferHaveEnded)
{
    // (updater, whether its transfer runs on after the task, whether it can stop)
    struct Case {
        const char *name;
        bool keepsRunningAfterTask;
        bool cancellable;
    };
    for (const Case c : {Case{"Modbus-file updater", false, true}, Case{"gateway updater after 70 %", true, false},
                         Case{"paged serial updater", false, false}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        OneShot<FirmwareInfo> header;
        service->headers[QStringLiteral("fw.bin")] = header;
        header.complete(FirmwareInfo{QStringLiteral("---"), QStringLiteral("---"), {}});
        runTask(vm->setFile(QStringLiteral("fw.bin")));
        ASSERT_TRUE(vm->canStart());
        service->keepsRunningAfterTask = c.keepsRunningAfterTask;
        service->cancellable = c.cancellable;

        auto start = vm->startUpdate();
        // The updater's preparation reports "not started": the page still counts it running.
        EXPECT_TRUE(vm->model().isUpdateStarted);
        EXPECT_FALSE(vm->canStart());
        EXPECT_FALSE(vm->canChooseFile());
        EXPECT_EQ(vm->canStop(), c.cancellable);
        runTask(vm->startUpdate()); // a second Start does nothing
        EXPECT_EQ(service->starts, 1);
        runTask(vm->cancelUpdate()); // Stop where it cannot stop does nothing either
        EXPECT_EQ(service->cancels, c.cancellable ? 1 : 0);
        EXPECT_NE(vm->model().text, QStringLiteral("Update canceled"));

        service->updateTask.complete(true);
        runTask(std::move(start));
        EXPECT_EQ(vm->model().isUpdateStarted, c.keepsRunningAfterTask);
        if (c.keepsRunningAfterTask) {
            // The gateway's verdict ends it.
            service->running = false;
            service->report({100, QStringLiteral("File transfer successfully done!"), false, UpdateState::ok, {}, {}});
            EXPECT_FALSE(vm->model().isUpdateStarted);
            EXPECT_EQ(vm->model().updateState, UpdateState::ok);
        }
        EXPECT_TRUE(vm->canStart());
        service->updateTask = OneShot<bool>();
    }
}

TEST_F(SensorUpdateVmTest, TheLaterOfTwoFileChoicesWinsAndAForeignTypeKeepsStartOff)
{
    OneShot<FirmwareInfo> slow;
    OneShot<FirmwareInfo> quick;
    service->headers[QStringLiteral("a.bin")] = slow;
    service->headers[QStringLiteral("b.bin")] = quick;
    service->headerFailures[QStringLiteral("a.bin")] = QStringLiteral("File is too small");
    auto first = vm->setFile(QStringLiteral("a.bin"));
    auto second = vm->setFile(QStringLiteral("b.bin"));
    EXPECT_TRUE(vm->model().isLoading);
    EXPECT_FALSE(vm->canStart()) << "not while the header is read";
    quick.complete(FirmwareInfo{QStringLiteral("TH310"), QStringLiteral("3.0"), {}});
    runTask(std::move(second));
    slow.complete(FirmwareInfo{QStringLiteral("RQ310"), QStringLiteral("1.0"), {}});
    runTask(std::move(first));
    EXPECT_EQ(vm->model().filePath, QStringLiteral("b.bin"));
    EXPECT_EQ(vm->model().firmwareInfo, (FirmwareInfo{QStringLiteral("TH310"), QStringLiteral("3.0"), {}}));
    EXPECT_FALSE(vm->model().isLoading);
    EXPECT_EQ(vm->model().text, QString()) << "the earlier file's verdict is dropped with it";
    EXPECT_EQ(vm->model().updateState, UpdateState::init);
    EXPECT_FALSE(vm->typeMatches());
    EXPECT_FALSE(vm->canStart());
}

TEST_F(SensorUpdateVmTest, AFailingHeaderReadOrStartShowsItsTextWithTheRedMark)
{
    // A header read that raises (a file removed under the page): its text, no spinner.
    OneShot<FirmwareInfo> header;
    header.fail(std::make_exception_ptr(Exception(QStringLiteral("File not found"))));
    service->headers[QStringLiteral("gone.bin")] = header;
    runTask(vm->setFile(QStringLiteral("gone.bin")));
    EXPECT_FALSE(vm->model().isLoading);
    EXPECT_EQ(vm->model().text, QStringLiteral("File not found"));
    EXPECT_EQ(vm->model().updateState, UpdateState::nok);

    OneShot<FirmwareInfo> good;
    good.complete(FirmwareInfo{QStringLiteral("---"), QStringLiteral("---"), {}});
    service->headers[QStringLiteral("fw.upk")] = good;
    runTask(vm->setFile(QStringLiteral("fw.upk")));
    EXPECT_EQ(vm->model().updateState, UpdateState::init) << "a new choice clears the mark";
    service->startRaises = true;
    runTask(vm->startUpdate());
    EXPECT_EQ(vm->model().text, QStringLiteral("No boot-loader definition is loaded."));
    EXPECT_EQ(vm->model().updateState, UpdateState::nok);
    EXPECT_FALSE(vm->model().isUpdateStarted);
    EXPECT_TRUE(vm->canStart());
}

TEST_F(SensorUpdateVmTest, APageMadeAgainDuringAnUpdateShowsItAndTheOldOneLeavesItRunning)
{
    OneShot<FirmwareInfo> header;
    header.complete(FirmwareInfo{QStringLiteral("---"), QStringLiteral("---"), {}});
    service->headers[QStringLiteral("fw.upk")] = header;
    runTask(vm->setFile(QStringLiteral("fw.upk")));
    auto start = vm->startUpdate();
    service->report({40, QStringLiteral("40.000 of 100.000 kb 40%"), true, UpdateState::init, {}, {}});

    // The window makes the new page before the old one goes.
    SensorUpdateVm again(*service);
    again.start();
    EXPECT_TRUE(again.model().isUpdateStarted);
    EXPECT_EQ(again.model().filePath, QStringLiteral("fw.upk"));
    EXPECT_FALSE(again.canChooseFile());
    EXPECT_EQ(again.model().percent, 40);
    EXPECT_EQ(again.model().text, QStringLiteral("40.000 of 100.000 kb 40%"));
    vm.reset();
    EXPECT_EQ(service->cancels, 0);
    service->report({60, QStringLiteral("60.000 of 100.000 kb 60%"), true, UpdateState::init, {}, {}});
    EXPECT_EQ(again.model().percent, 60) << "the new page still hears the update";
    service->updateTask.complete(true);
    runTask(std::move(start));
}
