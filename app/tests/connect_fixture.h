#pragma once

// The objects the connect procedure works on, with a screen that records instead of
// showing: settings in a temporary preference store, the definitions copied from a
// temporary copy of the shipped assets (a test may change them), the fixed waits
// recorded, and the pymodbus fake sensor for Modbus TCP and RTU.

#include "models/set/settings_model.h"
#include "pages/connect/connect_ui.h"
#include "pages/connect/connection_procedure.h"

#include "common_modbus/common_modbus.h"
#include "modbus_client/testing/pty_serial_port.h"
#include "qr_com_service/communication_service.h"
#include "qr_sensor/com_service_manager.h"
#include "qr_sensor/qr_sensor.h"
#include "qr_utils/async.h"
#include "sensor_config/asset_bundle.h"
#include "sensor_config/config_manager.h"

#include "test_support/fake_sensor_peer.h"
#include "test_support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

// Records what the procedure shows; at every dialog also whether the link was up.
class RecordingUi : public ConnectUi {
public:
    explicit RecordingUi(CommunicationService &service) : m_service(service) {}

    bool isShown() const override { return shown; }
    void showLoading(const QString &text) override
    {
        events << QStringLiteral("loading:") + text;
        loading = true;
    }
    void hideLoading() override
    {
        if (loading)
            events << QStringLiteral("hide");
        loading = false;
    }
    QCoro::Task<> showAlert(QString title, QString text) override
    {
        events << QStringLiteral("alert:%1|%2").arg(title, text);
        linkUpAtAlert = co_await m_service.isConnected();
    }

    bool shown = true;
    bool loading = false;
    bool linkUpAtAlert = false;
    QStringList events;

private:
    CommunicationService &m_service;
};

// Copies a folder tree (the shipped assets) so a test can change the copy.
inline void copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(file, target);
    }
}

class ConnectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("config")));
        assets = m_dir.filePath(QStringLiteral("assets-root"));
        copyTree(sourceDir() + QStringLiteral("/assets"), assets + QStringLiteral("/assets"));
        AssetBundle::setRoot(assets);
        base = m_dir.filePath(QStringLiteral("base"));
        QDir().mkpath(base);
        runTask(ConfigManager::instance().loadBranding(base));
        // No port factory: the connect opens the peer's pseudo-terminal as the program does.

        service = std::make_unique<CommunicationService>();
        ui = std::make_unique<RecordingUi>(*service);
        procedure = std::make_unique<ConnectionProcedure>(settings, *service, sensor, *ui, ConfigManager::instance(),
                                                          ComServiceManager::instance());
        procedure->setDefinitionBase(base);
        procedure->setDelay([this](std::chrono::milliseconds duration) {
            delays << int(duration.count());
            if (onDelay)
                onDelay(int(duration.count()));
            return delay(duration);
        });
        QObject::connect(procedure.get(), &ConnectionProcedure::sensorConnected,
                         [this](bool withoutValidation) { connectedSignals << withoutValidation; });
    }

    void TearDown() override
    {
        if (service && service->currentInterface())
            runTask(service->disconnect());
        procedure.reset();
        service.reset();
        if (peer) {
            peer->resume();
            peer->command(QStringLiteral("fault none"));
        }
        AssetBundle::setRoot(QString());
    }

    // The shared fake sensor of the options, reset to the RQ sensor profile.
    void usePeer(bool rtu)
    {
        peer = FakeSensorPeer::shared({.wordOrder = QStringLiteral("ABCD"), .rtu = rtu});
        ASSERT_TRUE(peer && peer->isRunning()) << (peer ? peer->error().toStdString() : "");
        ASSERT_TRUE(peer->resetToProfile());
        ASSERT_EQ(peer->command(QStringLiteral("profile RQ310_330_v2")), QStringLiteral("ok"));
        ASSERT_EQ(peer->command(QStringLiteral("trafficclear")), QStringLiteral("ok"));
        if (rtu) {
            settings.setProtocol(InterfaceProtoEnum::modbusRtu);
            settings.setComPortName(peer->rtuPath());
            settings.setUnitId(QStringLiteral("1"));
        } else {
            settings.setProtocol(InterfaceProtoEnum::modbusTcp);
            settings.setIpAddress(QStringLiteral("127.0.0.1"));
            settings.setPort(QString::number(peer->tcpPort()));
        }
    }

    // A main unit: its own signature in register 16, the sensor module's in 54.
    void makeMainUnit()
    {
        ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 16 33333333")), QStringLiteral("ok"));
        ASSERT_EQ(peer->command(QStringLiteral("put hr uint32 54 11111114")), QStringLiteral("ok"));
    }

    // "key=value" pairs of the peer's connection counters.
    int peerConnections(const QString &key)
    {
        const QString answer = peer->value(QStringLiteral("connections"));
        for (const QString &pair : answer.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (pair.section(QLatin1Char('='), 0, 0) == key)
                return pair.section(QLatin1Char('='), 1).toInt();
        }
        return -1;
    }

    ConnectOutcome connect(ConnectRequest request = {})
    {
        if (request.macFieldText.isEmpty())
            request.macFieldText = settings.macAddress();
        return runTask(procedure->connectWithLoading(request));
    }

    // Writes an asset of the temporary copy; absent content removes it.
    void putAsset(const QString &assetPath, const std::optional<QByteArray> &content)
    {
        const QString path = assets + QLatin1Char('/') + assetPath;
        QFile::remove(path);
        if (!content)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*content);
    }
    QByteArray asset(const QString &assetPath)
    {
        QFile file(assets + QLatin1Char('/') + assetPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    QString assets;
    QString base;
    SettingsModel settings;
    QrSensor sensor;
    std::unique_ptr<CommunicationService> service;
    std::unique_ptr<RecordingUi> ui;
    std::unique_ptr<ConnectionProcedure> procedure;
    std::shared_ptr<FakeSensorPeer> peer;
    QList<int> delays;
    std::function<void(int)> onDelay;
    QList<bool> connectedSignals;
};
