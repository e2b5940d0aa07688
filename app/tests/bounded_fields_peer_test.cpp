// The bounded number fields that write to a sensor, against the pymodbus fake sensor over
// Modbus TCP and RTU in both word orders: exactly the minimum and exactly the maximum are
// written, byte by byte; a text the field refuses (a step beyond a limit, letters, nothing,
// a text whose prefix is in range, an exponent, a long number) leaves the sensor's store as
// it was and reaches it with no request, and the field says why, naming the limit.

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "pages/config_interface/controls/display_int_001.h"
#include "pages/config_interface/controls/modbus_int_001.h"
#include "pages/config_interface/controls/modbus_tcp_int_001.h"
#include "pages/config_output/controls/ana_out_config_001.h"
#include "pages/config_output/controls/ana_out_test_001.h"
#include "pages/config_params/dynamic_param_group_view.h"
#include "pages/config_params/param_tiles.h"
#include "pages/settings_features/avg_values_set_view.h"
#include "param_config/dynamic_param_view_model.h"
#include "param_config/param_group_loader.h"
#include "service/interface/device_interface_services.h"
#include "service/output/output_services.h"
#include "shared/make_scope.h"

#include "qr_utils/async.h"
#include "sensor_config/parameter_lookup.h"
#include "qr_widgets/common/text_common.h"
#include "qr_widgets/common/text_fields.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>
#include <tuple>

class BoundedFieldsPeerTest;

namespace {

// How a field's value lies in the sensor's registers: `uint16LowByteFirst` is a 16-bit
// value with its low byte first, `highByte` the register's first byte (its second holds
// another setting, which stays).
enum class Encoding { float32, uint16, uint32, uint16LowByteFirst, highByte };

QString encode(Encoding encoding, double value, bool cdab)
{
    switch (encoding) {
    case Encoding::uint16:
        return QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0'));
    case Encoding::uint16LowByteFirst:
        return QStringLiteral("%1%2")
            .arg(quint16(value) & 0xff, 2, 16, QLatin1Char('0'))
            .arg(quint16(value) >> 8, 2, 16, QLatin1Char('0'));
    case Encoding::highByte:
        return QStringLiteral("%1").arg(quint8(value), 2, 16, QLatin1Char('0'));
    case Encoding::uint32:
        return u32Image(quint32(value), cdab);
    case Encoding::float32:
        return f32Image(float(value), cdab);
    }
    return {};
}

int byteCount(Encoding encoding)
{
    switch (encoding) {
    case Encoding::highByte:
        return 1;
    case Encoding::uint16:
    case Encoding::uint16LowByteFirst:
        return 2;
    default:
        return 4;
    }
}

// A field on the screen, ready to be typed into, and its save control.
struct ShownField {
    std::shared_ptr<QWidget> host; // owns the widgets (and keeps what they need alive)
    NumberFieldBase *field = nullptr;
    QAbstractButton *save = nullptr;
};

// One bounded field of the program.
struct BoundedField {
    const char *name;
    double min, max, step; // the limits and the smallest step the field takes
    bool integer;
    int decimals;         // of a text one step beyond a limit
    int address;          // where the value lies
    Encoding encoding;
    bool wordOrdered;     // the value follows the connection's word order
    double start;         // the value in the store before the field is shown
    ShownField (*show)(BoundedFieldsPeerTest &test);
};

} // namespace

