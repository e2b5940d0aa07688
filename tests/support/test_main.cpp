#include "qr_utils/async.h"
#include "global_logger/logger.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's configuration and data folders are the program's own for the run, removed
    // at its end: what the code keeps there (preferences, copies of the definitions, log
    // files, the file dialog's history) is never met by a test program running beside it,
    // nor by the user's own files. A death test's child (this program started again by the
    // test framework) keeps the folders it inherits.
    std::optional<QTemporaryDir> home;
    static constexpr char kDeathTestChild[] = "--gtest_internal_run_death_test";
    const bool deathTestChild = std::any_of(argv + 1, argv + argc, [](const char *argument) {
        return std::strncmp(argument, kDeathTestChild, sizeof kDeathTestChild - 1) == 0;
    });
    if (!deathTestChild) {
        home.emplace(QDir::tempPath() + QStringLiteral("/kelvio-test-home-XXXXXX"));
        if (!home->isValid()) {
            std::fprintf(stderr, "The test program cannot make its own home folder in %s.\n",
                         qPrintable(QDir::tempPath()));
            return 1;
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath(QStringLiteral("data"))));
    }
    QApplication app(argc, argv);
    // Fixed waits of the device procedures last a thousandth of their real time.
    setDelayScale(0.001);
    Logger::root().setLevel(LogLevel::All);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
