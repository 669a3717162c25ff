/*
 * Ties the received-data page to its dialog template.
 */
#include "ui/win32/allgpage_win32.h"

#include "resources/resourceids.h"

CAllgPage::CAllgPage(Language language) : CPropertyPage(IDD_ALLG_PAGE, language) {}