class BoundedFieldsPeerTest : public RqPeerSuite<::testing::TestWithParam<std::tuple<Link, const char *, int>>> {
public:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam())))); }
    void TearDown() override
    {
        shown = {};
        RqPeerSuite::TearDown();
    }

    bool isCdab() const { return QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB"); }
    void put(const QString &line) { ASSERT_EQ(peer->command(QStringLiteral("put hr ") + line), QStringLiteral("ok")); }
    void connect(CommunicationService &service) { ASSERT_NO_FATAL_FAILURE(connectPeer(service, std::get<0>(GetParam()))); }

    // A read of a register no field here uses, behind whatever the program queued before it:
    // the interface sends one request at a time, in order.
    void fence(CommunicationService &service)
    {
        const std::optional<Parameter> filter = getParameterById(QStringLiteral("IdFilterType"));
        ASSERT_TRUE(filter && service.currentInterface());
        runTask(service.currentInterface()->getPara(*filter));
    }

    // A settings tile of the shipped group `group`.
    ShownField tile(const QString &group, const QString &id)
    {
        connect(comserv);
        auto vm = runTask(loadGroupData(settingsGroup(group), &comserv)).viewModel;
        return tileOf(vm, id);
    }
    ShownField tileOf(std::shared_ptr<DynamicParamViewModel> vm, const QString &id)
    {
        auto view = std::make_shared<DynamicParamGroupView>(vm);
        view->resize(700, 600);
        view->show();
        ParamTile *t = view->tile(id);
        if (!t)
            return {};
        return {view, t->findChild<NumberFieldBase *>(), t->findChild<FieldButtonRow *>()->button()};
    }

    // The bytes of the value at `address`, as the sensor stores them (the peer answers whole
    // registers).
    QString stored(int address, Encoding encoding)
    {
        return peerBytes(*peer, address, byteCount(encoding)).left(2 * byteCount(encoding));
    }

    CommunicationService comserv;
    std::unique_ptr<AppScope> scope;
    ShownField shown;
};

