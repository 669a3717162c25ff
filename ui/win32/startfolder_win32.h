#pragma once
// The folder the program works in, which a log file name without a folder points into. Started from
// a command prompt, the program keeps the folder it was started in, as on Linux. Started from the Start
// menu, from Explorer or at sign-in, it would be the program's own folder (which a standard user may
// not write to) or the Windows system folder: then it works in the user's Documents folder instead.

#include <string>

// Moves the process into the user's Documents folder when it was started in the program's own folder
// or in a folder of Windows. The folder it works in afterwards.
std::wstring ChooseStartFolder();
