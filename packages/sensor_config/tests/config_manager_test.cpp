// ConfigManager against real files: assets served from a temporary folder, copies
// written to a temporary local application-data folder.

#include "sensor_config/asset_bundle.h"
#include "sensor_config/config_manager.h"
#include "sensor_config/parameter_lookup.h"

#include "qr_utils/errors.h"
#include "test_support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Converts to std::string so gtest prints the text readably in failure messages.
std::string s(const QString &text)
{
    return text.toStdString();
}

// The paradef, unitdef, errdef and bootloader names point at the fixtures that SetUp puts under
// those folders, and the signature matches the one listed as supported in kBranding.
const char *kConfig = R"({"signature": 11111114, "name": "Test", "deviceFamily": "RQ", "bootloader": "btl",
    "paradef": "para.json", "unitdef": "units.json", "errdef": "err.json",
    "actualValues": [{"name": "Flow", "accessUnitIndex": "IdUnit", "accessUnitList": [{"uid": "IdFlow", "unit": "m³/h"}]}]})";
// The enum parameter IdUnit is the accessUnitIndex of the actual value in kConfig, and its option
// value 14 matches the unit value 14 in kUnitdef.
const char *kParadef = R"({"Version": "1", "Date": "2026-01-01", "Description": "test",
    "Parameters": [{"sId": "IdFlow", "sDatatype": "float", "sAccess": "r"},
                   {"sId": "IdUnit", "sDatatype": "enum", "sAccess": "rw", "options": [{"label": "m³/h", "value": 14}]}]})";
const char *kUnitdef = R"({"units": [{"id": "m3_h", "unit": "m³/h", "value": 14}, {"id": "m3", "unit": "m³", "value": 24}],
    "lengthUnitIds": [], "flowUnitIds": ["m3_h"], "consumptionUnitIds": ["m3"], "tempUnitIds": [], "pressUnitIds": [],
    "velUnitIds": [], "dpUnitIds": [], "absHumUnitIds": [], "relHumUnitIds": [], "vapRathUnitIds": [],
    "alarmUnitIds": [], "pulsUnitIds": ["m3"], "humidityUnitIds": []})";
// An empty entry list is still a valid catalogue, so the error-definition loader succeeds on it.
const char *kErrdef = R"({"defaultLanguage": "en", "entries": []})";
const char *kBootloader = R"({"bootloader": {"name": "Bootloader04", "baudrate": 115200, "wordOrder": "ABCD",
    "pageSize": {"value": 2048, "unit": "bytes"}, "startPage": 0, "headerOffset": {"value": 0, "unit": "bytes"}},
    "externalFlash": {"blockSize": {"value": 4096, "unit": "bytes"}}})";
const char *kBranding = R"({"brandName": "qr", "company": "Halvenit", "developer": "d", "website": "w", "copyright": "c",
    "appname": "Kelvio", "supportMail": "s", "address": "a", "street": "st", "postcode": "p", "city": "ci",
    "phone": "ph", "mail": "m", "supportedSensors": [{"signature": 11111114}]})";

// Assets in a temporary folder and a temporary local application-data folder.
class ConfigManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(assets.isValid() && base.isValid());
        // Points AssetBundle at the temporary folder so each asset below is read from there;
        // TearDown clears the root again so later tests read the default one.
        AssetBundle::setRoot(assets.path());
        put("assets/data/branding/qr/branding.json", kBranding);
        put("assets/data/senscfg/11111114_en.json", kConfig);
        put("assets/data/paradef/para.json", kParadef);
        put("assets/data/unitdef/units.json", kUnitdef);
        put("assets/data/errdef/err.json", kErrdef);
        put("assets/data/bootloaderdef/btl.json", kBootloader);
    }
    void TearDown() override { AssetBundle::setRoot({}); }

    // Removes the file first, so std::nullopt content leaves the asset missing; the bad-input
    // cases use this to test a missing asset.
    void put(const QString &assetPath, const std::optional<QByteArray> &content)
    {
        const QString path = assets.path() + QLatin1Char('/') + assetPath;
        QFile::remove(path);
        if (!content)
            return;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(*content);
    }

    // Loads the configuration before the dependent loaders, which take their file names from it.
    // The branding result is not asserted; its outcome is checked through m.brand() instead.
    void loadAll()
    {
        runTask(m.loadBranding(base.path()));
        ASSERT_TRUE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
        ASSERT_TRUE(runTask(m.loadParadef(base.path())));
        ASSERT_TRUE(runTask(m.loadUnitdef(base.path())));
        ASSERT_TRUE(runTask(m.loadErrdef(base.path())));
        ASSERT_TRUE(runTask(m.loadBootloader(base.path())));
    }

    // Where ConfigManager keeps its local copies under the base folder; with an empty file name
    // this is the folder itself, ending in a slash.
    QString local(const QString &file) const { return base.path() + QStringLiteral("/Halvenit/Kelvio/") + file; }

    QTemporaryDir assets;
    QTemporaryDir base;
    ConfigManager m;
};

