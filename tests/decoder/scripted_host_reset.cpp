/*
 * Resets the scripted host by loading an empty script.
 */
#include "platform/scripted/scripted.h"
#include "tests/decoder/picture_builder.h"

void ResetTestHost() { LoadScript({}); }
