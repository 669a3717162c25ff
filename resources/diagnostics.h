#pragma once
// Checks of preconditions in diagnostic builds. A broken one is reported on standard error with the
// source file and line, and the operation then goes on; release builds check nothing.

#ifdef NDEBUG
#define SKARN_ASSERT(cond) ((void)0)
#else
#define SKARN_ASSERT(cond) ((cond) ? (void)0 : ReportFailedAssertion(__FILE__, __LINE__, #cond))
void ReportFailedAssertion(const char* pszFile, int nLine, const char* pszCondition);
#endif
