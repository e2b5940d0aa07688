// Values the sensor holds that none of a drop-down's options carries, against the pymodbus
// fake sensor over Modbus TCP and RTU in both word orders: each control shows such a value as
// "Unknown value (n)", never as another option, and saving it with another field changed
// writes the value back unchanged, or, where it cannot be written, sends nothing and says why.

#include "settings_peer_support.h"

#include "pages/config_expert/controls/param_exp_001.h"
#include "pages/config_interface/controls/modbus_int_001.h"
#include "pages/config_interface/controls/modbus_tcp_int_001.h"
#include "pages/config_output/controls/alarm_out_001.h"
#include "pages/config_output/controls/ana_out_config_001.h"
#include "pages/config_params/param_tiles.h"
#include "service/interface/device_interface_services.h"
#include "service/output/output_services.h"

#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"

#include "qr_utils/async.h"
#include "qr_widgets/common/drop_down_menu.h"
#include "qr_widgets/common/text_fields.h"
#include "qr_widgets/qr_controls/config/view_model_builder.h"

#include <algorithm>
#include <memory>

namespace {

enum class Control { settingsTile, modbusRtu, modbusTcp, relay, analogOutput, expert };

struct Unlisted {
    const char *what;
    Control control;
    QStringList puts;                           // what the sensor holds ("put hr" commands)
    QList<std::pair<QString, QString>> shown;   // field ("section/field" inside a section), text
    QList<std::pair<int, QString>> stored;      // register, bytes after the save
};

// The control of kind T that is the widget, or the first one inside it.
template<typename T>
T *controlIn(QWidget *widget)
{
    auto *control = qobject_cast<T *>(widget);
    return control ? control : widget->findChild<T *>();
}

// What the drop-down or unit choice at `path` (names of nested widgets, "/" between) shows.
QString shownText(QWidget *view, const QString &path)
{
    QWidget *field = view;
    for (const QString &name : path.split(QLatin1Char('/'))) {
        field = field->findChild<QWidget *>(name);
        if (!field)
            return QStringLiteral("(no field %1)").arg(path);
    }
    std::optional<DropDownItem> item;
    if (auto *dropDown = controlIn<DropDownMenuCommon>(field))
        item = dropDown->selectedItem();
    else if (auto *unitChoice = controlIn<TextFieldNumWithUnit2>(field))
        item = unitChoice->shownUnit();
    else if (auto *unitBox = controlIn<TextFieldNumWithUnit3>(field))
        item = unitBox->shownUnit();
    return item ? item->label : QStringLiteral("(nothing shown)");
}

} // namespace

class UnlistedValuesPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        cdab = QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB");
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
    }
    // 32-bit images in the sensor's word order.
    QString u32(quint32 v) const { return u32Image(v, cdab); }
    QString f32(float f) const { return f32Image(f, cdab); }

    // Shows the control, checks what it shows, changes another field and saves.
    void showAndSave(const Unlisted &c);
    // Waits for the control's read; the test fails when it failed.
    void awaitRead(QWidget &view);
    void expectShown(QWidget &view, const Unlisted &c)
    {
        for (const auto &[path, text] : c.shown)
            EXPECT_EQ(shownText(&view, path).toStdString(), text.toStdString()) << path.toStdString();
    }

    CommunicationService comserv;
    bool cdab = false;
};

void UnlistedValuesPeerTest::awaitRead(QWidget &view)
{
    auto *binding = view.findChild<ViewModelBuilderBase *>();
    ASSERT_TRUE(binding);
    ASSERT_TRUE(waitUntil([&] { return binding->state() != ViewModelBuilderBase::State::loading; }));
    ASSERT_EQ(binding->state(), ViewModelBuilderBase::State::ready) << binding->failure().toStdString();
}

