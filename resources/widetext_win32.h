#pragma once
// Text at the Win32 boundary. The program keeps its texts in UTF-8; Win32 takes and gives UTF-16.
// A text that is not valid UTF-8 (bytes that came from elsewhere) is read as Windows-1252, byte by
// byte, so that none of its characters is lost.

#include <string>
#include <string_view>

#include "resources/winapi_win32.h"

std::wstring WidenUtf8(std::string_view str);
std::string NarrowToUtf8(std::wstring_view str);
// A window's text (a control's contents), whole.
std::wstring WindowText(HWND hWnd);
// What the system says about a Win32 error code, in its own words, without the closing line break.
std::string SystemErrorText(unsigned long dwError);
