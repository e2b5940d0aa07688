/*
 * Tests VisibilityHelper against a recording simulator and the communication service, with one
 * configuration and parameter definition loaded for the whole suite. Table-driven cases check both
 * the visibility result and which parameters were read, so they pin down when a rule skips the
 * device. The cases rely on IdOptionboard being a defined parameter and IdNoSuchThing not being
 * one.
 */
#include "visibility_helper/visibility_helper.h"

#include "qr_com_service/communication_service.h"
#include "rq_sim/rq_sim.h"
#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"

#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The simulator with fixed answers; records which parameters were read.
class RecordingSim : public RqSim {
public:
    // Keyed by parameter sId. A missing key answers with no value, and that is how a failed read
    // is simulated.
    QHash<QString, std::optional<ParaValue>> answers;
    QStringList reads;

    QCoro::Task<std::optional<ParaValue>> getPara(Parameter para) override
    {
        // Recorded before answering, so a read that yields no value is still counted.
        reads << para.sId;
        co_return answers.value(para.sId);
    }
};

// Builds a rule with the given formula. The value type defaults to uint32 for the numeric
// formulas.
DependingOn rule(FormulaType type, const QString &parameter, const QString &value, bool invert = false,
                 const QString &valueType = QStringLiteral("uint32"))
{
    return DependingOn{QStringLiteral("rule"), Formula{type, parameter, value, valueType}, invert};
}

class VisibilityHelperTest : public ::testing::Test {
protected:
    // Runs once for the suite. QSettings is pointed into a temporary directory, so settings
    // written during the tests land there. The catalogue singleton then loads the configuration
    // and parameter definitions that every test uses.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        const QString root = s_dir->path();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/config"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
        ConfigManager &catalogue = ConfigManager::instance();
        const QString base = root + QStringLiteral("/data");
        ASSERT_TRUE(runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(catalogue.loadParadef(base)));
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }

    // A fresh simulator for each test, so answers and reads do not carry over between tests.
    std::shared_ptr<RecordingSim> sim = std::make_shared<RecordingSim>();
    static inline QTemporaryDir *s_dir = nullptr;
};

TEST_F(VisibilityHelperTest, RuleOnDefinedParameterIsEvaluatedOnTheReadValueAndUndefinedOnesStayVisible)
{
    const QString board = QStringLiteral("IdOptionboard");
    struct Case {
        const char *what;
        std::optional<DependingOn> rule;
        std::optional<ParaValue> answer;
        bool visible;
        QStringList reads;
    };
    // Example: 0x31 contains bit 0x20 and 0x11 does not, so only the first bitmask case is visible
    // without invert. A failed read makes the formula false, so that rule hides unless it is
    // inverted.
    const QList<Case> cases{
        {"no rule", std::nullopt, std::nullopt, true, {}},
        {"undefined parameter, without a read", rule(FormulaType::equal, QStringLiteral("IdNoSuchThing"), "1"),
         std::nullopt, true, {}},
        {"undefined parameter with invert", rule(FormulaType::equal, QStringLiteral("IdNoSuchThing"), "1", true),
         std::nullopt, true, {}},
        {"bitmask set", rule(FormulaType::bitmask, board, "0x20"), ParaValue(qint64(0x31)), true, {board}},
        {"bitmask not set", rule(FormulaType::bitmask, board, "0x20"), ParaValue(qint64(0x11)), false, {board}},
        {"bitmask not set, inverted", rule(FormulaType::bitmask, board, "0x20", true), ParaValue(qint64(0x11)), true,
         {board}},
        {"failed read", rule(FormulaType::equal, board, "0"), std::nullopt, false, {board}},
        {"failed read, inverted", rule(FormulaType::equal, board, "0", true), std::nullopt, true, {board}},
    };
    for (const Case &c : cases) {
        // Reads are cleared for each case. The board's answer is overwritten each time, so a case
        // with no answer also clears the previous answer.
        sim->reads.clear();
        sim->answers[board] = c.answer;
        EXPECT_EQ(runTask(VisibilityHelper::evaluateDependingOn(c.rule, sim)), c.visible) << c.what;
        EXPECT_EQ(sim->reads, c.reads) << c.what;
    }
}

TEST_F(VisibilityHelperTest, CommunicationServiceFormReadsTheCurrentInterface)
{
    CommunicationService comserv;
    const DependingOn hidden = rule(FormulaType::equal, QStringLiteral("IdOptionboard"), "7");
    // No interface selected: the read gives no value.
    EXPECT_FALSE(runTask(VisibilityHelper::evaluateDependingOn(hidden, comserv)));
    comserv.selectSensor(DeviceFamilyEnum::RQ, ProtocolType::Sim, std::make_shared<SimParams>(), QString(), false);
    ASSERT_TRUE(comserv.currentInterface());
    const std::optional<ParaValue> simulated = runTask(comserv.currentInterface()->getPara(
        *VisibilityHelper::testedParameter(hidden)));
    // The expectation comes from the simulator's own answer, so the test holds whatever value the
    // simulator gives.
    const bool expected = paraInt(simulated) == 7;
    EXPECT_EQ(runTask(VisibilityHelper::evaluateDependingOn(hidden, comserv)), expected);
}

TEST_F(VisibilityHelperTest, DisplayRuleTestsTheFamilyForDeviceTypeAndHidesOtherUndefinedParameters)
{
    const QString family = ConfigManager::instance().config()->deviceFamily;
    ASSERT_FALSE(family.isEmpty());
    struct Case {
        const char *what;
        DependingOn rule;
        bool visible;
    };
    const QList<Case> cases{
        {"device type matches", rule(FormulaType::deviceType, QStringLiteral("DeviceType"), family, false,
                                     QStringLiteral("string")), true},
        {"device type differs", rule(FormulaType::deviceType, QStringLiteral("DeviceType"), QStringLiteral("XX"),
                                     false, QStringLiteral("string")), false},
        {"undefined parameter", rule(FormulaType::equal, QStringLiteral("IdNoSuchThing"), "1"), false},
        {"undefined parameter, inverted", rule(FormulaType::equal, QStringLiteral("IdNoSuchThing"), "1", true), true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runTask(VisibilityHelper::evaluateDisplayRule(c.rule, sim)), c.visible) << c.what;
        // No case reads the device: DeviceType and IdNoSuchThing are not defined, so the family or
        // no value is used instead.
        EXPECT_TRUE(sim->reads.isEmpty()) << c.what;
    }
}

} // namespace