void UnlistedValuesPeerTest::showAndSave(const Unlisted &c)
{
    QWidget window;
    window.resize(1100, 800);
    switch (c.control) {
    case Control::settingsTile: {
        auto vm = runTask(loadGroupData(settingsGroup(QStringLiteral("Parameter")), &comserv)).viewModel;
        ASSERT_TRUE(vm);
        const int filter = vm->indexOf(QStringLiteral("IdFilterType"));
        makeParamTile(vm, filter, &window);
        window.show();
        expectShown(window, c);
        EXPECT_TRUE(runTask(vm->updateParam(filter)));
        expectShown(window, c);
        break;
    }
    case Control::modbusRtu: {
        ModbusIntServiceImpl001 service(comserv, nullptr, {});
        auto *view = new ModbusIntView001(borrowed(service), &window);
        window.show();
        ASSERT_NO_FATAL_FAILURE(awaitRead(*view));
        expectShown(*view, c);
        view->viewModel()->model().setModbusId(17);
        runTask(view->viewModel()->setModbusSettings());
        EXPECT_EQ(view->viewModel()->saveError(), QString());
        expectShown(*view, c);
        break;
    }
    case Control::modbusTcp: {
        ModbusTcpIntServiceImpl001 service(comserv);
        auto *view = new ModbusTcpIntView001(borrowed(service), &window);
        window.show();
        ASSERT_NO_FATAL_FAILURE(awaitRead(*view));
        expectShown(*view, c);
        ModbusTcpIntVm001 &vm = *view->viewModel();
        vm.model().setUid(17);
        runTask(vm.setUid());
        EXPECT_EQ(vm.saveError(), QString());
        // The word order the list does not hold cannot be written: its "✓" says so.
        runTask(vm.setWordOrder());
        EXPECT_TRUE(vm.saveError().contains(QStringLiteral("Nothing written"))) << vm.saveError().toStdString();
        expectShown(*view, c);
        break;
    }
    case Control::relay: {
        AlarmOutServiceImpl001 service(comserv);
        auto *view = new AlarmOutView001(borrowed(service), &window);
        window.show();
        ASSERT_NO_FATAL_FAILURE(awaitRead(*view));
        expectShown(*view, c);
        view->viewModel()->model().setAlarmHyst(2.5);
        runTask(view->viewModel()->setAlarmOutSettings());
        EXPECT_EQ(view->viewModel()->saveError(), QString());
        expectShown(*view, c); // as read back
        break;
    }
    case Control::analogOutput: {
        AnaOutConfigServiceImpl001 service(comserv);
        auto record = std::make_shared<AnaOutConfigModel001>(runTask(service.getAnaOutputSettings()));
        auto *view = new AnaOutConfigView001(borrowed(service), record, &window);
        window.show();
        ASSERT_NO_FATAL_FAILURE(awaitRead(*view));
        ASSERT_TRUE(waitUntil([&] { return view->findChild<QWidget *>(QStringLiteral("channel2")) != nullptr; }));
        expectShown(*view, c);
        view->viewModel()->onScale20mAChanged(1, 200.0);
        runTask(view->viewModel()->setConfiguration());
        EXPECT_EQ(view->viewModel()->saveError(), QString());
        expectShown(*view, c); // as read back
        break;
    }
    case Control::expert: {
        auto *view = new ParamExpView001(comserv, &window);
        window.show();
        ASSERT_NO_FATAL_FAILURE(awaitRead(*view));
        expectShown(*view, c);
        ParamExpVm001 &vm = *view->viewModel();
        using Setting = ParamExpVm001::Setting;
        runTask(vm.save(Setting::pressType));
        EXPECT_EQ(vm.saveError(), QString());
        // The offset goes out in the sensor's unit as entered; in another unit it could not
        // be converted into that one.
        vm.setValue(Setting::flowOffset, 1.5);
        runTask(vm.save(Setting::flowOffset));
        EXPECT_EQ(vm.saveError(), QString());
        vm.selectUnit(Setting::flowOffset, DropDownItem{QStringLiteral("m³/h"), 14});
        vm.setValue(Setting::flowOffset, 2.0);
        runTask(vm.save(Setting::flowOffset));
        EXPECT_TRUE(vm.saveError().contains(QStringLiteral("Nothing written"))) << vm.saveError().toStdString();
        break;
    }
    }
}

