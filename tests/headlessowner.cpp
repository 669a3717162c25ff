// The main window's services without a window, for the engine tests of both platforms.

#include "resources/resourcedata.h"
#include "tests/testsupport.h"

// The language is fixed, so the texts a test compares do not vary with the user's locale; the ::
// reaches the free function that this member hides.
std::string CHeadlessOwner::LoadString(unsigned nID) {
    return ::LoadString(nID, Language::English);
}

void CHeadlessOwner::MessageBox(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    {
        // Released before the callback runs, so that the callback can call Boxes(), which takes
        // the same mutex, and find this box in it.
        std::lock_guard lock(m_mutex);
        m_boxes.push_back({strText, strCaption, icon});
    }
    if (m_fnOnBox)
        m_fnOnBox();
}

void CHeadlessOwner::Notice(const std::string& strText, const std::string& strCaption, BoxIcon icon) {
    std::lock_guard lock(m_mutex);
    // Notices share the list with message boxes, marked by the final true, and do not run
    // m_fnOnBox.
    m_boxes.push_back({strText, strCaption, icon, true});
}

void CHeadlessOwner::ReaderStateChanged(bool bLost) {
    std::lock_guard lock(m_mutex);
    m_readerStates.push_back(bLost);
}

std::vector<bool> CHeadlessOwner::ReaderStates() {
    // The copy is made before the lock is released.
    std::lock_guard lock(m_mutex);
    return m_readerStates;
}

void CHeadlessOwner::AppendRecordLine(const std::string& strRecord) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back(strRecord);
}

bool CHeadlessOwner::ConnectedMenu() const {
    return m_menu.at(ID_ACTION_DISCONNECT) && !m_menu.at(ID_ACTION_CONNECT) && !m_menu.at(ID_SETTINGS);
}

// Not the negation of ConnectedMenu(): with all three items true, both return false.
bool CHeadlessOwner::DisconnectedMenu() const {
    return !m_menu.at(ID_ACTION_DISCONNECT) && m_menu.at(ID_ACTION_CONNECT) && m_menu.at(ID_SETTINGS);
}

std::vector<CHeadlessOwner::Box> CHeadlessOwner::Boxes() {
    std::lock_guard lock(m_mutex);
    return m_boxes;
}

std::vector<std::string> CHeadlessOwner::Lines() {
    std::lock_guard lock(m_mutex);
    return m_lines;
}