enum class Loader { branding, config, paradef, unitdef, errdef, bootloader };

// Holds the shared pointers as they were, so comparing .get() shows whether a loader put a new
// object into a field. The error definition has no field here.
struct Snapshot {
    std::shared_ptr<const BrandConfig> brand;
    std::shared_ptr<const SensorConfiguration> config;
    std::shared_ptr<const ParaConfig> para;
    std::shared_ptr<const UnitConfig> units;
    std::shared_ptr<const BtldrDescription> bootloader;

    explicit Snapshot(const ConfigManager &m)
        : brand(m.brand()), config(m.config()), para(m.para()), units(m.units()), bootloader(m.bootloader())
    {
    }
};

} // namespace

TEST_F(ConfigManagerTest, LoadsEverythingAndCreatesTheLocalFolder)
{
    // The local folder must not exist beforehand, so the copies found afterwards show that loading
    // created it.
    ASSERT_FALSE(QFileInfo::exists(base.path() + QStringLiteral("/Halvenit")));
    RecordedLog log;
    loadAll();
    EXPECT_EQ(s(m.brand()->appname), "Kelvio");
    EXPECT_EQ(m.config()->signature, 11111114);
    EXPECT_EQ(m.para()->parameters.size(), 2);
    EXPECT_EQ(m.units()->findByLabel(QStringLiteral("m³"))->value, 24);
    EXPECT_EQ(m.bootloader()->type, BtldrTypeEnum::Bootloader04);
    for (const char *file : {"branding.json", "11111114_en.json", "para.json", "units.json", "err.json", "btl.json"})
        EXPECT_TRUE(QFileInfo::exists(local(QString::fromLatin1(file)))) << file;

    // Each expected line must appear somewhere in the log; their order is not checked.
    const QStringList lines = log.messages();
    for (const QString &expected : {QStringLiteral("Delete old file ..."),
                                    QStringLiteral("File =  ") + local(QStringLiteral("para.json")),
                                    QStringLiteral("Copy file in assets ..."),
                                    QStringLiteral("File =  assets/data/paradef/para.json"),
                                    QStringLiteral("File from assets successfully copied to ") + local(QStringLiteral("para.json")),
                                    QStringLiteral("File =  assets/data/branding/qr/branding.json"),
                                    QStringLiteral("Load config from ") + local(QStringLiteral("11111114_en.json")),
                                    QStringLiteral("Configuration loaded successful!"),
                                    QStringLiteral("Parameter definition loaded successful!"),
                                    QStringLiteral("Unit definition loaded successful!"),
                                    QStringLiteral("Definition loaded successful!"),
                                    QStringLiteral("Bootloader definition loaded successful!")})
        EXPECT_TRUE(lines.contains(expected)) << s(expected);
}

TEST_F(ConfigManagerTest, LocalCopiesAreRewrittenAtEveryLoad)
{
    loadAll();
    QFile copy(local(QStringLiteral("11111114_en.json")));
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Overwrites the local copy with a different signature; the reload must copy the asset again,
    // so 11111114 comes back.
    copy.write(R"({"signature": 42})");
    copy.close();
    ASSERT_TRUE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
    EXPECT_EQ(m.config()->signature, 11111114);
}