namespace {

ShownField pipeDiameter(BoundedFieldsPeerTest &t)
{
    return t.tile(QStringLiteral("General"), QStringLiteral("IdPipeDiameter"));
}

ShownField referencePressure(BoundedFieldsPeerTest &t)
{
    return t.tile(QStringLiteral("Parameter"), QStringLiteral("IdRefPress"));
}

// A uint32 tile bounded 1 to 5000: the next calibration date register made a writable,
// bounded uint32 in a fixture definition.
ShownField boundedUint32(BoundedFieldsPeerTest &t)
{
    t.connect(t.comserv);
    ParamDefinitions fixture = ParamDefinitions::current();
    auto para = std::make_shared<ParaConfig>(*fixture.para);
    for (Parameter &p : para->parameters) {
        if (p.sId == QLatin1String("IdNextCalDate")) {
            p.sDatatype = QStringLiteral("uint32");
            p.sAccess = QStringLiteral("rw");
            p.dfMin = 1;
            p.dfMax = 5000;
        }
    }
    fixture.para = para;
    Config group;
    group.params = QList<ConfigPara>{ConfigPara{QStringLiteral("Next"), QStringLiteral("IdNextCalDate"), {}, {}, {}}};
    return t.tileOf(runTask(loadGroupData(group, &t.comserv, fixture)).viewModel, QStringLiteral("IdNextCalDate"));
}

// The Interface tab's Modbus ID, saved with the RS-485 block by "Set" (no page: no
// restart question).
ShownField modbusId(BoundedFieldsPeerTest &t)
{
    t.connect(t.comserv);
    auto service = std::make_shared<ModbusIntServiceImpl001>(t.comserv, nullptr, std::function<void()>{});
    auto view = std::make_shared<ModbusIntView001>(service);
    view->show();
    if (!waitUntil([&] { return view->findChild<TextFieldNum *>(QStringLiteral("modbusId")) != nullptr; }))
        return {};
    auto *field = view->findChild<TextFieldNum *>(QStringLiteral("modbusId"));
    if (!waitUntil([&] { return field->valueText() == QStringLiteral("100"); }))
        return {};
    return {view, field, view->findChild<QPushButton *>(QStringLiteral("setButton"))};
}

// The average values' timespan and its "Set".
ShownField averageTimespan(BoundedFieldsPeerTest &t)
{
    t.scope = makeScope();
    t.connect(t.scope->communicationService());
    auto view = std::make_shared<AvgValuesSetView>(*t.scope);
    view->resize(1100, 700);
    view->show();
    auto *field = view->findChild<TextFieldNum *>();
    if (!waitUntil([&] { return field->valueText() == QStringLiteral("700"); }))
        return {};
    QAbstractButton *set = nullptr;
    for (auto *b : view->findChildren<QAbstractButton *>()) {
        if (b->accessibleName() == QLatin1String("Set Average Timespan"))
            set = b;
    }
    return {view, field, set};
}

// The display's dim delay and its "✓". The delay counts only with automatic dimming, whose
// flag is the register's second byte.
ShownField dimDelay(BoundedFieldsPeerTest &t)
{
    t.put(QStringLiteral("uint16 2044 %1").arg((10 << 8) | 2)); // 10 minutes, automatic dimming
    t.connect(t.comserv);
    auto view = std::make_shared<DisplayIntView001>(std::make_shared<DisplayIntServiceImpl001>(t.comserv));
    view->show();
    if (!waitUntil([&] { return view->findChild<TextFieldNum *>(QStringLiteral("dimTimeout")) != nullptr; }))
        return {};
    auto *field = view->findChild<TextFieldNum *>(QStringLiteral("dimTimeout"));
    if (!waitUntil([&] { return field->valueText() == QStringLiteral("10") && field->isEnabled(); }))
        return {};
    return {view, field, view->findChild<QPushButton *>(QStringLiteral("setButton"))};
}

// A Modbus TCP field and its own "✓".
ShownField modbusTcpField(BoundedFieldsPeerTest &t, const char *name, ModbusTcpIntVm001::Field which,
                          const char *start)
{
    t.connect(t.comserv);
    auto view = std::make_shared<ModbusTcpIntView001>(std::make_shared<ModbusTcpIntServiceImpl001>(t.comserv));
    view->show();
    const QString objectName = QString::fromLatin1(name);
    if (!waitUntil([&] { return view->findChild<TextFieldNum *>(objectName) != nullptr; }))
        return {};
    auto *field = view->findChild<TextFieldNum *>(objectName);
    if (!waitUntil([&] { return field->valueText() == QLatin1String(start); }))
        return {};
    return {view, field, view->findChild<QPushButton *>(QStringLiteral("save_%1").arg(int(which)))};
}

ShownField modbusTcpUid(BoundedFieldsPeerTest &t)
{
    return modbusTcpField(t, "uid", ModbusTcpIntVm001::Field::uid, "100");
}

ShownField modbusTcpPort(BoundedFieldsPeerTest &t)
{
    return modbusTcpField(t, "port", ModbusTcpIntVm001::Field::port, "502");
}

ShownField modbusTcpTimeout(BoundedFieldsPeerTest &t)
{
    return modbusTcpField(t, "timeout", ModbusTcpIntVm001::Field::timeout, "5");
}

// The analog output's test current and its "✓".
ShownField testCurrent(BoundedFieldsPeerTest &t)
{
    t.connect(t.comserv);
    auto service = std::make_shared<AnaOutTestServiceImpl001>(t.comserv);
    auto view = std::make_shared<AnaOutTestView001>(service);
    view->show();
    if (!waitUntil([&] { return view->findChild<FieldButtonRow *>() != nullptr; }))
        return {};
    auto *row = view->findChild<FieldButtonRow *>();
    return {view, row->findChild<NumberFieldBase *>(), row->button()};
}

const BoundedField fields[] = {
    {"PipeDiameter", 5, 2000, 0.1, false, 1, 2010, Encoding::float32, true, 100, &pipeDiameter},
    {"ReferencePressure", 500, 2000, 0.01, false, 2, 2012, Encoding::float32, true, 1000, &referencePressure},
    {"BoundedUint32", 1, 5000, 1, true, 0, 32, Encoding::uint32, true, 100, &boundedUint32},
    {"ModbusId", 1, 246, 1, true, 0, 3000, Encoding::uint16, false, 100, &modbusId},
    {"AverageTimespan", 1, 1440, 1, true, 0, 2018, Encoding::uint16, false, 700, &averageTimespan},
    {"TestCurrent", 2, 22, 0.1, false, 1, 2100, Encoding::float32, true, 12, &testCurrent},
    {"DimDelay", 1, 60, 1, true, 0, 2044, Encoding::highByte, false, 10, &dimDelay},
    {"ModbusTcpUid", 1, 246, 1, true, 0, 3220, Encoding::uint16, false, 100, &modbusTcpUid},
    {"ModbusTcpPort", 1, 65535, 1, true, 0, 3221, Encoding::uint16, false, 502, &modbusTcpPort},
    {"ModbusTcpTimeout", 1, 60, 1, true, 0, 3222, Encoding::uint16LowByteFirst, false, 5, &modbusTcpTimeout},
};

QString numberText(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// Replaces the field's text by `text`, key by key, as a user does.
void typeInto(NumberFieldBase *field, const QString &text)
{
    QLineEdit *edit = field->lineEdit();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

} // namespace

TEST_P(BoundedFieldsPeerTest, ExactlyTheLimitsAreWrittenAndARefusedTextSendsNothing)
{
    const BoundedField &f = fields[std::get<2>(GetParam())];
    const bool cdab = isCdab() && f.wordOrdered;
    const QString fieldAddress = QString::number(f.address);
    if (f.encoding == Encoding::uint16)
        put(QStringLiteral("uint16 %1 %2").arg(f.address).arg(f.start));
    else if (f.encoding == Encoding::float32)
        put(QStringLiteral("float32 %1 %2").arg(f.address).arg(f.start));
    else if (f.encoding == Encoding::highByte)
        put(QStringLiteral("bytes %1 %2%3")
                .arg(f.address)
                .arg(encode(f.encoding, f.start, cdab), peerBytes(*peer, f.address, 2).mid(2)));
    else
        put(QStringLiteral("bytes %1 %2").arg(f.address).arg(encode(f.encoding, f.start, cdab)));
    const QString before = stored(f.address, f.encoding);
    ASSERT_EQ(before, encode(f.encoding, f.start, cdab));

    shown = f.show(*this);
    ASSERT_TRUE(shown.field && shown.save) << "the field is shown";
    CommunicationService &service = scope ? scope->communicationService() : comserv;
    const QString minText = NumberBound(f.integer ? NumberBound(qint64(f.min)) : NumberBound(f.min)).text();
    const QString maxText = NumberBound(f.integer ? NumberBound(qint64(f.max)) : NumberBound(f.max)).text();

    struct Refused {
        QString text;
        QString named; // the limit the message names
    };
    const QString maxTyped = numberText(f.max, 0);
    const QList<Refused> refused = {
        {numberText(f.min - f.step, f.decimals), minText},
        {numberText(f.max + f.step, f.decimals), maxText},
        {QStringLiteral("abc"), maxText},
        {QString(), maxText},
        {maxTyped + QLatin1Char('0'), maxText}, // its prefix is the maximum
        {QStringLiteral("1e5"), maxText},
        {QStringLiteral("99999999"), maxText},
    };
    for (const Refused &r : refused) {
        SCOPED_TRACE(("refused \"" + r.text + "\"").toStdString());
        clearPeerLogs(*peer);
        typeInto(shown.field, r.text);
        EXPECT_EQ(shown.field->text(), r.text) << "the text stays as typed";
        EXPECT_TRUE(shown.field->errorText().contains(r.named)) << shown.field->errorText().toStdString();
        shown.save->click();
        EXPECT_TRUE(shown.field->errorText().contains(r.named)) << "the save says why";
        // Anything the save queued reaches the sensor before these reads come back.
        for (int i = 0; i < 3; ++i)
            fence(service);
        EXPECT_EQ(stored(f.address, f.encoding), before);
        EXPECT_TRUE(peerWrites(*peer).isEmpty());
        for (const Request &request : peerRequests(*peer))
            EXPECT_NE(request.address, f.address) << "nothing at " << fieldAddress.toStdString();
    }

    for (const double limit : {f.min, f.max}) {
        const QString text = numberText(limit, 0);
        SCOPED_TRACE(("accepted \"" + text + "\"").toStdString());
        ASSERT_TRUE(waitUntil([&] { return shown.save->isEnabled() && shown.field->isEnabled(); })) << "idle";
        clearPeerLogs(*peer);
        typeInto(shown.field, text);
        EXPECT_TRUE(shown.field->errorText().isEmpty()) << shown.field->errorText().toStdString();
        shown.save->click();
        const QString expected = encode(f.encoding, limit, cdab);
        EXPECT_TRUE(waitUntil([&] { return stored(f.address, f.encoding) == expected; }))
            << stored(f.address, f.encoding).toStdString() << " != " << expected.toStdString();
        bool written = false;
        for (const Request &w : peerWrites(*peer))
            written = written || w.address == f.address;
        EXPECT_TRUE(written);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, BoundedFieldsPeerTest,
                         ::testing::Combine(::testing::Values(Link::tcp, Link::rtu), ::testing::Values("ABCD", "CDAB"),
                                            ::testing::Range(0, int(std::size(fields)))),
                         [](const auto &info) {
                             return std::string(fields[std::get<2>(info.param)].name) +
                                    linkName(std::get<0>(info.param)) + std::get<1>(info.param);
                         });

// A second "✓" while the tile's write runs sends nothing more: one write, the value typed.
class TileSavePeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
    }
    void TearDown() override
    {
        peer->command(QStringLiteral("delay 0"));
        RqPeerTest::TearDown();
    }
    CommunicationService comserv;
};

TEST_P(TileSavePeerTest, ASecondSaveWhileTheWriteRunsSendsNothingMore)
{
    auto vm = runTask(loadGroupData(settingsGroup(QStringLiteral("Parameter")), &comserv)).viewModel;
    DynamicParamGroupView view(vm);
    view.show();
    ParamTile *tile = view.tile(QStringLiteral("IdRefPress"));
    ASSERT_TRUE(tile);
    auto *field = tile->findChild<NumberFieldBase *>();
    QAbstractButton *save = tile->findChild<FieldButtonRow *>()->button();
    typeInto(field, QStringLiteral("1013.25"));
    clearPeerLogs(*peer);
    ASSERT_EQ(peer->command(QStringLiteral("delay 300")), QStringLiteral("ok"));
    save->click();
    ASSERT_TRUE(vm->isSaving(tile->index()));
    EXPECT_FALSE(save->isEnabled()) << "the tile is busy";
    save->click();
    tile->save();
    typeInto(field, QStringLiteral("900"));
    tile->save();
    ASSERT_TRUE(waitUntil([&] { return !vm->isSaving(tile->index()); }));
    ASSERT_EQ(peer->command(QStringLiteral("delay 0")), QStringLiteral("ok"));
    EXPECT_EQ(peerWrites(*peer), QList<Request>({{16, 2012}}));
    const bool cdab = QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB");
    EXPECT_EQ(peerBytes(*peer, 2012, 4), cdab ? QStringLiteral("5000447d") : QStringLiteral("447d5000"));
}

INSTANTIATE_TEST_SUITE_P(Links, TileSavePeerTest, linksAndWordOrders(), peerParamName);

// The analog output's scales have no limits, yet a text that is no number is refused all the
// same: "12abc" (its prefix 12 a number) among valid scales sends nothing, every refused scale
// says why, and the texts shown are written once all are numbers.
class AnalogScalesPeerTest : public RqPeerTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startPeer(QString::fromLatin1(std::get<1>(GetParam()))));
        ASSERT_NO_FATAL_FAILURE(connectPeer(comserv, std::get<0>(GetParam())));
    }
    CommunicationService comserv;
};

