/*
 * Loads the sensor and branding definitions through one shared manager. Each loader first calls
 * _copyAssetFile, which deletes the earlier local copy, reads the shipped asset from the bundle
 * and writes it into the local folder. When that write fails, the asset bytes are kept in
 * m_shippedInstead under the local path. The loader then asks hasDefinition and readDefinition,
 * which prefer a local file and otherwise decode the kept bytes, and stores the parsed record as a
 * shared read-only value. loadConfig has to run before the paradef, unitdef, errdef and bootloader
 * loaders, because their file names come from config(), which throws StateError until a
 * configuration is set.
 */
#include "sensor_config/config_manager.h"

#include "global_logger/global_logger.h"
#include "qr_utils/errors.h"
#include "qr_utils/json_depth.h"
#include "sensor_config/asset_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Asset folders for each kind of definition; for branding, _copyAssetFile also adds the
// brandFolder subfolder.
const QString kBrandingFolder = QStringLiteral("assets/data/branding");
const QString kSenscfgFolder = QStringLiteral("assets/data/senscfg");
const QString kParadefFolder = QStringLiteral("assets/data/paradef");
const QString kUnitdefFolder = QStringLiteral("assets/data/unitdef");
const QString kErrdefFolder = QStringLiteral("assets/data/errdef");
const QString kBootloaderFolder = QStringLiteral("assets/data/bootloaderdef");
const QString kBrandingFile = QStringLiteral("branding.json");

// Returns the loaded field, or throws StateError naming it when no loader has assigned it yet; the
// failure defaults that loaders assign count as loaded.
template<typename T>
std::shared_ptr<const T> require(const std::shared_ptr<const T> &field, const char *name)
{
    if (!field)
        throw StateError(QStringLiteral("ConfigManager: %1 is not loaded").arg(QString::fromLatin1(name)));
    return field;
}

// Gets the message of an exception captured with std::current_exception by throwing it again;
// anything not derived from std::exception gives "unknown error".
QString exceptionText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// A function-local static, so it is built on the first call and the language makes that first
// initialisation thread-safe.
ConfigManager &ConfigManager::instance()
{
    static ConfigManager manager;
    return manager;
}

std::shared_ptr<const BrandConfig> ConfigManager::brand() const
{
    return require(m_brand, "brand");
}

std::shared_ptr<const SensorConfiguration> ConfigManager::config() const
{
    return require(m_config, "config");
}

std::shared_ptr<const ParaConfig> ConfigManager::para() const
{
    return require(m_para, "para");
}

std::shared_ptr<const UnitConfig> ConfigManager::units() const
{
    return require(m_units, "units");
}

std::shared_ptr<const BtldrDescription> ConfigManager::bootloader() const
{
    return require(m_bootloader, "bootloader");
}

// An empty string counts the same as no base; for example, base "D:/data" gives
// "D:/data/Halvenit/Kelvio".
QString ConfigManager::_localPath(const std::optional<QString> &base)
{
    if (base && !base->isEmpty())
        return *base + QStringLiteral("/Halvenit/Kelvio");
    // Without LOCALAPPDATA (every platform but Windows) the per-user application-data
    // location takes its place, so the copies sit beside the log folder as on Windows.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Halvenit/Kelvio");
}

QString ConfigManager::_getFile(const std::optional<QString> &base, const QString &fileName)
{
    return _localPath(base) + QLatin1Char('/') + fileName;
}

// "a.json" passes; "sub/a.json", "..\\a.json" and any name with a NUL character fail.
bool ConfigManager::isPlainFileName(const QString &fileName)
{
    // Empty names the local folder itself, which the loaders then report as a missing file.
    return fileName != QLatin1String(".") && fileName != QLatin1String("..") && !fileName.contains(QLatin1Char('/'))
           && !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QChar(0));
}

