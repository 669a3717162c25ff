#pragma once
// Opens a web address or a mail link with the program that the desktop chooses for it, through the
// shell itself, never through a command line. False when nothing could open it. (The Qt front end's
// labels open their links through Qt.)

#include <string>

bool OpenLink(const std::string& strUrl);
