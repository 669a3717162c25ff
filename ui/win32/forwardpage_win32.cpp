/*
 * Binds the page to the dialog template IDD_FORWARD_PAGE in the given language.
 */
#include "ui/win32/forwardpage_win32.h"

#include "resources/resourceids.h"

CForwardPage::CForwardPage(Language language) : CPropertyPage(IDD_FORWARD_PAGE, language) {}
