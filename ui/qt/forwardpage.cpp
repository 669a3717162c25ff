/*
 * Builds the page from its template through the base class.
 */
#include "ui/qt/forwardpage.h"

#include "resources/resourceids.h"

CForwardPage::CForwardPage(Language language, QWidget* pParent)
    : CPropertyPage(IDD_FORWARD_PAGE, language, pParent) {}
