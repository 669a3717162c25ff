#pragma once
// <windows.h> for the program's Win32 files, less the macros that would rename the program's own
// functions of the same names (LoadString of the string table, the owner's MessageBox, the store's
// SetPort). The resource ids come first: their IDOK has the value of Windows' IDOK, which then stays
// a macro. Files that need more of the API (the shell, COM) include its headers themselves.

#include "resources/resourceids.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef LoadString
#undef MessageBox
#undef SetPort
