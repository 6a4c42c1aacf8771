#include "decoder/state.h"

#include "decoder/splash.h"

// Static storage: zero before the first instruction of the program runs.
DecoderState Decoder;

void ResetDecoder() {
    const IdctChoice path = Decoder.InverseDct;   // every path gives the same samples
    Decoder = DecoderState{};
    Decoder.InverseDct = path;
}
