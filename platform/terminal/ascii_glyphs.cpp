#include "platform/terminal/ascii_glyphs.h"

namespace {

// Row by row as the PC's character generator draws them (0 as a blank,
// 1..31 and 127 as their symbols).
constexpr char Ascii[257] =
    " oo*****ooooodd*"    // 00..0F  smileys, suits, bullets, notes, sun
    "><|!PS-|^v><L-^v"    // 10..1F  triangles and arrows
    " !\"#$%&'()*+,-./"   // 20..2F
    "0123456789:;<=>?"    // 30..3F
    "@ABCDEFGHIJKLMNO"    // 40..4F
    "PQRSTUVWXYZ[\\]^_"   // 50..5F
    "`abcdefghijklmno"    // 60..6F
    "pqrstuvwxyz{|}~^"    // 70..7F  the house
    "CueaaaaceeeiiiAA"    // 80..8F  accented letters
    "EaAooouuyOUcLYPf"    // 90..9F  accented letters, currencies
    "aiounNao?--%%!<>"    // A0..AF  accented letters, fractions, guillemets
    ":%#|++++++|+++++"    // B0..BF  shades, lines
    "++++-++++++++-++"    // C0..CF  lines
    "+++++++++++#_||\""   // D0..DF  lines, blocks
    "aBGnEoutOOOd8oen"    // E0..EF  Greek, infinity, intersection
    "=+><||/~o..vn2# ";   // F0..FF  mathematics, degree, square, no-break space

}  // namespace

char Cp437Ascii(uint8_t byte) { return Ascii[byte]; }
