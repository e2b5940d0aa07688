// The value tabs against the pymodbus fake sensor over Modbus TCP: what the tiles
// show each cycle, what the sensor is asked (its own request log), the time-out
// question when the sensor stops answering, and the raw tab's factory-mode commands.

#include "actuals_test_support.h"

#include "pages/actuals/values_page.h"
#include "pages/extended_value/extended_values_page.h"

#include "common_modbus/common_modbus.h"
#include "rq_modbus/rq_modbus.h"
#include "modbus_client/modbus_client.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/qr_controls/device_values_grid.h"
#include "qr_widgets/qr_controls/value_tile.h"

#include "test_support/fake_sensor_peer.h"

#include <QApplication>
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTabBar>

#include <chrono>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

// Walks the grid's cells in order and returns the first tile whose model name matches, or nullptr
// when no tile has that name, as for a hidden value. The static_cast relies on every grid cell
// being a ValueTile.
ValueTile *tileNamed(ValueTabPage &page, const QString &name)
{
    for (QWidget *cell : page.grid()->cells()) {
        auto *tile = static_cast<ValueTile *>(cell);
        if (tile->model()->name() == name)
            return tile;
    }
    return nullptr;
}

// The time-out questions shown now.
QList<AlertConfirmDialog *> openQuestions()
{
    QList<AlertConfirmDialog *> open;
    // Only visible dialogs are collected, so the count matches what the user sees on screen.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<AlertConfirmDialog *>(w); dialog && dialog->isVisible())
            open << dialog;
    }
    return open;
}

} // namespace

class ActualsPeerTest : public ActualsFixture {
protected:
    void SetUp() override
    {
        ActualsFixture::SetUp();
        // English is forced so that text comparisons, such as the time-out question and the "RAW"
        // tab title, match.
        QSettings store(QStringLiteral("Halvenit"), QStringLiteral("Kelvio"));
        store.setValue(QStringLiteral("languageCode"), QStringLiteral("en"));
        ASSERT_NO_FATAL_FAILURE(connectPeerOverTcp());
        // The cast yields null when the connected interface is not an RqModbus, and the assertion
        // then ends SetUp.
        rq = std::dynamic_pointer_cast<RqModbus>(comserv().currentInterface());
        ASSERT_TRUE(rq);
    }
    void TearDown() override
    {
        // The worker is stopped first so no cycle runs while the peer is resumed or disconnected.
        // The peer is shared between tests and may have been left paused. The disconnect is
        // skipped when a test has already reset rq after disconnecting itself.
        runTask(ComServiceManager::instance().stopWorker());
        if (peer)
            peer->resume();
        if (rq)
            runTask(comserv().disconnect());
        ActualsFixture::TearDown();
    }

    int addressOf(const QString &id) const
    {
        const std::optional<ModbusRegisterConfig> reg = rq->commonModbus()->findRegisterById(id);
        // An id the register table does not know gives -1.
        return reg ? int(reg->address) : -1;
    }
    // The holding-register reads the sensor executed, as start addresses.
    QList<int> readAddresses()
    {
        QList<int> out;
        // The peer answers the "requests 3" query with a JSON array of objects, and only each
        // object's "address" field is kept.
        const QJsonArray list = QJsonDocument::fromJson(peer->value(QStringLiteral("requests 3")).toUtf8()).array();
        for (const auto &entry : list)
            out << entry.toObject().value(QStringLiteral("address")).toInt();
        return out;
    }
    // Returns the peer's log of received commands, parsed as a JSON array.
    QJsonArray commands() { return QJsonDocument::fromJson(peer->value(QStringLiteral("commands")).toUtf8()).array(); }
    bool workerRuns() const
    {
        const auto worker = ComServiceManager::instance().worker();
        // After a disconnect there may be no worker at all, which counts as not running.
        return worker && worker->isRunning();
    }

    std::shared_ptr<RqModbus> rq;
};

