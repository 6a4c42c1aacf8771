// The words a person reads on the terminal when the program ended before
// its menu because of its picture, which the program itself shows nowhere.
#include <unistd.h>

#include <string>

#include "decoder/splash.h"
#include "decoder/splash_report.h"
#include "frontend/frontend.h"
#include "services/services.h"

namespace {

std::string Report;

std::string CurrentDirectory() {
    std::string path(4096, '\0');
    if (getcwd(path.data(), path.size()) == nullptr) return "the current directory";
    path.resize(path.find('\0'));
    return path;
}

std::string Describe(int16_t status) {
    const std::string where = std::string(SplashFileName) + " in " + CurrentDirectory();
    const PictureFileFacts file = LastPictureFileFacts();
    if (status == 1 && file.Size == 0)
        return where + " is empty" + (file.Created ? " (created now)" : "") + "; put the splash picture there";
    const std::string detail = " (status " + std::to_string(status) + ": " + SplashStatusMeaning(status) + ": " +
                               SplashFailureFinding(status) + ")";
    if (status == 8) return where + " was drawn, but is not a whole picture" + detail;
    return where + " is not a picture this program shows" + detail;
}

}  // namespace

void ForgetStartReport() { Report.clear(); }

void RecordStartFailure(int16_t status) { Report = Describe(status); }

const std::string& StartReport() { return Report; }
