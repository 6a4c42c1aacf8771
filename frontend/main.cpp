/*
 * Runs the program between HostOpen and HostClose; a failed open exits with 1 before anything
 * runs, and the end report is printed only after the close.
 */
#include <cstdio>
#include <string>

#include "frontend/frontend.h"
#include "services/host.h"

int main(int argc, char** argv) {
    int code = 0;
    if (!HostCommandLine(argc, argv, code)) return code;
    std::string why;
    if (!HostOpen(why)) {
        std::fprintf(stderr, "%s: %s\n", HostProgramName, why.c_str());
        return 1;
    }
    code = RunProgram();
    HostClose();
    const std::string& report = EndReport();
    if (!report.empty()) std::fprintf(stderr, "%s: %s\n", HostProgramName, report.c_str());
    HostShowEnd(report);
    return code;
}
