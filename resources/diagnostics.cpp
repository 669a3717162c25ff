/*
 * Prints a failed check under the file's bare name: "resources/a.cpp" becomes "a.cpp", and a
 * slashless name stays whole.
 */
#include "resources/diagnostics.h"

#include <cstdio>
#include <cstring>

#ifndef NDEBUG
void ReportFailedAssertion(const char* pszFile, int nLine, const char* pszCondition) {
    const char* pszBase = std::strrchr(pszFile, '/');
    std::fprintf(stderr, "skarn: assertion failed: %s, line %d: %s\n", pszBase ? pszBase + 1 : pszFile, nLine,
                 pszCondition);
}
#endif
