#pragma once

#include <QString>

#include <optional>

// The build's flavor: the one brand line this program is made for.
enum class Flavor { qr };

// The edition, fixed when the program is built: the delivered build is customer;
// internal adds history, analysis, factory functions and the password manager.
enum class Edition { customer, internal };

QString flavorName(Flavor flavor);    // "qr"
QString editionName(Edition edition); // "customer", "internal"

// The build record: which build is running, its name, version, flavor, edition and logo.
class AppConfig {
public:
    AppConfig(QString appName, QString version, Edition edition);

    QString appName;
    QString version;
    Flavor flavor = Flavor::qr;
    Edition edition = Edition::customer;
    QString logoAsset = QStringLiteral("assets/images/logo_qr.png");

    // Makes a new record the shared one, replacing any earlier one.
    static const AppConfig &create(QString appName, QString version, Edition edition);
    // The record of this run; StateError before start-up has created it.
    static const AppConfig &shared();
    static bool hasShared();
};

// The edition checks of the pages.
struct FeaturePolicy {
    static bool isInternalEdition();
    static bool showHistory();
    static bool isQrFlavor();
    static bool showFactory();
};

// The Qt resource path of a shipped asset ("assets/images/logo_qr.png" -> ":/assets/images/logo_qr.png").
QString assetResourcePath(const QString &asset);