TEST_P(AnalogScalesPeerTest, ARefusedScaleAmongValidOnesSendsNothing)
{
    const bool cdab = QLatin1String(std::get<1>(GetParam())) == QLatin1String("CDAB");
    // One channel scaled by hand (0 to 500), repeated in the second place; error behaviour
    // 0, one channel.
    const auto channel = [cdab](double scale4, double scale20) {
        return encode(Encoding::uint32, 1, cdab) + encode(Encoding::uint32, 14, cdab) +
               encode(Encoding::uint32, 1, cdab) + encode(Encoding::float32, scale4, cdab) +
               encode(Encoding::float32, scale20, cdab);
    };
    const QString tail = encode(Encoding::uint32, 0, cdab) + encode(Encoding::uint32, 1, cdab);
    ASSERT_EQ(peer->command(QStringLiteral("put hr bytes 2050 ") + channel(0, 500) + channel(0, 500) + tail),
              QStringLiteral("ok"));
    const QString before = peerBytes(*peer, 2050, 48);

    auto service = std::make_shared<AnaOutConfigServiceImpl001>(comserv);
    auto model = std::make_shared<AnaOutConfigModel001>(runTask(service->getAnaOutputSettings()));
    AnaOutConfigView001 view(service, model);
    view.resize(1100, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return view.findChild<TextFieldNumWithUnit2 *>(QStringLiteral("scale20mA")); }));
    auto *scale4 = view.findChild<TextFieldNumWithUnit2 *>(QStringLiteral("scale4mA"));
    auto *scale20 = view.findChild<TextFieldNumWithUnit2 *>(QStringLiteral("scale20mA"));
    auto *set = view.findChild<QPushButton *>(QStringLiteral("setButton"));
    ASSERT_TRUE(scale4 && set);
    ASSERT_TRUE(waitUntil([&] { return scale20->valueText() == QStringLiteral("500.00") && scale20->isEnabled(); }));

    struct Typed {
        const char *scale4, *scale20;
    };
    for (const Typed &t : {Typed{"12abc", "250"}, Typed{"-10", "12abc"}, Typed{"abc", "12abc"}}) {
        SCOPED_TRACE(std::string(t.scale4) + " / " + t.scale20);
        clearPeerLogs(*peer);
        typeInto(scale4, QString::fromLatin1(t.scale4));
        typeInto(scale20, QString::fromLatin1(t.scale20));
        set->click();
        for (TextFieldNumWithUnit2 *field : {scale4, scale20}) {
            const bool refused = field->text().contains(QLatin1Char('a'));
            EXPECT_EQ(field->errorText().startsWith(QStringLiteral("Not saved: ")), refused)
                << field->text().toStdString() << ": " << field->errorText().toStdString();
        }
        // Anything the save queued reaches the sensor before this read comes back.
        runTask(service->getAnaOutputSettings());
        EXPECT_EQ(peerBytes(*peer, 2050, 48), before);
        EXPECT_TRUE(peerWrites(*peer).isEmpty());
    }

    typeInto(scale4, QStringLiteral("-10"));
    typeInto(scale20, QStringLiteral("250"));
    set->click();
    const QString expected = channel(-10, 250);
    EXPECT_TRUE(waitUntil([&] { return peerBytes(*peer, 2050, 20) == expected; })) << peerBytes(*peer, 2050, 20).toStdString();
    EXPECT_TRUE(waitUntil([&] { return set->isEnabled() && view.viewModel()->saveError().isEmpty(); }));
}

INSTANTIATE_TEST_SUITE_P(Links, AnalogScalesPeerTest, linksAndWordOrders(), peerParamName);
