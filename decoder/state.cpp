#include "decoder/state.h"

#include "decoder/splash.h"

// Static storage: zero before the first instruction of the program runs.
DecoderState Decoder;

void ResetDecoder() { Decoder = DecoderState{}; }
