#pragma once

// What the live-value worker tests share: readable QStrings in failures and the
// suite's settings store and catalogue in a temporary folder.

#include "sensor_config/config_manager.h"
#include "test_support/test_support.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <ostream>

// Readable QString in test failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

// Points the settings store at `root`/config and loads the configuration and the
// parameter definitions of an RQ310_330_v2 into the catalogue from `root`/data.
inline testing::AssertionResult prepareWorkerSuite(const QString &root)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/config"));
    ConfigManager &catalogue = ConfigManager::instance();
    const QString base = root + QStringLiteral("/data");
    if (!runTask(catalogue.loadConfig(base, QStringLiteral("11111114_en.json"))))
        return testing::AssertionFailure() << "the configuration 11111114_en.json does not load";
    if (!runTask(catalogue.loadParadef(base)))
        return testing::AssertionFailure() << "the parameter definitions do not load";
    return testing::AssertionSuccess();
}
