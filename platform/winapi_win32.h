#pragma once
// <windows.h> for the program's Win32 files, less the macros that would rename or replace the
// program's own names (LoadString of the string table, the owner's MessageBox, the store's SetPort,
// the resource id IDOK, which has the same value). Files that need more of the API (the shell, COM)
// include its headers themselves.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef LoadString
#undef MessageBox
#undef SetPort
#undef IDOK
