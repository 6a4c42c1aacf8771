// The words a person reads on the terminal when the program ended before
// its menu because of its picture, which the program itself shows nowhere,
// or on a fatal error, whose report on the screen says neither what was
// wrong nor where.
#include <unistd.h>

#include <cstring>
#include <string>

#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "frontend/frontend.h"
#include "services/services.h"
#include "services/utf8.h"

namespace {

std::string Report;

// The length of the well-formed UTF-8 character at text[i] that is no C1
// control (U+0080..U+009F), or 0.
size_t PrintableUtf8At(const std::string& text, size_t i) {
    char32_t c = 0;
    const size_t length = Utf8CharacterAt(text, i, c);
    return c <= 0x9F ? 0 : length;
}

// A folder's name as the terminal may be given it: the bytes of control
// characters (C0, DEL, C1) and of anything that is not UTF-8 written as
// \xHH, so that no name can send the terminal a control sequence.
std::string ForTerminal(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += text[i++];
            continue;
        }
        if (const size_t length = PrintableUtf8At(text, i)) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        static const char hex[] = "0123456789ABCDEF";
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 15];
        ++i;
    }
    return out;
}

std::string CurrentDirectory() {
    std::string path(4096, '\0');
    if (getcwd(path.data(), path.size()) == nullptr) return "the current directory";
    path.resize(path.find('\0'));
    return ForTerminal(path);
}

std::string Where() { return std::string(SplashFileName) + " in " + CurrentDirectory(); }

std::string Describe(int16_t status) {
    const std::string where = Where();
    const PictureFileFacts file = LastPictureFileFacts();
    if (status == SplashNoStartOfImage && file.Size == 0)
        return where + " is empty" + (file.Created ? " (created now)" : "") + "; put the splash picture there";
    const std::string detail = " (status " + std::to_string(status) + ": " + SplashStatusMeaning(status) + ": " +
                               SplashFailureFinding(status) + ")";
    if (status == SplashNoEndOfImage) return where + " was drawn, but is not a whole picture" + detail;
    const std::string remedy = SplashRemedy(status);
    return where + " is not a picture this program shows" + detail + (remedy.empty() ? "" : "; " + remedy);
}

std::string DescribeFileRefusal() {
    const PictureFileFacts file = LastPictureFileFacts();
    const std::string why = file.Error != 0 ? std::string(" (") + std::strerror(file.Error) + ")" : "";
    switch (file.Refusal) {
        case PictureFileRefusal::CannotCreate: return Where() + " can neither be opened nor created" + why;
        case PictureFileRefusal::CannotOpen: return Where() + " cannot be opened" + why;
        case PictureFileRefusal::NotAFile:
            return Where() + (file.Directory ? " is a directory, not a file" : " is not a regular file");
        case PictureFileRefusal::None: break;
    }
    return Where() + " cannot be read";
}

// The PC's report names the error alone; this says what it was about.
std::string DescribeFatalError(FatalErrorKind kind) {
    switch (kind) {
        case FatalErrorKind::PathFileAccessError: return DescribeFileRefusal();
        case FatalErrorKind::IllegalFunctionCall:
            return "ended on the error \"Illegal function call\": a screen operation the display cannot do";
        case FatalErrorKind::OutOfMemory: return "ended on the error \"Out of memory\"";
        case FatalErrorKind::BadRecordNumber:
            return "ended on the error \"Bad record number\": a position in " + std::string(SplashFileName) +
                   " below 1";
        case FatalErrorKind::Overflow: return "ended on the error \"Overflow\"";
        case FatalErrorKind::DivisionByZero: return "ended on the error \"Division by zero\"";
    }
    return "ended on a fatal error";
}

}  // namespace

void ForgetEndReport() { Report.clear(); }

void RecordStartFailure(int16_t status) { Report = Describe(status); }

void RecordFatalError() {
    const FatalErrorFacts fatal = LastFatalError();
    if (fatal.Happened) Report = DescribeFatalError(fatal.Kind);
}

const std::string& EndReport() { return Report; }
