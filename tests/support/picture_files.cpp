/*
 * Reads and writes whole binary files for the tests; WriteFile passes its bytes to ExportFixture
 * before it opens its own file, and WriteTinyPicture goes through it too.
 */
#include "tests/support/picture_files.h"

#include <fstream>
#include <iterator>

#include "tests/support/fixture_export.h"

bool WriteFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    ExportFixture(bytes);
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, so a failure that shows only then is seen by the
    // test after it.
    out.close();
    return !out.fail();
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<unsigned char> ReadBinaryFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteTinyPicture() {
    // A segment's length counts its own two bytes but not the marker: DQT has 0x43 = 67 = 2 + 1 +
    // 64. Whoever changes a table must change its length too.
    WriteFile("kfxdata.qwt", {
        0xFF, 0xD8,                                             // SOI
        0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00,       // APP0 JFIF
        0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
        0xFF, 0xDB, 0x00, 0x43, 0x00,                           // DQT, table 0: all 1
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08,   // SOF0 8x8, one component
        0x01, 0x01, 0x11, 0x00,
        0xFF, 0xC4, 0x00, 0x14, 0x00,                           // DHT DC 0: one 1-bit code, symbol 0
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
        0xFF, 0xC4, 0x00, 0x14, 0x10,                           // DHT AC 0: one 1-bit code, EOB
        1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
        0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,  // SOS
        0x3F,                                                   // DC 0, EOB, fill bits
        0xFF, 0xD9});                                           // EOI
}