TEST_P(UnlistedValuesPeerTest, AValueNoOptionCarriesIsShownAsUnknownAndWrittenBackUnchanged)
{
    const auto unknown = [](int value) { return QStringLiteral("Unknown value (%1)").arg(value); };
    const QString relayBlock = u32(7) + u32(99) + f32(12.5f) + u32(5) + u32(98) + f32(40.0f) + f32(1.5f) + u32(6);
    const auto analogBlock = [&](float scale20) {
        return u32(9) + u32(14) + u32(1) + f32(0.0f) + f32(500.0f) + u32(1) + u32(99) + u32(1) + f32(-20.0f) +
               f32(scale20) + u32(9) + u32(2);
    };
    const QList<Unlisted> cases = {
        // The Settings tab's tiles show it the same way.
        {"Settings tab filter type", Control::settingsTile, {QStringLiteral("uint16 2024 9")},
         {{QStringLiteral("IdFilterType"), unknown(9)}}, {{2024, QStringLiteral("0009")}}},
        // Unit id 1, baud rate 9, parity 7, stop bits 5, word order 0x1234, the sixth word.
        {"RS-485 block", Control::modbusRtu, {QStringLiteral("bytes 3000 000100090007000512340000")},
         {{QStringLiteral("baudRate"), unknown(9)}, {QStringLiteral("parity"), unknown(7)},
          {QStringLiteral("stopBits"), unknown(5)}, {QStringLiteral("wordOrder"), unknown(0x1234)}},
         {{3000, QStringLiteral("001100090007000512340000")}}},
        {"Modbus TCP word order", Control::modbusTcp, {QStringLiteral("uint16 3226 4660")},
         {{QStringLiteral("wordOrder"), unknown(0x1234)}},
         {{3220, QStringLiteral("0011")}, {3226, QStringLiteral("1234")}}},
        {"relay block", Control::relay, {QStringLiteral("bytes 2080 ") + relayBlock},
         {{QStringLiteral("relaisMode"), unknown(7)}, {QStringLiteral("pulseValue"), unknown(99)},
          {QStringLiteral("pulsePolarity"), unknown(5)}, {QStringLiteral("alarmValue"), unknown(98)},
          {QStringLiteral("alarmDirection"), unknown(6)}, {QStringLiteral("alarmHysteresis"), unknown(98)}},
         {{2080, relayBlock.left(48) + f32(2.5f) + u32(6)}}},
        // Channel 1 a quantity 9 (its unit 14 then belongs to no list), channel 2 flow in unit 99.
        {"analog output block", Control::analogOutput, {QStringLiteral("bytes 2050 ") + analogBlock(100.0f)},
         {{QStringLiteral("channel1/valueType"), unknown(9)}, {QStringLiteral("channel1/valueUnit"), unknown(14)},
          {QStringLiteral("channel2/valueType"), QStringLiteral("Flow")},
          {QStringLiteral("channel2/valueUnit"), unknown(99)}, {QStringLiteral("errorBehaviour"), unknown(9)}},
         {{2050, analogBlock(200.0f)}}},
        {"Expert pressure type and flow unit", Control::expert,
         {QStringLiteral("uint16 2025 5"), QStringLiteral("uint16 2000 99"), QStringLiteral("float32 2030 0.5")},
         {{QStringLiteral("tile_IdPressTypRelAbs"), unknown(5)}, {QStringLiteral("tile_IdGasOffset"), unknown(99)}},
         {{2025, QStringLiteral("0005")}, {2000, QStringLiteral("0063")}, {2030, f32(1.5f)}}},
    };
    for (const Unlisted &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        for (const QString &line : c.puts)
            ASSERT_EQ(peer->command(QStringLiteral("put hr ") + line), QStringLiteral("ok")) << line.toStdString();
        clearPeerLogs(*peer);
        ASSERT_NO_FATAL_FAILURE(showAndSave(c));
        for (const auto &[address, bytes] : c.stored)
            EXPECT_EQ(peerBytes(*peer, address, int(bytes.size() / 2)).toStdString(), bytes.toStdString()) << address;
        // Nothing was written beside the control's registers (and the factory-mode command).
        for (const Request &write : peerWrites(*peer)) {
            const bool own = write.address == 64444 || std::any_of(c.stored.begin(), c.stored.end(), [&](const auto &s) {
                                 return s.first == write.address;
                             });
            EXPECT_TRUE(own) << "write at " << write.address;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Links, UnlistedValuesPeerTest, linksAndWordOrders(), peerParamName);
