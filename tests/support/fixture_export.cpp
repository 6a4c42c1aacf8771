/*
 * Saves a test's bytes under their 64-bit hash and length, so that a second write of equal bytes
 * opens the same name and truncates it.
 */
#include "tests/support/fixture_export.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

void ExportFixture(const std::vector<uint8_t>& bytes) {
    const char* directory = std::getenv("CEREVANE_EXPORT_FIXTURES");
    // An empty value counts as unset.
    if (!directory || !*directory) return;
    uint64_t hash = 14695981039346656037u;   // FNV-1a, 64 bits
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211u;
    char name[32];
    std::snprintf(name, sizeof name, "%016llx-%zu.qwt", static_cast<unsigned long long>(hash), bytes.size());
    std::ofstream out(std::string(directory) + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
