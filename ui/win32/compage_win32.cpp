/*
 * Fills the port page's list as its dialog opens.
 */
#include "ui/win32/compage_win32.h"

#include <algorithm>

#include "platform/commportnames.h"
#include "resources/resourceids.h"

CComPage::CComPage(Language language) : CPropertyPage(IDD_COM_PAGE, language) {}

void CComPage::OnInitDialog() {
    // A negative count would turn huge as unsigned, so 0 is the floor.
    m_logic.SetPortEntries(ListCommPorts(static_cast<unsigned>(std::max(GetCount(IDC_PORT), 0))), m_language);
}
