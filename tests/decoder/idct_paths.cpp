/*
 * Requests a path by name and compares what was selected.
 */
#include "tests/decoder/idct_paths.h"

bool SelectIfRuns(const IdctPathChoice& choice) { return SelectInverseDctPath(choice.Request) == choice.Path; }
