#pragma once
// The user's own folder for what the program keeps that is neither a setting nor the log file:
// $XDG_STATE_HOME/skarn/ on Linux (~/.local/state/skarn/ when that is not set), %LOCALAPPDATA%\Skarn
// on Windows. It is created, with the folders above it, when it is missing.

#include <string>

class CFileException;

// The path of the file strName in that folder. Empty, with the cause in *pError, when the folder
// cannot be found or made.
std::string StateFilePath(const std::string& strName, CFileException* pError);
