// The entropy decoder: T.81 F.2.2 for one component, with markers inside
// the data dropped and no restart processing.
//
// The results are fixed by the slow form: one byte fetched from the file
// whenever a bit is needed and none is left, and after every bit a linear
// search of the HUFFSIZE/HUFFCODE lists. This file gets the same symbols,
// bits and file position faster: the file is read ahead a chunk at a time
// and up to 64 bits of data are held at once (the file position of the
// slow form worked out from the bytes that do not take one file byte
// each, when EndScan asks for it), and codes are found by lookup tables
// made from the linear search's own rules.
#include "decoder/entropy.h"
#include "decoder/entropy_steps.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "decoder/block.h"
#include "decoder/state.h"
#include "services/services.h"

namespace {

// Figure F.12 EXTEND for s = 1..16: V < 2^(s-1) stands for V - (2^s - 1).
// Without a branch, which the data would make unpredictable.
int32_t Extend(uint32_t v, int s) {
    const uint32_t below = 0u - static_cast<uint32_t>(v < (1u << (s - 1)));   // all ones when V < 2^(s-1)
    return static_cast<int32_t>(v - (below & ((1u << s) - 1u)));
}

// ---- code lookup ----
//
// An entry gives the symbol in bits 0..7 and the code length in bits
// 8..12; NoCodeFlag marks a window that no code of 1..16 bits matches
// (the search gives up after 16 bits); SecondFlag sends the search to the
// second table numbered in bits 0..7.
constexpr uint16_t LengthShift = 8;
constexpr uint16_t NoCodeFlag = 1u << 13;
constexpr uint16_t SecondFlag = 1u << 14;
constexpr uint16_t NoCode = NoCodeFlag | (16u << LengthShift);

uint16_t Found(int16_t symbol, int length) {
    return static_cast<uint16_t>((static_cast<uint16_t>(symbol) & 0xFFu) | (length << LengthShift));
}

// The windows of `bits` bits that begin with code c of length L (L <= bits).
void FillCode(uint16_t* table, int bits, uint32_t c, int L, uint16_t entry) {
    const uint32_t first = c << (bits - L);
    std::fill(table + first, table + first + (1u << (bits - L)), entry);
}

// The linear search returns, for the shortest length L at which any entry
// matches the first L bits, the first such entry. Filling the tables in
// the reverse of that order, longest codes and last entries first, lets
// every window end with the entry the search finds. A code value of 2^L
// or more (an over-full count list gives such) matches nothing.
void BuildLookup(int Class) {
    HuffLookup& lookup = Decoder.Lookup[Class];
    const int entries = Class == 0 ? DcSearchEntries : HuffEntries;
    const int16_t* size = Decoder.HuffSize[Class][0];
    const int32_t* code = Decoder.HuffCode[Class][0];
    const int16_t* value = Decoder.HuffVal[Class][0];
    auto matchable = [&](int j, int L) { return size[j] == L && code[j] >= 0 && code[j] < (int32_t{1} << L); };

    std::fill(std::begin(lookup.First), std::end(lookup.First), NoCode);
    for (int L = LookupBits; L >= 1; --L)
        for (int j = entries - 1; j >= 0; --j)
            if (matchable(j, L)) FillCode(lookup.First, LookupBits, static_cast<uint32_t>(code[j]), L, Found(value[j], L));

    // Longer codes matter only under a prefix that no shorter code takes.
    int seconds = 0;
    for (int L = 16; L > LookupBits; --L)
        for (int j = entries - 1; j >= 0; --j) {
            if (!matchable(j, L)) continue;
            const uint32_t c = static_cast<uint32_t>(code[j]);
            uint16_t& head = lookup.First[c >> (L - LookupBits)];
            if (head == NoCode) {
                uint16_t* second = lookup.Second[seconds];
                std::fill(second, second + (1 << SecondBits), NoCode);
                head = static_cast<uint16_t>(SecondFlag | seconds++);
            }
            if ((head & SecondFlag) == 0) continue;   // a code of up to LookupBits bits comes first
            const uint32_t tail = c & ((1u << (L - LookupBits)) - 1u);
            FillCode(lookup.Second[head & 0xFFu], SecondBits, tail, L - LookupBits, Found(value[j], L));
        }
}

// The entry of First, or of Second behind it, for a window of 16 bits.
uint16_t LookUp(const HuffLookup& lookup, uint32_t window) {
    const uint16_t entry = lookup.First[window >> SecondBits];
    return (entry & SecondFlag) ? lookup.Second[entry & 0xFFu][window & ((1u << SecondBits) - 1u)] : entry;
}

// A coefficient whose code and bits together take at most QuickBits
// bits: AcWithValue gives, for the window that begins with them, the bits
// taken in bits 0..7, the run + 1 in bits 8..15 and the value + 0x8000 in
// bits 16..31; 0 for every other window. The symbol is the one the
// search gives: a code of up to QuickBits bits that the window begins
// with is found whatever bits follow it.
constexpr uint32_t QuickValueBias = 0x8000;

// The entry of AcWithValue for a window that begins with the code of
// `entry` (of First or Second).
uint32_t Quick(uint16_t entry, uint32_t window) {
    const int length = (entry >> LengthShift) & 31;
    const int s = entry & 15;
    const int r = (entry >> 4) & 15;
    if ((entry & NoCodeFlag) != 0 || s == 0 || length + s > QuickBits) return 0;
    const uint32_t bits = (window >> (QuickBits - length - s)) & ((1u << s) - 1u);
    const uint32_t value = static_cast<uint32_t>(Extend(bits, s)) + QuickValueBias;   // 0..0xFFFF
    return (value << 16) | (static_cast<uint32_t>(r + 1) << 8) | static_cast<uint32_t>(length + s);
}

// AcWithValue, the table AcPairs is made from, into `quick`. Window by
// window where First sends the search on to Second; otherwise code by
// code: a code of L <= LookupBits bits holds the 2^(LookupBits -
// L) entries of First that begin with it, and its windows differ only in
// the s bits of the value behind it, so that each value fills a run.
void BuildAcWithValue(uint32_t (&quick)[1 << QuickBits]) {
    const HuffLookup& lookup = Decoder.Lookup[1];
    constexpr uint32_t PerHead = 1u << (QuickBits - LookupBits);   // windows to an entry of First
    for (uint32_t head = 0; head < (1u << LookupBits);) {
        const uint16_t first = lookup.First[head];
        const int length = (first >> LengthShift) & 31;
        const uint32_t span = (first & (SecondFlag | NoCodeFlag)) == 0 ? 1u << (LookupBits - length) : 1u;
        if (span == 1 || (head & (span - 1)) != 0) {
            for (uint32_t window = head * PerHead; window < (head + 1) * PerHead; ++window)
                quick[window] = Quick((first & SecondFlag) ? LookUp(lookup, window << (16 - QuickBits)) : first, window);
            ++head;
            continue;
        }
        const uint32_t begin = head * PerHead, end = (head + span) * PerHead;
        const int s = first & 15;
        if (s == 0 || length + s > QuickBits) {
            std::fill(quick + begin, quick + end, 0u);
        } else {
            const uint32_t run = 1u << (QuickBits - length - s);   // windows to a value
            for (uint32_t window = begin; window < end; window += run)
                std::fill(quick + window, quick + window + run, Quick(first, window));
        }
        head += span;
    }
}

// Two AC symbols in one look-up. Where the window's first QuickBits bits
// hold a short coefficient (AcWithValue) and, right behind it, a second
// short coefficient or a code of size 0 that ends the block, the entry of
// AcPairs gives both, so that the decoding loop's chain of look-ups and
// shifts takes one step for the two:
//   bits  0..7   the bits both take (the first's alone where no second)
//   bits  8..15  the first's run + 1
//   bits 16..31  the first's value + QuickValueBias
//   bits 32..39  the bits the first takes alone
//   bits 40..47  the second's run + 1; EndsBlock for an end of block;
//                0 where there is no second
//   bits 48..63  the second's value + QuickValueBias (the first's where
//                there is no second, so that putting it again changes
//                nothing)
// and 0 where AcWithValue has 0. ZRL is never a second: it puts nothing.
// The second is the symbol the search gives at its place, as it is found
// from bits of the window alone (AcWithValue and First say so of theirs).
constexpr uint64_t EndsBlock = 64;   // a run past every place

uint64_t Pair(const uint32_t (&quick)[1 << QuickBits], uint32_t window) {
    const uint32_t first = quick[window];
    if (first == 0) return 0;
    const uint32_t taken = first & 0xFFu;
    const uint64_t alone = (uint64_t{first >> 16} << 48) | (uint64_t{taken} << 32) | first;
    const int left = QuickBits - static_cast<int>(taken);   // bits of the window behind the first
    const uint32_t rest = (window << taken) & ((1u << QuickBits) - 1u);
    const uint32_t second = quick[rest];
    if (second != 0 && static_cast<int>(second & 0xFFu) <= left)
        return (uint64_t{second >> 16} << 48) | (uint64_t{(second >> 8) & 0xFFu} << 40) | (uint64_t{taken} << 32) |
               (first & ~0xFFu) | (taken + (second & 0xFFu));
    const uint16_t entry = LookUp(Decoder.Lookup[1], rest << (16 - QuickBits));
    const int length = (entry >> LengthShift) & 31;
    const bool ends = (entry & NoCodeFlag) == 0 && (entry & 15) == 0 && ((entry >> 4) & 15) != 15;
    if (ends && length <= left)
        return (uint64_t{first >> 16} << 48) | (EndsBlock << 40) | (uint64_t{taken} << 32) | (first & ~0xFFu) |
               (taken + static_cast<uint32_t>(length));
    return alone;
}

void BuildAcPairs() {
    uint32_t quick[1 << QuickBits];
    BuildAcWithValue(quick);
    for (uint32_t window = 0; window < (1u << QuickBits); ++window) Decoder.AcPairs[window] = Pair(quick, window);
}

// ---- the bit reader ----

// The data bits in hand: the part of ScanReader the decoding loops keep
// in registers. The next bit is the highest, so that a look-up takes the
// top bits and a step shifts them out, with no count in between.
struct BitWindow {
    uint64_t Bits;
    int32_t Count;
};

void StoreWindow(const BitWindow& w) {
    Decoder.Reader.Bits = w.Bits;
    Decoder.Reader.BitCount = w.Count;
}

// The next byte of the file; zeros past its end, where the position stays.
uint8_t NextRawByte() {
    ScanReader& r = Decoder.Reader;
    if (r.RawNext == r.RawLength && !r.FileEnded) {
        r.RawPosition = GetPosition();
        r.RawLength = ReadBytesUpTo(r.Raw, ScanChunkSize);
        r.RawNext = 0;
        r.FileEnded = r.RawLength < ScanChunkSize;
    }
    if (r.RawNext == r.RawLength) return 0;
    return r.Raw[r.RawNext++];
}

// The file position behind the raw bytes looked at so far.
int32_t RawEndPosition() { return Decoder.Reader.RawPosition + Decoder.Reader.RawNext; }

// The file bytes taken beyond one per data byte by data byte `byte` and
// all before it (0 before the first).
int32_t ExtraThrough(int64_t byte) {
    const ScanReader& r = Decoder.Reader;
    // The latest irregular byte not after `byte`: asked for a byte of the
    // window or just before it, of which at most eight data bytes follow,
    // it is among the last nine noted.
    for (uint32_t back = 1; back <= std::min<uint32_t>(r.IrregularCount, IrregularRingSize); ++back) {
        const uint32_t at = (r.IrregularCount - back) % IrregularRingSize;
        if (r.IrregularByte[at] <= byte) return r.IrregularExtra[at];
    }
    return 0;
}

// One data byte by the rules of T.81's byte-by-byte reader; one that
// takes other than one file byte is noted.
void TakeDataByte(BitWindow& w) {
    ScanReader& r = Decoder.Reader;
    const int32_t before = RawEndPosition();
    uint8_t byte = NextRawByte();
    if (byte == 0xFF) {
        // B.1.1.5: 0xFF 0x00 is a stuffed 0xFF. Any other pair is a
        // marker, dropped whole; the byte behind it is taken as data
        // without being examined.
        if (NextRawByte() != 0x00) byte = NextRawByte();
    }
    w.Bits |= uint64_t{byte} << (56 - w.Count);
    w.Count += 8;
    const int32_t extra = RawEndPosition() - before - 1;
    if (extra != 0) {
        const uint32_t at = r.IrregularCount % IrregularRingSize;
        r.IrregularExtra[at] = ExtraThrough(static_cast<int64_t>(r.BytesTaken) - 1) + extra;
        r.IrregularByte[at] = static_cast<uint32_t>(r.BytesTaken);   // before ZerosFrom: within the file's size
        ++r.IrregularCount;
    }
    ++r.BytesTaken;
}

// True when one of the eight bytes of x is 0xFF.
bool HasByteFF(uint64_t x) {
    const uint64_t y = ~x;   // a zero byte where x has 0xFF
    return ((y - 0x0101010101010101ull) & ~y & 0x8080808080808080ull) != 0;
}

// True when every byte from here on is read past the end of the file.
bool RawBytesEnded() {
    const ScanReader& r = Decoder.Reader;
    return r.FileEnded && r.RawNext == r.RawLength;
}

// Zero bytes, as many as fit, read past the end of the file: each is what
// TakeDataByte would take (0, no file byte) without noting it.
void TakeZeroBytes(BitWindow& w) {
    ScanReader& r = Decoder.Reader;
    if (!r.PastTheEnd) {
        r.PastTheEnd = true;
        r.ZerosFrom = r.BytesTaken;
        r.ZerosPosition = RawEndPosition();
    }
    const int n = (64 - w.Count) / 8;   // the bytes the loop below would take
    w.Count += 8 * n;
    r.BytesTaken += static_cast<uint64_t>(n);
}

// Refill byte by byte.
[[nodiscard]] __attribute__((noinline)) BitWindow RefillSlowly(BitWindow w) {
    while (w.Count <= 56) {
        if (RawBytesEnded()) {
            TakeZeroBytes(w);
            break;
        }
        TakeDataByte(w);
    }
    return w;
}

// Fills the window to at least 56 bits; called with fewer than 32, so
// that at least four whole bytes fit. Eight raw bytes without 0xFF are
// data bytes as they stand and go in at once. The window goes by value,
// so that the decoding loops can keep it in registers.
[[nodiscard]] inline BitWindow Refill(BitWindow w) {
    ScanReader& r = Decoder.Reader;
    if (r.RawLength - r.RawNext >= 8) {
        uint64_t raw = 0;
        std::memcpy(&raw, r.Raw + r.RawNext, 8);
        raw = __builtin_bswap64(raw);   // the first byte highest
        if (!HasByteFF(raw)) {
            const int n = (63 - w.Count) / 8;   // whole bytes that fit, at most 7
            w.Bits |= (raw >> (64 - 8 * n)) << (64 - 8 * n - w.Count);
            w.Count += 8 * n;
            r.BytesTaken += static_cast<uint64_t>(n);   // one file byte each: nothing to note
            r.RawNext += n;
            return w;
        }
    }
    return RefillSlowly(w);
}

// Takes n bits (0..63) off the window.
void Consume(BitWindow& w, int n) {
    w.Bits <<= n;
    w.Count -= n;
}

// The next n bits (1..16) as a number, first bit highest; the window
// holds at least n bits.
uint32_t Receive(BitWindow& w, int n) {
    const uint32_t bits = static_cast<uint32_t>(w.Bits >> (64 - n));
    Consume(w, n);
    return bits;
}

// F.2.2.3 DECODE by table, the window holding at least 16 bits.
int16_t Decode(BitWindow& w, const HuffLookup& lookup) {
    const uint16_t entry = LookUp(lookup, static_cast<uint32_t>(w.Bits >> 48));
    Consume(w, (entry >> LengthShift) & 31);
    return (entry & NoCodeFlag) ? NoSymbol : static_cast<int16_t>(entry & 0xFFu);
}

// A value received, and the window behind it.
struct Received {
    BitWindow Window;
    int32_t Value;
};

// RECEIVE and EXTEND for a size above 16, which only a corrupt DC table
// gives: V is kept to its low 32 bits, and all its bits are read.
__attribute__((noinline)) Received ReceiveExtendLong(BitWindow w, int s) {
    uint32_t value = 0;
    uint32_t leading = 0;   // bit s - 1 of V, the first one read
    for (int left = s; left > 0;) {
        const int piece = std::min(left, 16);
        if (w.Count < piece) w = Refill(w);
        const uint32_t bits = Receive(w, piece);
        if (left == s) leading = bits >> (piece - 1);
        value = (value << piece) | bits;   // modulo 2^32
        left -= piece;
    }
    if (leading == 0) value -= (s < 32 ? 1u << s : 0u) - 1u;   // 2^s - 1, modulo 2^32
    return {w, static_cast<int32_t>(value)};
}

// F.2.2.1 RECEIVE(s) and EXTEND for any size s; s = 0 reads nothing.
// Always inline: once a block, for its DC, and a call would take the
// window out of its registers (clang for WebAssembly leaves it out of
// line otherwise).
__attribute__((always_inline)) inline Received ReceiveExtendFrom(BitWindow w, int s) {
    if (s <= 0) return {w, 0};
    if (s > 16) return ReceiveExtendLong(w, s);
    if (w.Count < s) w = Refill(w);
    const int32_t value = Extend(Receive(w, s), s);
    return {w, value};
}

// The position of T.81's byte-by-byte reader: behind the last data byte
// of which a bit was delivered. The window's whole bytes are not fetched
// yet for that reader.
//
// Why this is that reader's position. It fetches each data byte as its
// first bit is needed, reading the file a byte at a time from
// StartPosition on; a read past the end of the file gives 0 and leaves
// the position where it is. So once it has fetched data bytes 0..n-1 its
// position is StartPosition plus the file bytes those fetches read. This
// reader reads the same file bytes for the same data bytes by the same
// rules, only earlier: in Refill's shortcut, eight bytes none of which is
// 0xFF, each a data byte of one file byte; otherwise in TakeDataByte,
// whose NextRawByte advances RawEndPosition exactly when a read would
// advance the file's position, and which notes every data byte that took
// other than one file byte (0xFF 0x00: two; a marker and the byte behind
// it: three; past the end fewer) with the excess of it and all before it.
// The file bytes read for data bytes 0..n-1 are hence n plus the excess
// noted at the last irregular byte before n, and n is BytesTaken less the
// window's whole bytes, which that reader has not fetched yet. Past the
// end of the file (TakeZeroBytes) each data byte reads nothing: once that
// reader has fetched data byte ZerosFrom, its position is where the raw
// reading had come to then, and stays there. Before that, the bytes
// asked about are at most eight behind the last taken, and the ring holds
// the irregular ones among them, as no byte from ZerosFrom on is noted.
int32_t ByteReaderPosition() {
    const ScanReader& r = Decoder.Reader;
    const uint64_t fetched = r.BytesTaken - static_cast<uint64_t>(r.BitCount / 8);
    if (r.PastTheEnd && fetched > r.ZerosFrom) return r.ZerosPosition;
    return r.StartPosition + static_cast<int32_t>(fetched) + ExtraThrough(static_cast<int64_t>(fetched) - 1);
}

// Dequantisation with table 0 as it stands when the scan begins.
void BuildDequant() {
    for (int k = 0; k < 64; ++k) {
        DequantPlace& place = Decoder.Dequant[k];
        place.Q = Decoder.QuantTable[0][k];
        place.Memory = static_cast<uint32_t>(ZigZagColumn[k] * 8 + ZigZagRow[k]);
        place.Term = place.Q != 0 ? uint64_t{1} << (ZigZagRow[k] * 8 + ZigZagColumn[k]) : 0;
    }
}

// The first bit asked for starts the reading at the read position, as
// T.81's reader fetches its first byte there (it starts with no bit of a
// byte left), with the Huffman tables as they stand then.
__attribute__((noinline)) void StartScan() {
    ScanReader& r = *new (&Decoder.Reader) ScanReader{};   // in place, not through a copy on the stack
    r.Started = true;
    r.StartPosition = GetPosition();
    r.RawPosition = r.StartPosition;
    BuildLookup(0);
    BuildLookup(1);
    BuildAcPairs();
    BuildDequant();
}

inline BitWindow StartedWindow() {
    const ScanReader& r = Decoder.Reader;
    if (!r.Started) StartScan();
    return {r.Bits, r.BitCount};
}

// Where the coefficients of a block go: as the data gives them, in
// zig-zag order (ZigZagCoef, with the entries written), or dequantised on
// the way into natural order (a block F of T.81 A.3.3's F(u, v), with
// the places of the products that are not zero).
struct ZigZagList {
    int32_t* Coef;
    uint64_t Written = 0;
    void Put(int k, int32_t value) {
        Coef[k] = value;
        Written |= uint64_t{1} << k;
    }
};

// An AC coefficient is never 0 (s >= 1) and at most 2^15 - 1 in
// magnitude, its quantiser at most 255: their product is 0 exactly where
// the quantiser is, and so DequantPlace's Term holds the bit of every
// product that is not 0. The DC's bit is left to the DC prediction.
struct DequantisedBlock {
    int32_t* F;          // [u * 8 + v]
    uint64_t Terms = 0;
    void Put(int k, int32_t value) {
        const DequantPlace& place = Decoder.Dequant[k];
        // A.3.4: products keep their low 32 bits.
        F[place.Memory] = static_cast<int32_t>(static_cast<uint32_t>(value) * static_cast<uint32_t>(place.Q));
        Terms |= place.Term;
    }
};


// Figure F.13, from the window. RS = run (high four bits) and size (low
// four bits); the size of an AC coefficient is at most 15, so one refill
// covers a code and its bits. Short codes with their bits are taken one
// or two at a time from AcPairs.
template <typename Block>
BitWindow DecodeAcCoefficients(BitWindow w, Block& block) {
    const HuffLookup& lookup = Decoder.Lookup[1];
    int k = 1;
    while (k <= 63) {
        if (w.Count < 31) w = Refill(w);
        const uint64_t pair = Decoder.AcPairs[w.Bits >> (64 - QuickBits)];
        if (pair != 0) {
            const auto value = [](uint64_t bits) {
                return static_cast<int32_t>(bits & 0xFFFFu) - static_cast<int32_t>(QuickValueBias);
            };
            const int first = k + static_cast<int>((pair >> 8) & 0xFFu);   // past the first coefficient
            if (__builtin_expect(first > 63, 0)) {
                // The block ends with the first: the second is not read.
                Consume(w, static_cast<int>((pair >> 32) & 0xFFu));
                if (first <= 64) block.Put(first - 1, value(pair >> 16));
                break;
            }
            Consume(w, static_cast<int>(pair & 0xFFu));
            block.Put(first - 1, value(pair >> 16));
            k = first + static_cast<int>((pair >> 40) & 0xFFu);   // past the second (or the first again)
            if (k > 64) break;   // an end of block, or a run past position 63
            block.Put(k - 1, value(pair >> 48));
            continue;
        }
        const int16_t rs = Decode(w, lookup);
        if (rs == NoSymbol) break;   // no code: the rest of the block stays zero
        const int s = rs & 15;
        const int r = rs >> 4;
        if (s == 0) {
            if (r != 15) break;   // EOB, and any other size-0 symbol alike
            k += 16;              // ZRL
            continue;
        }
        k += r;
        const int32_t value = Extend(Receive(w, s), s);
        // A run past position 63 stores nothing; k then ends the block.
        if (k <= 63) block.Put(k, value);
        ++k;
    }
    return w;
}

// F.2.2.1 and Figure F.13: one block.
template <typename Block>
void DecodeBlockInto(Block& block) {
    BitWindow w = StartedWindow();
    // F.2.2.1: the DC difference, stored as it is; the prediction is added
    // after dequantisation.
    if (w.Count < 16) w = Refill(w);
    const int16_t dcSize = Decode(w, Decoder.Lookup[0]);
    // No code: the block stays all zero.
    if (dcSize != NoSymbol) {
        const Received dc = ReceiveExtendFrom(w, dcSize);
        block.Put(0, dc.Value);
        w = DecodeAcCoefficients(dc.Window, block);
    }
    StoreWindow(w);
}

// True when every bit from here on is 0: the window's, and those of the
// bytes past the end of the file.
bool ZeroBitsOnly() {
    const ScanReader& r = Decoder.Reader;
    return r.PastTheEnd && r.Bits == 0;
}

// A block that notes what it puts as it passes it on.
template <typename Block>
struct NotedBlock {
    Block& Inner;
    ZeroBitsBlock& Note;
    void Put(int k, int32_t value) {
        Inner.Put(k, value);
        // k rises, but for a coefficient put again at once with its value:
        // at most 64 notes.
        if (Note.Puts > 0 && Note.Place[Note.Puts - 1] == k) return;
        Note.Place[Note.Puts] = static_cast<uint8_t>(k);
        Note.Value[Note.Puts++] = value;
    }
};

// A block from zero bits only. Decoding reads nothing but the window and
// the tables (fixed for the scan), and refills past the end add zeros
// and read nothing, so what the block puts and how the window's count
// and the data bytes taken end depend on the count at its start alone:
// the first such block for a count is decoded and noted, the rest put
// what it put. The position the byte-by-byte reader would have follows
// from the bytes taken (ByteReaderPosition), as after decoding.
template <typename Block>
void DecodeZeroBitsBlock(Block& block) {
    ScanReader& r = Decoder.Reader;
    ZeroBitsBlock& note = r.ZeroBlocks[r.BitCount];
    if (!note.Known) {
        const uint64_t before = r.BytesTaken;
        note.Puts = 0;
        NotedBlock<Block> noted{block, note};
        DecodeBlockInto(noted);
        note.Known = true;
        note.CountAfter = r.BitCount;
        note.BytesTakenAfter = r.BytesTaken - before;
        return;
    }
    for (int i = 0; i < note.Puts; ++i) block.Put(note.Place[i], note.Value[i]);
    r.BitCount = note.CountAfter;
    r.BytesTaken += note.BytesTakenAfter;
}

// One block: from the note of the zero-bits blocks when every bit left
// is 0, else decoded.
template <typename Block>
void DecodeOneBlock(Block& block) {
    if (ZeroBitsOnly()) {
        DecodeZeroBitsBlock(block);
    } else {
        DecodeBlockInto(block);
    }
}

}  // namespace

