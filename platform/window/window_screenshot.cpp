// F12 (or Print) in the window: the emulated screen as a PNG, named by the
// date and time, in the person's pictures folder.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/raster/png_file.h"
#include "platform/window/window.h"

namespace {

std::string Home() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const struct passwd* entry = getpwuid(getuid())) return entry->pw_dir;
    return ".";
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// XDG_PICTURES_DIR from the user-dirs.dirs of xdg-user-dirs: read here
// rather than through the xdg-user-dir script, which runs the file as
// shell code. Its value is "$HOME/..." or an absolute path, in double
// quotes, with backslash escapes. Empty when it says nothing usable.
std::string PicturesFromUserDirs(const std::string& home) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const std::string folder = config && *config == '/' ? config : home + "/.config";
    std::ifstream file(folder + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(file, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
        std::string value;
        bool closed = false;
        for (size_t i = start + key.size(); i < line.size() && !closed; ++i) {
            if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else if (line[i] == '"')
                closed = true;
            else
                value += line[i];
        }
        if (!closed) return "";
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            return home + value.substr(5);
        return value.empty() || value[0] != '/' ? "" : value;
    }
    return "";
}

}  // namespace

std::string PicturesFolder() {
    const std::string home = Home();
    const std::string pictures = PicturesFromUserDirs(home);
    return !pictures.empty() && IsFolder(pictures) ? pictures : home;
}

std::string SaveScreenshot(const EmulatedDisplay& display) {
    const std::string folder = PicturesFolder();
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    // The name is taken first, so that no file is ever written over.
    for (int n = 1; n < 100; ++n) {
        const std::string path = folder + "/cerevane-" + stamp + (n > 1 ? "-" + std::to_string(n) : "") + ".png";
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return "screenshot not saved in " + folder + ": " + std::strerror(errno);
        close(fd);
        std::string why;
        if (WriteScreenPng(display, path, why)) return "saved " + path;
        unlink(path.c_str());
        return "screenshot not saved as " + path + ": " + why;
    }
    return "screenshot not saved: too many in this second";
}
