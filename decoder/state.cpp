#include "decoder/state.h"

#include <new>

#include "decoder/splash.h"

// Static storage: zero before the first instruction of the program runs.
DecoderState Decoder;

void ResetDecoder() {
    const IdctChoice path = Decoder.InverseDct;   // every path gives the same samples
    // In place: an assignment from DecoderState{} would build the whole
    // state on the stack first and copy it, touching both.
    new (&Decoder) DecoderState{};
    Decoder.InverseDct = path;
}
