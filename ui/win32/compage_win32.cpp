#include "ui/win32/compage_win32.h"

#include "resources/resourceids.h"

CComPage::CComPage(Language language) : CPropertyPage(IDD_COM_PAGE, language) {}