QCoro::Task<> ConfigManager::_copyAssetFile(std::optional<QString> base, QString assetFolder, QString fileName,
                                            bool inBrandSubFolder)
{
    // The names come from definition files; only a plain file name may pick the local
    // copy, so "../x" can neither delete nor overwrite a file outside the local folder.
    if (!isPlainFileName(fileName))
        throw Exception(QStringLiteral("Definition file name \"%1\" is not a plain file name").arg(fileName));
    GlobalLogger::info(QStringLiteral("Delete old file ..."));
    const QString localFile = _getFile(base, fileName);
    GlobalLogger::info(QStringLiteral("File =  ") + localFile);
    // Drops any bytes kept from an earlier failed copy, so an old shipped definition cannot
    // outlive this attempt.
    m_shippedInstead.remove(localFile);
    // A failed delete throws outside the try below, so no new copy is attempted and the loader's
    // own catch reports it.
    if (QFileInfo(localFile).isFile() && !QFile::remove(localFile))
        throw Exception(QStringLiteral("Old file %1 cannot be deleted").arg(localFile));

    // Declared outside the try so that the catch can tell whether the asset had been read before
    // the failure.
    QByteArray content;
    try {
        // For branding this gives "assets/data/branding/qr/branding.json"; for the other kinds it
        // gives "<assetFolder>/<fileName>".
        QStringList parts{assetFolder};
        if (inBrandSubFolder)
            parts << brandFolder;
        parts << fileName;
        const QString assetPath = parts.join(QLatin1Char('/'));
        GlobalLogger::info(QStringLiteral("Copy file in assets ..."));
        GlobalLogger::info(QStringLiteral("File =  ") + assetPath);
        // If reading the asset fails, content stays empty and nothing is kept, so the loader then
        // finds no definition and reports the file as missing.
        content = AssetBundle::loadBytes(assetPath);

        // The local folder does not exist on a first run; create it with its parents.
        const QString folder = QFileInfo(localFile).absolutePath();
        if (!QDir().mkpath(folder))
            throw Exception(QStringLiteral("Folder %1 cannot be created").arg(folder));
        QFile out(localFile);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(localFile, out.errorString()));
        // A short write or a failed flush counts as a failure, so the catch removes the partly
        // written file.
        if (out.write(content) != content.size() || !out.flush())
            throw Exception(QStringLiteral("Cannot write %1: %2").arg(localFile, out.errorString()));
        out.close();
        GlobalLogger::info(QStringLiteral("File from assets successfully copied to ") + localFile);
    } catch (const std::exception &e) {
        GlobalLogger::error(QStringLiteral("File from assets cannot be copied! Exception: ") + errorText(e));
        // A partly written copy must not be parsed as the definition.
        if (QFileInfo(localFile).isFile())
            QFile::remove(localFile);
        // The shipped definition is read from the program's resources instead.
        if (!content.isEmpty()) {
            GlobalLogger::warn(QStringLiteral("The shipped definition is used from the program's resources instead of ")
                               + localFile);
            // Keyed by the same local path that hasDefinition and readDefinition look up later.
            m_shippedInstead.insert(localFile, content);
        }
    }
    co_return;
}

Json ConfigManager::readLocalJson(const QString &path, bool requireObject)
{
    QFile file(path);
    // A file that cannot be opened throws with the path and the reason; the loader's catch logs
    // it.
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return decodeDefinition(file.readAll(), requireObject);
}

Json ConfigManager::decodeDefinition(const QByteArray &bytes, bool requireObject)
{
    // Parse errors are not caught here; they reach the loader's catch like any other failure.
    Json json = parseJsonBounded<Json>(bytes.constBegin(), bytes.constEnd());
    // With requireObject false, as loadErrdef uses it, any JSON value passes, null included.
    if (requireObject && !json.is_object())
        throw JsonTypeError(QStringLiteral("top level: expected object, found ") + json_read::describe(json));
    return json;
}

bool ConfigManager::hasDefinition(const QString &localFile) const
{
    return QFileInfo(localFile).isFile() || m_shippedInstead.contains(localFile);
}

Json ConfigManager::readDefinition(const QString &localFile, bool requireObject) const
{
    const auto shipped = m_shippedInstead.constFind(localFile);
    // A local file that exists wins over kept bytes, so the shipped bytes are decoded only when
    // there is no local copy.
    if (shipped == m_shippedInstead.constEnd() || QFileInfo(localFile).isFile())
        return readLocalJson(localFile, requireObject);
    return decodeDefinition(*shipped, requireObject);
}

// Every path assigns m_brand: the parsed file, the default brand when no definition exists, or the
// default after any exception. So brand() does not throw once this has finished.
QCoro::Task<> ConfigManager::loadBranding(std::optional<QString> base)
{
    std::exception_ptr failure;
    try {
        co_await _copyAssetFile(base, kBrandingFolder, kBrandingFile, true);
        const QString localFile = _getFile(base, kBrandingFile);
        GlobalLogger::info(QStringLiteral("Load branding from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Brandingfile branding.json not exists!!!"));
            m_brand = std::make_shared<const BrandConfig>(BrandConfig::defaultBrand());
            co_return;
        }
        m_brand = std::make_shared<const BrandConfig>(BrandConfig::fromJson(readDefinition(localFile)));
    } catch (...) {
        failure = std::current_exception();
    }
    // failure is set only when the try block threw; the two successful paths either co_return or
    // fall through with it empty.
    if (failure) {
        GlobalLogger::error(QStringLiteral("Brandingfile can not be loaded! Exception: ") + exceptionText(failure));
        m_brand = std::make_shared<const BrandConfig>(BrandConfig::defaultBrand());
    }
}

