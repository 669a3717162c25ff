/*
 * Builds the page from its template through the base class.
 */
#include "ui/qt/allgpage.h"

#include "resources/resourceids.h"

CAllgPage::CAllgPage(Language language, QWidget* pParent) : CPropertyPage(IDD_ALLG_PAGE, language, pParent) {}