TEST_F(ConfigManagerTest, FieldsAreUnsetUntilLoaded)
{
    EXPECT_THROW(m.config(), StateError);
    EXPECT_THROW(m.para(), StateError);
    EXPECT_THROW(m.brand(), StateError);
    // Without a configuration the dependent loaders have no file name.
    RecordedLog log;
    // The dependent loader fails with the logged state error text and leaves para holding an empty
    // ParaConfig, which m.para() then returns without throwing.
    EXPECT_FALSE(runTask(m.loadParadef(base.path())));
    EXPECT_TRUE(log.contains(QStringLiteral("Configfile can not be loaded! Exception: ConfigManager: config is not loaded")));
    EXPECT_TRUE(m.para()->parameters.isEmpty());
    // The boot-loader loader forms its file name before its guarded steps.
    EXPECT_TRUE(failsWith<StateError>(m.loadBootloader(base.path())));
    EXPECT_FALSE(m.hasBootloader());
}

TEST_F(ConfigManagerTest, BadInputGivesTheFailureValueAndKeepsTheOtherDefinitions)
{
    struct Case {
        const char *what;
        Loader loader;
        const char *asset;
        std::optional<QByteArray> content; // none: the asset is missing
        const char *logLine; // SEVERE line, "<local>" stands for the local file
        // Whether the loader's own field keeps its previous record (true) or holds the
        // failure default afterwards (false).
        bool keepsOwnField;
    };
    // JSON cut off right after a key, so every loader hits a parse error on it.
    const QByteArray malformed = R"({"signature": 11111114, "name": )";
    const Case cases[] = {
        {"branding missing", Loader::branding, "branding/qr/branding.json", std::nullopt,
         "Brandingfile branding.json not exists!!!", false},
        {"branding malformed", Loader::branding, "branding/qr/branding.json", malformed,
         "Brandingfile can not be loaded! Exception: [json.exception.parse_error", false},
        {"branding wrong type", Loader::branding, "branding/qr/branding.json",
         QByteArray(kBranding).replace(R"("company": "Halvenit")", R"("company": 5)"),
         "Brandingfile can not be loaded! Exception: company: expected text, found integer 5", false},
        {"branding without mail", Loader::branding, "branding/qr/branding.json",
         QByteArray(kBranding).replace(R"("mail": "m", )", ""),
         "Brandingfile can not be loaded! Exception: mail: required text is missing", false},
        {"branding not an object", Loader::branding, "branding/qr/branding.json", "[]",
         "Brandingfile can not be loaded! Exception: top level: expected object, found list", false},

        {"config missing", Loader::config, "senscfg/11111114_en.json", std::nullopt,
         "Configfile <local> not exists!!!", true},
        {"config malformed", Loader::config, "senscfg/11111114_en.json", malformed,
         "Configfile can not be loaded! Exception: [json.exception.parse_error", false},
        {"config signature 1.0", Loader::config, "senscfg/11111114_en.json",
         QByteArray(kConfig).replace("11111114", "1.0"),
         "Configfile can not be loaded! Exception: signature: expected integer, found real number 1.0", false},
        {"config rule without formula", Loader::config, "senscfg/11111114_en.json",
         QByteArray(kConfig).replace(R"("name": "Flow",)", R"("name": "Flow", "isVisible": {"name": "r"},)"),
         "Configfile can not be loaded! Exception: actualValues[0].isVisible.formula.rule: Invalid FormulaType: ", false},
        {"config value without unit variants", Loader::config, "senscfg/11111114_en.json",
         QByteArray(kConfig).replace(R"([{"uid": "IdFlow", "unit": "m³/h"}])", "[]"),
         "Configfile can not be loaded! Exception: actualValues[0] (\"Flow\"): accessUnitList is empty", false},

        {"paradef missing", Loader::paradef, "paradef/para.json", std::nullopt,
         "Parameter definition <local> not exists!!!", true},
        {"paradef malformed", Loader::paradef, "paradef/para.json", malformed,
         "Configfile can not be loaded! Exception: [json.exception.parse_error", false},
        {"paradef iLen 16.0", Loader::paradef, "paradef/para.json",
         QByteArray(kParadef).replace(R"("sDatatype": "float",)", R"("sDatatype": "float", "iLen": 16.0,)"),
         "Configfile can not be loaded! Exception: Parameters[0].(sId IdFlow).iLen: expected integer", false},
        {"paradef without sAccess", Loader::paradef, "paradef/para.json",
         QByteArray(kParadef).replace(R"(, "sAccess": "r"})", "}"),
         "Configfile can not be loaded! Exception: Parameters[0].(sId IdFlow).sAccess: required text is missing", false},

        {"unitdef missing", Loader::unitdef, "unitdef/units.json", std::nullopt,
         "Unit definition <local> not exists!!!", true},
        {"unitdef malformed", Loader::unitdef, "unitdef/units.json", malformed,
         "Definition of units can not be loaded! Exception: [json.exception.parse_error", false},
        {"unitdef value as text", Loader::unitdef, "unitdef/units.json",
         QByteArray(kUnitdef).replace(R"("value": 14)", R"("value": "14")"),
         "Definition of units can not be loaded! Exception: units[0].value: expected integer", false},
        {"unitdef without humidity list", Loader::unitdef, "unitdef/units.json",
         QByteArray(kUnitdef).replace(R"(, "humidityUnitIds": [])", ""),
         "Definition of units can not be loaded! Exception: humidityUnitIds: required list is missing", false},

        {"errdef missing", Loader::errdef, "errdef/err.json", std::nullopt, "Error definition <local> not exists!!!",
         true},
        {"errdef malformed", Loader::errdef, "errdef/err.json", malformed,
         "Definition of error codes can not be loaded! Exception: [json.exception.parse_error", true},

        {"bootloader missing", Loader::bootloader, "bootloaderdef/btl.json", std::nullopt,
         "Bootloader definition <local> not exists!!!", true},
        {"bootloader malformed", Loader::bootloader, "bootloaderdef/btl.json", malformed,
         "Definition of bootloader can not be loaded! Exception: [json.exception.parse_error", false},
        {"bootloader baudrate as text", Loader::bootloader, "bootloaderdef/btl.json",
         QByteArray(kBootloader).replace("115200", "\"115200\""),
         "Definition of bootloader can not be loaded! Exception: bootloader.baudrate: expected integer", false},
        {"bootloader without external flash", Loader::bootloader, "bootloaderdef/btl.json",
         QByteArray(kBootloader).left(QByteArray(kBootloader).indexOf(",\n    \"externalFlash\"")) + "}",
         "Definition of bootloader can not be loaded! Exception: externalFlash: required object is missing", false},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Runs SetUp again so every asset is back to its good content before this case changes one
        // of them; the temporary folders themselves are kept.
        SetUp();
        loadAll();
        const Snapshot before(m);
        const QString assetPath = QStringLiteral("assets/data/") + QString::fromLatin1(c.asset);
        // Done only after loadAll, so the snapshot holds good records and the change affects just
        // the next load.
        put(assetPath, c.content);
        const QString localFile = local(QFileInfo(assetPath).fileName());

        RecordedLog log;
        bool ok = true;
        switch (c.loader) {
        case Loader::branding:
            runTask(m.loadBranding(base.path()));
            // loadBranding gives no result used here, so ok is set to false to pass the shared
            // check below.
            ok = false;
            break;
        case Loader::config:
            ok = runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json")));
            break;
        case Loader::paradef:
            ok = runTask(m.loadParadef(base.path()));
            break;
        case Loader::unitdef:
            ok = runTask(m.loadUnitdef(base.path()));
            break;
        case Loader::errdef:
            ok = runTask(m.loadErrdef(base.path()));
            break;
        case Loader::bootloader:
            ok = runTask(m.loadBootloader(base.path()));
            break;
        }
        EXPECT_FALSE(ok);

        const QString line = QString::fromUtf8(c.logLine).replace(QStringLiteral("<local>"), localFile);
        bool logged = false;
        for (const LogRecord &r : log.records())
            logged = logged || (r.level == LogLevel::Severe && r.message.startsWith(line));
        EXPECT_TRUE(logged) << s(line) << "\nlogged:\n" << s(log.messages().join(QLatin1Char('\n')));
        // For a missing asset the loader has already deleted the old local copy before it tries to
        // copy, so no copy remains.
        if (!c.content) {
            EXPECT_TRUE(log.contains(QStringLiteral("File from assets cannot be copied! Exception: Unable to load asset: ")
                                     + assetPath));
            EXPECT_FALSE(QFileInfo::exists(localFile)) << "the old copy is gone";
        }

        // Only the loader's own field may change.
        const Snapshot after(m);
        // Every field other than the loader's own must keep the same object, while the loader's
        // own field either keeps it or equals the failure default. Error-definition cases check
        // only the other fields, since no error-definition field is compared.
        const auto check = [&](Loader which, const auto &was, const auto &now, const auto &failureDefault) {
            if (which != c.loader)
                EXPECT_EQ(was.get(), now.get()) << "another definition changed";
            else if (c.keepsOwnField)
                EXPECT_EQ(was.get(), now.get()) << "previous record replaced";
            else
                EXPECT_EQ(*now, failureDefault) << "failure default expected";
        };
        // The branding failure default is BrandConfig::defaultBrand(), while the other fields fall
        // back to default-constructed records.
        check(Loader::branding, before.brand, after.brand, BrandConfig::defaultBrand());
        check(Loader::config, before.config, after.config, SensorConfiguration{});
        check(Loader::paradef, before.para, after.para, ParaConfig{});
        check(Loader::unitdef, before.units, after.units, UnitConfig{});
        check(Loader::bootloader, before.bootloader, after.bootloader, BtldrDescription{});
    }
}

