// The bounded number fields that write to a sensor, against the pymodbus fake sensor over
// Modbus TCP and RTU in both word orders: exactly the minimum and exactly the maximum are
// written, byte by byte; a text the field refuses (a step beyond a limit, letters, nothing,
// a text whose prefix is in range, an exponent, a long number) leaves the sensor's store as
// it was and reaches it with no request, and the field says why, naming the limit.

#include "param_test_support.h"
#include "settings_peer_support.h"

#include "pages/config_interface/controls/modbus_int_001.h"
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

#include <cstring>
#include <functional>
#include <memory>
#include <tuple>

class BoundedFieldsPeerTest;

namespace {

// How a field's value lies in the sensor's registers.
enum class Encoding { float32, uint16, uint32 };

QString encode(Encoding encoding, double value, bool cdab)
{
    quint32 word32 = 0;
    switch (encoding) {
    case Encoding::uint16:
        return QStringLiteral("%1").arg(quint16(value), 4, 16, QLatin1Char('0'));
    case Encoding::uint32:
        word32 = quint32(value);
        break;
    case Encoding::float32: {
        const float f = float(value);
        std::memcpy(&word32, &f, 4);
        break;
    }
    }
    const QString hi = QStringLiteral("%1").arg(word32 >> 16, 4, 16, QLatin1Char('0'));
    const QString lo = QStringLiteral("%1").arg(word32 & 0xffff, 4, 16, QLatin1Char('0'));
    return cdab ? lo + hi : hi + lo;
}

int byteCount(Encoding encoding)
{
    return encoding == Encoding::uint16 ? 2 : 4;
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
    const int bytes = byteCount(f.encoding);
    const QString fieldAddress = QString::number(f.address);
    if (f.encoding == Encoding::uint16)
        put(QStringLiteral("uint16 %1 %2").arg(f.address).arg(f.start));
    else if (f.encoding == Encoding::uint32)
        put(QStringLiteral("bytes %1 %2").arg(f.address).arg(encode(f.encoding, f.start, cdab)));
    else
        put(QStringLiteral("float32 %1 %2").arg(f.address).arg(f.start));
    const QString before = peerBytes(*peer, f.address, bytes);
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
        EXPECT_EQ(peerBytes(*peer, f.address, bytes), before);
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
        EXPECT_TRUE(waitUntil([&] { return peerBytes(*peer, f.address, bytes) == expected; }))
            << peerBytes(*peer, f.address, bytes).toStdString() << " != " << expected.toStdString();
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
