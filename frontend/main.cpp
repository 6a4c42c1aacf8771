#include <cstdio>
#include <string>

#include "frontend/frontend.h"
#include "services/host.h"

int main() {
    std::string why;
    if (!HostOpen(why)) {
        std::fprintf(stderr, "cerevane: %s\n", why.c_str());
        return 1;
    }
    const int code = RunProgram();
    HostClose();
    if (!StartReport().empty()) std::fprintf(stderr, "cerevane: %s\n", StartReport().c_str());
    return code;
}
