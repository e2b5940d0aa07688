#include "qr_utils/async.h"
#include "global_logger/logger.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Fixed waits of the device procedures last a thousandth of their real time.
    setDelayScale(0.001);
    Logger::root().setLevel(LogLevel::All);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