TEST_F(ConfigManagerTest, ErrdefOfJsonNullIsFalseButLogsSuccess)
{
    loadAll();
    // The JSON null parses, so the loader logs its success line and still returns false.
    put(QStringLiteral("assets/data/errdef/err.json"), QByteArray("null"));
    RecordedLog log;
    EXPECT_FALSE(runTask(m.loadErrdef(base.path())));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Definition loaded successful!")));
}

TEST_F(ConfigManagerTest, EmptyBootloaderNameLooksForDotJson)
{
    // An empty bootloader name in the configuration gives the file name ".json", which has no
    // asset, so the loader reports the file as missing.
    put(QStringLiteral("assets/data/senscfg/11111114_en.json"), QByteArray(kConfig).replace(R"("btl")", R"("")"));
    ASSERT_TRUE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
    RecordedLog log;
    EXPECT_FALSE(runTask(m.loadBootloader(base.path())));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Bootloader definition %1 not exists!!!").arg(local(QStringLiteral(".json")))));
}

TEST_F(ConfigManagerTest, AFailedConfigMakesTheDependentLoadersFail)
{
    loadAll();
    const auto para = m.para();
    // A lone brace fails to parse, which leaves the configuration at its default with empty file
    // names.
    put(QStringLiteral("assets/data/senscfg/11111114_en.json"), QByteArray("{"));
    EXPECT_FALSE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
    EXPECT_EQ(*m.config(), SensorConfiguration{});
    // The empty file names name no file: each loader reports a missing file (the local
    // folder itself is no definition file) and keeps what it had.
    RecordedLog log;
    EXPECT_FALSE(runTask(m.loadParadef(base.path())));
    EXPECT_TRUE(log.messages().contains(QStringLiteral("Parameter definition %1 not exists!!!").arg(local(QString()))));
    EXPECT_EQ(m.para().get(), para.get());
    EXPECT_FALSE(runTask(m.loadUnitdef(base.path())));
    EXPECT_FALSE(runTask(m.loadErrdef(base.path())));
    EXPECT_FALSE(runTask(m.loadBootloader(base.path())));
    // An empty name points at the local folder itself; the loaders treat it as a missing file and
    // leave the folder in place.
    EXPECT_TRUE(QFileInfo(local(QString())).isDir()) << "the local folder is left alone";
}

