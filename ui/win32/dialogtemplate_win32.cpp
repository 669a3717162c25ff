#include "ui/win32/dialogtemplate_win32.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "resources/widetext_win32.h"

namespace {

// The atoms of the predefined control classes in a template.
constexpr uint16_t kButtonAtom = 0x80;
constexpr uint16_t kEditAtom = 0x81;
constexpr uint16_t kStaticAtom = 0x82;
constexpr uint16_t kComboBoxAtom = 0x85;

uint16_t ClassAtom(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::Field:
        case ControlKind::NumberField:
            return kEditAtom;
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::Check:
        case ControlKind::Radio:
        case ControlKind::Group:
            return kButtonAtom;
        case ControlKind::Combo:
            return kComboBoxAtom;
        case ControlKind::Spin:
            return 0;  // by name
        default:
            return kStaticAtom;
    }
}

// The window styles a control of the data is made with.
DWORD ControlStyle(const ControlData& control, Language language, bool bStartsGroup) {
    const bool bRight = control.nStyle & kStyleRight;
    DWORD dwStyle = WS_CHILD;
    switch (control.kind) {
        case ControlKind::Edit:
            dwStyle |= ES_MULTILINE | ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | WS_HSCROLL |
                       WS_VSCROLL | WS_BORDER | WS_TABSTOP;
            break;
        case ControlKind::Frame:
            dwStyle |= SS_BLACKFRAME | SS_SUNKEN;
            break;
        case ControlKind::Icon:
            dwStyle |= SS_ICON;
            break;
        case ControlKind::Text:
        case ControlKind::Link: {
            dwStyle |= bRight ? SS_RIGHT : SS_LEFT;
            // A label with a mnemonic shows it; every other text is shown as it stands.
            if (!std::strchr(control.text.Get(language), '&'))
                dwStyle |= SS_NOPREFIX;
            break;
        }
        case ControlKind::DefaultButton:
            dwStyle |= BS_DEFPUSHBUTTON | WS_TABSTOP;
            break;
        case ControlKind::Button:
            dwStyle |= BS_PUSHBUTTON | WS_TABSTOP;
            break;
        case ControlKind::Check:
            dwStyle |= BS_AUTOCHECKBOX | WS_TABSTOP;
            break;
        case ControlKind::Radio:
            dwStyle |= BS_AUTORADIOBUTTON;  // no Tab stop: the arrow keys move within the group
            break;
        case ControlKind::Group:
            dwStyle |= BS_GROUPBOX;
            break;
        case ControlKind::Combo:
            dwStyle |= CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP;
            break;
        case ControlKind::Field:
            dwStyle |= ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | (bRight ? ES_RIGHT : ES_LEFT);
            break;
        case ControlKind::NumberField:
            dwStyle |= ES_NUMBER | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | (bRight ? ES_RIGHT : ES_LEFT);
            break;
        case ControlKind::Spin:
            dwStyle |= UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
            break;
        case ControlKind::HLine:
            dwStyle |= SS_ETCHEDHORZ;
            break;
    }
    if (!(control.nStyle & kStyleHidden))
        dwStyle |= WS_VISIBLE;
    if (control.nStyle & kStyleDisabled)
        dwStyle |= WS_DISABLED;
    if (bStartsGroup)
        dwStyle |= WS_GROUP;
    return dwStyle;
}

}  // namespace

CDialogTemplate::CDialogTemplate(const DialogData& data, Language language, DWORD dwStyle, DWORD dwExStyle) {
    Put16(1);       // version
    Put16(0xFFFF);  // an extended template
    Put32(0);       // help id
    Put32(dwExStyle);
    Put32(dwStyle | DS_SETFONT);
    m_nCountAt = m_buffer.size();
    Put16(0);  // the count of controls, counted as they are added
    Put16(0);  // x
    Put16(0);  // y
    Put16(static_cast<uint16_t>(data.cx));
    Put16(static_cast<uint16_t>(data.cy));
    Put16(0);  // no menu: the window sets its own
    Put16(0);  // the dialog class
    PutText(WidenUtf8(data.caption.Get(language)));
    Put16(8);  // points
    Put16(FW_NORMAL);
    m_buffer.push_back(0);  // not italic
    m_buffer.push_back(DEFAULT_CHARSET);
    PutText(L"MS Sans Serif");

    // Every run of radio buttons is a group of its own, and every other control starts one, so that
    // the arrow keys move only between the radio buttons that belong together.
    ControlKind previous = ControlKind::Frame;
    bool bFirst = true;
    for (const ControlData& control : data.controls) {
        const bool bStartsGroup =
            bFirst || control.kind != ControlKind::Radio || previous != ControlKind::Radio;
        AddControl(control, language, bStartsGroup);
        previous = control.kind;
        bFirst = false;
    }
}

void CDialogTemplate::AddControl(const ControlData& control, Language language, bool bStartsGroup) {
    const bool bGerman = language == Language::German;
    const int x = bGerman && control.xGerman >= 0 ? control.xGerman : control.x;
    const int cx = bGerman && control.cxGerman > 0 ? control.cxGerman : control.cx;

    AlignTo4();  // every control starts on a 4-byte boundary
    Put32(0);    // help id
    Put32(0);    // extended style
    Put32(ControlStyle(control, language, bStartsGroup));
    Put16(static_cast<uint16_t>(x));
    Put16(static_cast<uint16_t>(control.y));
    Put16(static_cast<uint16_t>(cx));
    Put16(static_cast<uint16_t>(control.cy));
    Put32(control.nID ? control.nID : static_cast<uint32_t>(-1));
    if (const uint16_t nAtom = ClassAtom(control.kind)) {
        Put16(0xFFFF);
        Put16(nAtom);
    } else {
        PutText(UPDOWN_CLASSW);  // the only control without an atom
    }
    // A combo box gets its entries once it exists; the text of the template would be its edit field's.
    const bool bHasText = control.kind != ControlKind::Combo && control.kind != ControlKind::Icon;
    PutText(bHasText ? WidenUtf8(control.text.Get(language)) : std::wstring());
    Put16(0);  // no creation data

    uint16_t nCount;
    std::memcpy(&nCount, &m_buffer[m_nCountAt], sizeof nCount);
    ++nCount;
    std::memcpy(&m_buffer[m_nCountAt], &nCount, sizeof nCount);
}

