#include <cstdio>
#include <string>

#include "frontend/frontend.h"
#include "services/host.h"

int main(int argc, char** argv) {
    int code = 0;
    if (!HostCommandLine(argc, argv, code)) return code;
    std::string why;
    if (!HostOpen(why)) {
        std::fprintf(stderr, "cerevane: %s\n", why.c_str());
        return 1;
    }
    code = RunProgram();
    HostClose();
    if (!StartReport().empty()) std::fprintf(stderr, "cerevane: %s\n", StartReport().c_str());
    return code;
}
