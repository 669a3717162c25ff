#pragma once
// The program's command line. Skarn is configured by its settings file alone, so the command line only
// answers --help and --version, and leaves Qt's own options to the toolkit; anything else is a usage
// error.

#include <optional>

// Handles the command line before any window exists: prints what was asked for and returns the exit
// status (0 after --help or --version, 2 with the usage on standard error for anything else), or
// nothing when there are no arguments but Qt's own and the program is to start.
std::optional<int> HandleCommandLine(int argc, char** argv);