TEST_F(ConfigManagerTest, FileNamesWithFolderPartsAreRefusedBeforeAnythingIsDeleted)
{
    // A file in the parent of the local folder, which "../victim.json" would name.
    const QString victim = base.path() + QStringLiteral("/Halvenit/victim.json");
    QDir().mkpath(QFileInfo(victim).absolutePath());
    // Each name has a folder part or is a dot entry. The file in the parent folder is written
    // again first, so each name is checked against a file that exists.
    for (const char *name : {"../victim.json", "..\\victim.json", "sub/para.json", "..", "."}) {
        SCOPED_TRACE(name);
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("keep");
        }
        put(QStringLiteral("assets/data/senscfg/11111114_en.json"),
            QByteArray(kConfig).replace(R"("para.json")", QByteArray("\"") + QByteArray(name).replace("\\", "\\\\") + "\""));
        ASSERT_TRUE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
        RecordedLog log;
        EXPECT_FALSE(runTask(m.loadParadef(base.path())));
        EXPECT_TRUE(QFileInfo(victim).isFile()) << "a file outside the local folder was deleted";
        EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("is not a plain file name")));
    }
    // The caller's own file name goes through the same check.
    EXPECT_FALSE(runTask(m.loadConfig(base.path(), QStringLiteral("../victim.json"))));
    EXPECT_TRUE(QFileInfo(victim).isFile());
}

