// Skarn: a keyboard wedge for serial readers.
//
// Until the main window exists, starting the program prepares the settings as the window will: its
// store object writes the default of every missing setting, so a first start leaves all of them in
// place for the administrator to edit.

#include "settings/regskarn.h"

int main() {
    CRegSkarn reg;
    return 0;
}