void EndScan() {
    ScanReader& r = Decoder.Reader;
    if (!r.Started) return;   // nothing was read
    const int32_t position = ByteReaderPosition();
    SetPosition(position);
    // What stays: the bits of the byte being delivered, the first ones,
    // with the counting begun afresh so that the position stays as it is.
    r.BitCount %= 8;
    r.Bits = r.BitCount == 0 ? 0 : r.Bits & ~(~uint64_t{0} >> r.BitCount);
    r.BytesTaken = 0;
    r.StartPosition = position;
    r.IrregularCount = 0;
    r.PastTheEnd = false;
    r.RawPosition = position;
    r.RawNext = r.RawLength = 0;
    r.FileEnded = false;
}

bool ScanDataExhausted() {
    return Decoder.Reader.Started && RawBytesEnded() && ByteReaderPosition() == RawEndPosition();
}

int16_t ReadBit() {
    BitWindow w = StartedWindow();
    if (w.Count < 1) w = Refill(w);
    const int16_t bit = static_cast<int16_t>(Receive(w, 1));
    StoreWindow(w);
    return bit;
}

int16_t DecodeSymbol(int16_t Class) {
    BitWindow w = StartedWindow();
    if (w.Count < 16) w = Refill(w);
    const int16_t symbol = Decode(w, Decoder.Lookup[Class]);
    StoreWindow(w);
    return symbol;
}

int32_t ReceiveExtend(int16_t s) {
    const Received received = ReceiveExtendFrom(StartedWindow(), s);
    StoreWindow(received.Window);
    return received.Value;
}

uint64_t DecodeCoefficients(int32_t (&ZigZagCoef)[64]) {
    ZigZagList list{ZigZagCoef};
    DecodeOneBlock(list);
    return list.Written;
}

uint64_t DecodeDequantised(int32_t (&F)[8][8]) {
    DequantisedBlock block{&F[0][0]};
    DecodeOneBlock(block);
    return block.Terms;
}
