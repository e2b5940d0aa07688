#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One fuzz target as the seed replay test runs it: its name, its seed folder (relative to
// the source folder) and its entry function.
struct FuzzEntry {
    const char *name;
    const char *seeds;
    int (*run)(const uint8_t *data, size_t size);
};

// Every target declared with kelvio_fuzz(), in folder order.
const std::vector<FuzzEntry> &fuzzEntries();