TEST_F(ActualsPeerTest, TilesFollowEveryCycleHiddenValuesAreNotReadAndAUnitChoiceChangesTheRead)
{
    // No pressure board fitted: "System Pressure" is hidden on the extended values tab.
    ASSERT_EQ(peer->command(QStringLiteral("put hr uint16 %1 0").arg(addressOf(QStringLiteral("IdOptionboard")))),
              QStringLiteral("ok"));
    // The flow value is set before the page is shown, so the first cycle already displays 12.50.
    ASSERT_EQ(peer->command(QStringLiteral("put hr float32 %1 12.5").arg(addressOf(QStringLiteral("IdFlowM3h")))),
              QStringLiteral("ok"));
    ExtendedValuesPage page(scope);
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return !page.vm().isFirstShow() && workerRuns(); }));
    // There is one cell fewer than the sensor's actual values, because "System Pressure" is
    // hidden.
    EXPECT_EQ(page.grid()->cells().size(), sensor().actualValues->size() - 1);
    EXPECT_FALSE(tileNamed(page, QStringLiteral("System Pressure")));
    ValueTile *flow = tileNamed(page, QStringLiteral("Flow"));
    ASSERT_TRUE(flow);
    ASSERT_TRUE(waitUntil([&] { return flow->text() == QStringLiteral("12.50"); }));

    // Every cycle brings the sensor's current value.
    for (const char *value : {"13.25", "14", "15.5"}) {
        ASSERT_EQ(peer->command(QStringLiteral("put hr float32 %1 %2").arg(addressOf(QStringLiteral("IdFlowM3h"))).arg(
                      QLatin1String(value))),
                  QStringLiteral("ok"));
        // The expected text uses two decimals: "14" is shown as "14.00" and "15.5" as "15.50".
        const QString shown = QString::number(QString::fromLatin1(value).toDouble(), 'f', 2);
        ASSERT_TRUE(waitUntil([&] { return flow->text() == shown; })) << value;
    }
    QList<int> reads = readAddresses();
    EXPECT_TRUE(reads.contains(addressOf(QStringLiteral("IdFlowM3h"))));
    for (const char *id : {"IdPressMbar", "IdPressBar", "IdPressPsi"})
        EXPECT_FALSE(reads.contains(addressOf(QString::fromLatin1(id)))) << id << ": hidden values are not read";

    // A unit chosen on the tile: the next cycles read that unit's parameter instead.
    ASSERT_EQ(peer->command(QStringLiteral("put hr float32 %1 0.75").arg(addressOf(QStringLiteral("IdFlowM3min")))),
              QStringLiteral("ok"));
    // Unit index 1 reads IdFlowM3min, whose value 0.75 was written just before. The tile keeps its
    // old text until a cycle delivers the new value.
    flow->chooseUnit(1);
    EXPECT_EQ(flow->text(), QStringLiteral("15.50")) << "the last value stays until the next cycle";
    ASSERT_TRUE(waitUntil([&] { return flow->text() == QStringLiteral("0.75"); }));
    // The log is cleared and then at least two reads of the new parameter are awaited. This
    // ensures a full cycle ran after the switch, so a missing IdFlowM3h read reflects the new unit
    // choice.
    ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil([&] { return readAddresses().count(addressOf(QStringLiteral("IdFlowM3min"))) >= 2; }));
    reads = readAddresses();
    EXPECT_FALSE(reads.contains(addressOf(QStringLiteral("IdFlowM3h"))));
}