void CDialogTemplate::Put16(uint16_t n) {
    const auto* p = reinterpret_cast<const BYTE*>(&n);
    m_buffer.insert(m_buffer.end(), p, p + sizeof n);
}

void CDialogTemplate::Put32(uint32_t n) {
    const auto* p = reinterpret_cast<const BYTE*>(&n);
    m_buffer.insert(m_buffer.end(), p, p + sizeof n);
}

void CDialogTemplate::PutText(std::wstring_view text) {
    for (wchar_t c : text)
        Put16(static_cast<uint16_t>(c));
    Put16(0);
}

void CDialogTemplate::AlignTo4() {
    while (m_buffer.size() % 4)
        m_buffer.push_back(0);
}

void FillComboBoxes(HWND hDlg, const DialogData& data, Language language) {
    for (const ControlData& control : data.controls) {
        if (control.kind != ControlKind::Combo)
            continue;
        const HWND hCombo = GetDlgItem(hDlg, static_cast<int>(control.nID));
        if (!hCombo)
            continue;
        SendMessageW(hCombo, CB_RESETCONTENT, 0, 0);
        std::string_view entries = control.text.Get(language);
        while (!entries.empty()) {
            const size_t nBar = entries.find('|');
            const std::wstring entry = WidenUtf8(entries.substr(0, nBar));
            SendMessageW(hCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
            entries = nBar == std::string_view::npos ? std::string_view() : entries.substr(nBar + 1);
        }
    }
}

namespace {

// The text a control shows: with a mnemonic, "&" marks the next letter and "&&" stands for "&".
std::wstring ShownText(const std::wstring& strText, bool bPrefix) {
    if (!bPrefix)
        return strText;
    std::wstring strShown;
    for (size_t i = 0; i < strText.size(); ++i) {
        if (strText[i] == L'&' && i + 1 < strText.size())
            ++i;
        strShown += strText[i];
    }
    return strShown;
}

bool IsCheckOrRadio(LONG_PTR nStyle) {
    switch (nStyle & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE:
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            return true;
        default:
            return false;
    }
}

bool IsTextStatic(LONG_PTR nStyle) {
    switch (nStyle & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_LEFTNOWORDWRAP:
        case SS_SIMPLE:
            return true;
        default:
            return false;
    }
}

// The size a control needs for its text in its font: the text alone, or for a check box or radio
// button the text after the box and the gap beside it. An empty size for a control without text.
SIZE NeededSize(HWND hControl, bool bButton, LONG_PTR nStyle) {
    const std::wstring strText = WindowText(hControl);
    if (strText.empty())
        return {};
    const bool bPrefix = bButton || !(nStyle & SS_NOPREFIX);
    const std::wstring strShown = ShownText(strText, bPrefix);
    const HDC hdc = ::GetDC(hControl);
    auto hFont = reinterpret_cast<HFONT>(::SendMessageW(hControl, WM_GETFONT, 0, 0));
    const HGDIOBJ hOld = ::SelectObject(hdc, hFont ? hFont : ::GetStockObject(SYSTEM_FONT));
    SIZE size{};
    ::GetTextExtentPoint32W(hdc, strShown.c_str(), static_cast<int>(strShown.size()), &size);
    if (bButton) {
        // The box is 13 pixels at 96 dots per inch; the gap after it, and the focus frame around
        // the text, are given an average character's width.
        TEXTMETRICW metrics{};
        ::GetTextMetricsW(hdc, &metrics);
        const int nDpi = ::GetDeviceCaps(hdc, LOGPIXELSX);
        size.cx += ::MulDiv(13, nDpi, 96) + metrics.tmAveCharWidth + 2;
    }
    ::SelectObject(hdc, hOld);
    ::ReleaseDC(hControl, hdc);
    return size;
}

}  // namespace

void FitTextsToFont(HWND hDlg) {
    for (HWND hChild = ::GetWindow(hDlg, GW_CHILD); hChild; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        wchar_t szClass[16] = L"";
        ::GetClassNameW(hChild, szClass, 16);
        const LONG_PTR nStyle = ::GetWindowLongPtrW(hChild, GWL_STYLE);
        const bool bButton = ::lstrcmpiW(szClass, L"Button") == 0 && IsCheckOrRadio(nStyle);
        const bool bStatic = ::lstrcmpiW(szClass, L"Static") == 0 && IsTextStatic(nStyle);
        if (!bButton && !bStatic)
            continue;
        const SIZE needed = NeededSize(hChild, bButton, nStyle);
        RECT rect{};
        ::GetWindowRect(hChild, &rect);
        ::MapWindowPoints(HWND_DESKTOP, hDlg, reinterpret_cast<POINT*>(&rect), 2);
        const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
        if (needed.cx <= cx && needed.cy <= cy)
            continue;
        const int cxNew = std::max<int>(cx, needed.cx), cyNew = std::max<int>(cy, needed.cy);
        const bool bRight = bStatic && (nStyle & SS_TYPEMASK) == SS_RIGHT;
        ::SetWindowPos(hChild, nullptr, bRight ? rect.right - cxNew : rect.left, rect.top, cxNew, cyNew,
                       SWP_NOZORDER | SWP_NOACTIVATE);
    }
}
