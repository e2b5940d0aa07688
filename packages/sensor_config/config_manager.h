#pragma once

#include "sensor_config/brand_config.h"
#include "sensor_config/btldr_description.h"
#include "sensor_config/parameter_config.h"
#include "sensor_config/sensor_configuration.h"
#include "sensor_config/unit_config.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

// Holds the definitions of the connected sensor and the application's branding.
// Every load copies the shipped asset into the local folder "<base>/Halvenit/Kelvio"
// (replacing an earlier copy) and parses that copy. A failed load is logged and leaves
// the documented failure default in its field; no parse error reaches the caller.
//
// The records are handed out as shared, read-only values: a later load replaces the
// field, records already handed out stay valid.
class ConfigManager {
public:
    // The process-wide manager, created at first use.
    static ConfigManager &instance();

    // A separate manager (tests); the application uses instance().
    ConfigManager() = default;

    // The loaded records. Reading a field before its loader first assigned it raises StateError.
    std::shared_ptr<const BrandConfig> brand() const;
    std::shared_ptr<const SensorConfiguration> config() const;
    std::shared_ptr<const ParaConfig> para() const;
    std::shared_ptr<const UnitConfig> units() const;
    std::shared_ptr<const BtldrDescription> bootloader() const;

    bool hasBrand() const { return m_brand != nullptr; }
    bool hasConfig() const { return m_config != nullptr; }
    bool hasPara() const { return m_para != nullptr; }
    bool hasUnits() const { return m_units != nullptr; }
    bool hasBootloader() const { return m_bootloader != nullptr; }

    // Loaders. `base` is the local application-data folder (ProjectDefs::pathLocalAppDataWin).
    // Afterwards `brand` is always set, from the file or the default brand.
    QCoro::Task<> loadBranding(std::optional<QString> base);
    // True when the file was copied, read and parsed. The connect procedure passes
    // "<code signature>_en.json".
    QCoro::Task<bool> loadConfig(std::optional<QString> base, QString fileName);
    QCoro::Task<bool> loadParadef(std::optional<QString> base);
    QCoro::Task<bool> loadUnitdef(std::optional<QString> base);
    // Checks the error definition only: true when it exists and its JSON is not null.
    QCoro::Task<bool> loadErrdef(std::optional<QString> base);
    // Raises StateError to the caller when no configuration was loaded yet (the file name
    // comes from it); every other failure is logged and gives false.
    QCoro::Task<bool> loadBootloader(std::optional<QString> base);

    // The copy step: asset "<assetFolder>[/qr]/<fileName>" to the local folder. A failed
    // copy is logged and leaves no local file; the loaders then read the shipped asset
    // from the program's resources instead. A name that is not a plain file name
    // (a folder part, "." or "..") raises Exception before anything is deleted.
    QCoro::Task<> _copyAssetFile(std::optional<QString> base, QString assetFolder, QString fileName,
                                 bool inBrandSubFolder);
    // The local file of a definition and the local folder.
    static QString _getFile(const std::optional<QString> &base, const QString &fileName);
    // "<base>/Halvenit/Kelvio" when base is given and not empty, otherwise the same
    // folder under the platform's per-user application-data location.
    static QString _localPath(const std::optional<QString> &base);

    static inline const QString brandFolder = QStringLiteral("qr");
    // True for a bare file name: no folder separator, not "." or "..", no NUL.
    static bool isPlainFileName(const QString &fileName);

private:
    // Reads the local copy and decodes it; the top level must be a JSON object.
    static Json readLocalJson(const QString &path, bool requireObject = true);
    static Json decodeDefinition(const QByteArray &bytes, bool requireObject);
    // A definition is there when its local copy is, or when the copy could not be
    // written and the shipped asset was kept instead (a profile folder that cannot be
    // written); readDefinition decodes whichever there is.
    bool hasDefinition(const QString &localFile) const;
    Json readDefinition(const QString &localFile, bool requireObject = true) const;

    // Shipped assets whose local copy could not be written, by local file path.
    QHash<QString, QByteArray> m_shippedInstead;

    std::shared_ptr<const BrandConfig> m_brand;
    std::shared_ptr<const SensorConfiguration> m_config;
    std::shared_ptr<const ParaConfig> m_para;
    std::shared_ptr<const UnitConfig> m_units;
    std::shared_ptr<const BtldrDescription> m_bootloader;
};