TEST_F(ActualsPeerTest, APausedSensorAsksOnceNoGoesOnAndYesDisconnects)
{
    // A 100 ms response timeout and the test's fast clock make the pause turn into a time-out
    // quickly.
    rq->modbusClient()->setResponseTimeout(100ms);
    rq->commonModbus()->setClock(&fastNow);
    ActualsPage page(scope);
    QSignalSpy connectPage(&page, &ActualsPage::connectPageRequested);
    page.resize(900, 700);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.valuePage() && !page.valuePage()->vm().isFirstShow() && workerRuns(); }));

    const auto worker = ComServiceManager::instance().worker();
    // While paused, the peer stops answering requests.
    ASSERT_TRUE(peer->pause());
    ASSERT_TRUE(waitUntil([&] { return page.valuePage()->timeoutDialog() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return !openQuestions().isEmpty(); }));
    AlertConfirmDialog *question = openQuestions().first();
    EXPECT_EQ(question->findChildren<QLabel *>().size() >= 1, true);
    bool hasText = false;
    for (QLabel *label : question->findChildren<QLabel *>())
        hasText = hasText || label->text() == ValueTabPage::timeoutQuestion();
    EXPECT_TRUE(hasText);
    // The worker stopped itself: the question is asked once, however long the sensor is away.
    ASSERT_TRUE(waitUntil([&] { return worker->isLoopDone(); }));
    // Pending events are processed after the loop ends, so any second question would already be
    // visible before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(openQuestions().size(), 1);
    EXPECT_FALSE(workerRuns());

    // "No": the values go on once the sensor is back.
    ASSERT_TRUE(peer->resume());
    question->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] {
        return workerRuns() && openQuestions().isEmpty() && !page.valuePage()->vm().isTimeoutPending();
    }));
    EXPECT_EQ(connectPage.count(), 0);

    // A later time-out asks again; "Yes" disconnects and asks for the Connect page.
    ASSERT_TRUE(peer->pause());
    ASSERT_TRUE(waitUntil([&] { return openQuestions().size() == 1; }));
    ASSERT_TRUE(peer->resume());
    // "Yes" must emit connectPageRequested exactly once, drop the worker and leave the service
    // disconnected.
    openQuestions().first()->confirmButton()->click();
    ASSERT_TRUE(waitUntil([&] { return connectPage.count() == 1; }));
    EXPECT_FALSE(ComServiceManager::instance().worker());
    EXPECT_FALSE(runTask(comserv().isConnected()));
    // Resetting rq stops TearDown from disconnecting a second time.
    rq.reset();
}

TEST_F(ActualsPeerTest, TheRawTabSendsOneFactoryModeAndOneQuitCommand)
{
    // Granting privileged access makes the RAW tab available.
    ActualsPage::setPrivilegedAccessQuery([] { return true; });
    ActualsPage page(scope);
    page.show();
    ASSERT_TRUE(waitUntil([&] { return page.valuePage() && !page.valuePage()->vm().isFirstShow(); }));
    // The command log is cleared so that only commands caused by the tab switches are counted.
    ASSERT_EQ(peer->command(QStringLiteral("commandsclear")), QStringLiteral("ok"));

    runTask(page.chooseTab(2));
    ASSERT_EQ(page.tabBar()->tabText(2), QStringLiteral("RAW"));
    ASSERT_TRUE(waitUntil([&] { return page.valuePage() && !page.valuePage()->vm().isFirstShow() && workerRuns(); }));
    // Entering the RAW tab sends exactly one command, the factory-mode write.
    EXPECT_EQ(commands().size(), 1);
    runTask(page.chooseTab(0));
    // Leaving the RAW tab adds the quit command.
    ASSERT_TRUE(waitUntil([&] { return commands().size() >= 2; }));
    // The worker is stopped before the log is read, so no further command can arrive during the
    // checks.
    runTask(ComServiceManager::instance().stopWorker());
    const QJsonArray writes = commands();
    ASSERT_EQ(writes.size(), 2) << QJsonDocument(writes).toJson().toStdString();
    for (const auto &write : writes)
        EXPECT_EQ(write.toObject().value(QStringLiteral("register")).toInt(), 64444);
    // Factory mode gets the serial number, the quit its complement.
    const QString enter = writes.at(0).toObject().value(QStringLiteral("hex")).toString().left(8);
    const QString leave = writes.at(1).toObject().value(QStringLiteral("hex")).toString().left(8);
    // The first eight hex digits form a 32-bit word, and the quit word must be its bitwise
    // complement. For example, an enter word of 0x0000ABCD requires a leave word of 0xFFFF5432.
    EXPECT_EQ(enter.toUInt(nullptr, 16), ~leave.toUInt(nullptr, 16));
}
