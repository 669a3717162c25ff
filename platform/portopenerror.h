#pragma once
// The second line of the box "Unable to open serial port.": which device, what stood in the way and,
// where the user can mend it, how (most often: the user is not yet in the dialout group).

#include <string>

#include "platform/commport.h"
#include "resources/resourcedata.h"

std::string PortOpenErrorText(const CommOpenError& error, Language language);
