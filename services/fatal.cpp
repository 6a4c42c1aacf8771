// The program's end: Terminate, the fatal error report, the break.
#include <cstdio>

#include "services/display.h"
#include "services/internal.h"
#include "services/services.h"

namespace {

struct FatalErrorText {
    const char* Message;
    unsigned Code;   // shown as the offset of the location
};

FatalErrorText TextOf(FatalErrorKind kind) {
    switch (kind) {
        case FatalErrorKind::IllegalFunctionCall: return {"Illegal function call", 5};
        case FatalErrorKind::Overflow: return {"Overflow", 6};
        case FatalErrorKind::OutOfMemory: return {"Out of memory", 7};
        case FatalErrorKind::DivisionByZero: return {"Division by zero", 11};
        case FatalErrorKind::BadRecordNumber: return {"Bad record number", 63};
        case FatalErrorKind::PathFileAccessError: return {"Path/File access error", 75};
    }
    return {"Illegal function call", 5};
}

FatalErrorFacts LastFatal;

// A new row, the notice, one key awaited (typed-ahead keys do not count),
// a new row, then the end as Terminate.
[[noreturn]] void CommonEnding() {
    RemoveTrap();   // from here on F1 is a key like any other
    NewRow();
    PutText("Hit any key to return to system");
    DiscardTypeAhead();
    WaitKey();
    NewRow();
    Terminate();
}

}  // namespace

void Terminate() {
    CloseFile();
    RemoveTrap();
    throw ProgramEnded{0};
}

void FatalError(FatalErrorKind kind) {
    LastFatal = {true, kind};
    const FatalErrorText text = TextOf(kind);
    char location[16];
    std::snprintf(location, sizeof location, "%04X:%04X", 0u, text.Code);
    NewRow();
    PutText(std::string(text.Message) + " in module CRVANE   at address " + location);
    NewRow();
    CommonEnding();
}

void BreakProgram() {
    DiscardTypeAhead();
    PutText("*Break*");
    CommonEnding();
}

FatalErrorFacts LastFatalError() { return LastFatal; }

void ResetServices() {
    LastFatal = FatalErrorFacts{};
    ResetDisplay();
    ResetKeyboard();
    ResetPictureFile();
}