TEST_F(ConfigManagerTest, LocalFolderWithoutBase)
{
    // _localPath appends the vendor and application folders to the given base, and _getFile puts
    // the file name under that path.
    EXPECT_EQ(s(ConfigManager::_localPath(QStringLiteral("/x/AppData/Local"))), "/x/AppData/Local/Halvenit/Kelvio");
    EXPECT_EQ(s(ConfigManager::_getFile(QStringLiteral("/x"), QStringLiteral("a.json"))), "/x/Halvenit/Kelvio/a.json");
    // Unset or empty: the per-user application-data location, never a relative path.
    const QString fallback = ConfigManager::_localPath(std::nullopt);
    EXPECT_EQ(fallback, ConfigManager::_localPath(QString()));
    EXPECT_TRUE(fallback.endsWith(QStringLiteral("/Halvenit/Kelvio")));
    EXPECT_TRUE(QDir::isAbsolutePath(fallback));
}

TEST(ParameterLookup, FindsTheFirstParameterWithTheId)
{
    QTemporaryDir base;
    ConfigManager &m = ConfigManager::instance();
    // Uses the shared instance without the fixture, so the asset root cleared by TearDown applies
    // and the default definitions are read. The lower-case query shows that the parameter id is
    // matched case-sensitively.
    ASSERT_TRUE(runTask(m.loadConfig(base.path(), QStringLiteral("11111114_en.json"))));
    ASSERT_TRUE(runTask(m.loadParadef(base.path())));
    const auto p = getParameterById(QStringLiteral("IdLocation"));
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(s(p->sDatatype), "string");
    EXPECT_FALSE(getParameterById(QStringLiteral("IdNotThere")).has_value());
    EXPECT_FALSE(getParameterById(QStringLiteral("idlocation")).has_value());
}

// A profile folder that cannot be written (here a file stands where the folder goes):
// every definition is read from the shipped assets instead, so the real brand shows.
TEST_F(ConfigManagerTest, AnUnwritableLocalFolderFallsBackToTheShippedDefinitions)
{
    // A file at the vendor folder's path makes creating the local folder fail, so every loader has
    // to read its asset directly.
    QFile blocker(base.path() + QStringLiteral("/Halvenit"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    RecordedLog log;
    loadAll();
    EXPECT_EQ(m.brand()->appname, QStringLiteral("Kelvio")) << "not the default brand";
    EXPECT_EQ(m.config()->name, QStringLiteral("Test"));
    EXPECT_FALSE(QFileInfo::exists(local(QStringLiteral("branding.json"))));
    EXPECT_TRUE(log.contains(QStringLiteral("The shipped definition is used from the program's resources instead of ")
                             + local(QStringLiteral("branding.json"))));

    // Once the folder can be written again, the local copies are used as before.
    ASSERT_TRUE(QFile::remove(blocker.fileName()));
    put("assets/data/branding/qr/branding.json", QByteArray(kBranding).replace("\"Kelvio\"", "\"Kelvio 2\""));
    runTask(m.loadBranding(base.path()));
    EXPECT_EQ(m.brand()->appname, QStringLiteral("Kelvio 2"));
    EXPECT_TRUE(QFileInfo::exists(local(QStringLiteral("branding.json"))));
}
