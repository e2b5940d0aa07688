#pragma once

// Shared by the fuzz targets: a Qt application object for code that needs one, no
// logging (records before GlobalLogger::init are dropped; the threshold spares the
// formatting), and a check that reports a broken property as a crash libFuzzer keeps.

#include "global_logger/logger.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

inline void fuzzSetUp()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
    Logger::root().setLevel(LogLevel::Off);
}

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "property broken: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)
