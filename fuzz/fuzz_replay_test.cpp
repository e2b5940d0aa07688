// Runs every seed of every fuzz target through the target's entry function, as the fuzzer
// would on its first pass. A seed that crashes, trips a sanitizer or breaks a property
// (FUZZ_CHECK aborts) fails the suite; so does a target without seeds.

#include "fuzz_entries.h"

#include "test_support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

class FuzzSeeds : public ::testing::TestWithParam<FuzzEntry> {};

TEST_P(FuzzSeeds, EverySeedRunsThrough)
{
    const FuzzEntry &entry = GetParam();
    // Every file under the folder, as libFuzzer reads a corpus folder.
    const QDir folder(sourceDir() + QLatin1Char('/') + QString::fromUtf8(entry.seeds));
    QStringList seeds;
    for (QDirIterator it(folder.path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        seeds << folder.relativeFilePath(it.next());
    seeds.sort();
    EXPECT_FALSE(seeds.isEmpty()) << "no seeds in " << folder.path().toStdString();
    for (const QString &name : seeds) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        const QByteArray bytes = file.readAll();
        // Named before the run: a crash ends the program before any assertion could.
        std::fprintf(stderr, "%s: %s\n", entry.name, qPrintable(name));
        std::fflush(stderr);
        EXPECT_EQ(entry.run(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size())), 0)
            << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzSeeds, ::testing::ValuesIn(fuzzEntries()),
                         [](const ::testing::TestParamInfo<FuzzEntry> &info) { return std::string(info.param.name); });

} // namespace
