#pragma once
// The language of the user interface: German when the user's first UI language is German, else English.

#include "resources/resourcedata.h"

Language CurrentUiLanguage();