// validate() runs before the field is replaced, so a configuration that parses but fails
// validation never becomes visible. Any exception installs a default-constructed
// SensorConfiguration and gives false. A missing file also gives false but leaves m_config as it
// was, possibly unset.
QCoro::Task<bool> ConfigManager::loadConfig(std::optional<QString> base, QString fileName)
{
    std::exception_ptr failure;
    try {
        co_await _copyAssetFile(base, kSenscfgFolder, fileName, false);
        const QString localFile = _getFile(base, fileName);
        GlobalLogger::info(QStringLiteral("Load config from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Configfile %1 not exists!!!").arg(localFile));
            co_return false;
        }
        SensorConfiguration parsed = SensorConfiguration::fromJson(readDefinition(localFile));
        parsed.validate();
        m_config = std::make_shared<const SensorConfiguration>(std::move(parsed));
        GlobalLogger::info(QStringLiteral("Configuration loaded successful!"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only after an exception, because every path through the try ends in co_return.
    GlobalLogger::error(QStringLiteral("Configfile can not be loaded! Exception: ") + exceptionText(failure));
    m_config = std::make_shared<const SensorConfiguration>();
    co_return false;
}

// config() is called inside the try, so a missing configuration throws StateError that is caught
// here. It is logged and leaves an empty ParaConfig with the result false, unlike loadBootloader.
QCoro::Task<bool> ConfigManager::loadParadef(std::optional<QString> base)
{
    std::exception_ptr failure;
    try {
        const QString fileName = config()->paradef;
        co_await _copyAssetFile(base, kParadefFolder, fileName, false);
        const QString localFile = _getFile(base, fileName);
        GlobalLogger::info(QStringLiteral("Load parameter definition from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Parameter definition %1 not exists!!!").arg(localFile));
            co_return false;
        }
        m_para = std::make_shared<const ParaConfig>(ParaConfig::fromJson(readDefinition(localFile)));
        GlobalLogger::info(QStringLiteral("Parameter definition loaded successful!"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    GlobalLogger::error(QStringLiteral("Configfile can not be loaded! Exception: ") + exceptionText(failure));
    m_para = std::make_shared<const ParaConfig>();
    co_return false;
}

// Same pattern as loadParadef: a missing file leaves m_units unchanged, and an exception installs
// an empty UnitConfig.
QCoro::Task<bool> ConfigManager::loadUnitdef(std::optional<QString> base)
{
    std::exception_ptr failure;
    try {
        const QString fileName = config()->unitdef;
        co_await _copyAssetFile(base, kUnitdefFolder, fileName, false);
        const QString localFile = _getFile(base, fileName);
        GlobalLogger::info(QStringLiteral("Load units definition from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Unit definition %1 not exists!!!").arg(localFile));
            co_return false;
        }
        m_units = std::make_shared<const UnitConfig>(UnitConfig::fromJson(readDefinition(localFile)));
        GlobalLogger::info(QStringLiteral("Unit definition loaded successful!"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    GlobalLogger::error(QStringLiteral("Definition of units can not be loaded! Exception: ") + exceptionText(failure));
    m_units = std::make_shared<const UnitConfig>();
    co_return false;
}

// Assigns no field, and the parsed JSON is discarded after its null check. A file containing only
// null logs success but returns false.
QCoro::Task<bool> ConfigManager::loadErrdef(std::optional<QString> base)
{
    std::exception_ptr failure;
    try {
        const QString fileName = config()->errdef;
        co_await _copyAssetFile(base, kErrdefFolder, fileName, false);
        const QString localFile = _getFile(base, fileName);
        GlobalLogger::info(QStringLiteral("Load error definition from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Error definition %1 not exists!!!").arg(localFile));
            co_return false;
        }
        // Only checked here; the status catalogue reads its own asset.
        const Json json = readDefinition(localFile, false);
        GlobalLogger::info(QStringLiteral("Definition loaded successful!"));
        co_return !json.is_null();
    } catch (...) {
        failure = std::current_exception();
    }
    GlobalLogger::error(QStringLiteral("Definition of error codes can not be loaded! Exception: ")
                        + exceptionText(failure));
    co_return false;
}

QCoro::Task<bool> ConfigManager::loadBootloader(std::optional<QString> base)
{
    // Formed before the guarded steps: without a configuration this raises to the caller.
    const QString fileName = config()->bootloader + QStringLiteral(".json");
    std::exception_ptr failure;
    try {
        co_await _copyAssetFile(base, kBootloaderFolder, fileName, false);
        const QString localFile = _getFile(base, fileName);
        GlobalLogger::info(QStringLiteral("Load bootloader definition from ") + localFile);
        if (!hasDefinition(localFile)) {
            GlobalLogger::error(QStringLiteral("Bootloader definition %1 not exists!!!").arg(localFile));
            co_return false;
        }
        m_bootloader = std::make_shared<const BtldrDescription>(BtldrDescription::fromJson(readDefinition(localFile)));
        GlobalLogger::info(QStringLiteral("Bootloader definition loaded successful!"));
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    GlobalLogger::error(QStringLiteral("Definition of bootloader can not be loaded! Exception: ")
                        + exceptionText(failure));
    // As with the other loaders, a parse failure replaces an earlier description with an empty
    // default instead of keeping it.
    m_bootloader = std::make_shared<const BtldrDescription>();
    co_return false;
}
