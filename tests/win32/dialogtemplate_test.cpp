// The dialog templates made from the resource data: every dialog of the program, in both languages,
// made into a real dialog, with its controls where the data puts them, of the right classes, in the
// data's order (the Tab key's), grouped and filled as the windows rely on.

#include "ui/win32/dialogtemplate_win32.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "resources/widetext_win32.h"

namespace {

INT_PTR CALLBACK PlainDialogProc(HWND, UINT nMessage, WPARAM, LPARAM) {
    return nMessage == WM_INITDIALOG;
}

struct Case {
    unsigned nDialog;
    Language language;
};

class DialogTemplateTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
        ASSERT_TRUE(::InitCommonControlsEx(&controls));
    }
    void TearDown() override {
        if (m_hDlg)
            ::DestroyWindow(m_hDlg);
    }

    HWND Make(const DialogData& data, Language language) {
        const CDialogTemplate dlgTemplate(data, language, WS_POPUP | WS_CAPTION | WS_SYSMENU);
        m_hDlg = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), dlgTemplate.Get(), nullptr,
                                              PlainDialogProc, 0);
        return m_hDlg;
    }

    HWND m_hDlg = nullptr;
};

// The window class each kind of control must have, as Windows names it.
const wchar_t* ExpectedClass(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::Field:
        case ControlKind::NumberField:
            return L"Edit";
        case ControlKind::DefaultButton:
        case ControlKind::Button:
        case ControlKind::Check:
        case ControlKind::Radio:
        case ControlKind::Group:
            return L"Button";
        case ControlKind::Combo:
            return L"ComboBox";
        case ControlKind::Spin:
            return L"msctls_updown32";
        case ControlKind::Frame:
        case ControlKind::Icon:
        case ControlKind::Text:
        case ControlKind::Link:
        case ControlKind::HLine:
            return L"Static";
    }
    return L"";
}

std::wstring ClassOf(HWND hWnd) {
    wchar_t szClass[64] = L"";
    ::GetClassNameW(hWnd, szClass, 64);
    return szClass;
}

std::string TextOf(HWND hWnd) {
    wchar_t szText[256] = L"";
    ::GetWindowTextW(hWnd, szText, 256);
    return NarrowToUtf8(szText);
}

TEST_P(DialogTemplateTest, ControlsStandWhereTheDataPutsThem) {
    const auto [nDialog, language] = GetParam();
    const DialogData& data = GetDialogData(nDialog);
    const HWND hDlg = Make(data, language);
    ASSERT_NE(hDlg, nullptr) << ::GetLastError();
    FillComboBoxes(hDlg, data, language);
    EXPECT_EQ(TextOf(hDlg), data.caption.Get(language));

    RECT client;
    ::GetClientRect(hDlg, &client);
    RECT size = {0, 0, data.cx, data.cy};
    ::MapDialogRect(hDlg, &size);
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);

    // The dialog's children in creation order, which is the data's order and the Tab key's.
    std::vector<HWND> children;
    for (HWND h = ::GetWindow(hDlg, GW_CHILD); h; h = ::GetWindow(h, GW_HWNDNEXT))
        children.push_back(h);
    ASSERT_EQ(children.size(), data.controls.size());

    const bool bGerman = language == Language::German;
    for (size_t i = 0; i < children.size(); ++i) {
        const ControlData& control = data.controls[i];
        const HWND hControl = children[i];
        SCOPED_TRACE("control " + std::to_string(i) + " id " + std::to_string(control.nID));
        if (control.nID) {
            EXPECT_EQ(static_cast<unsigned>(::GetDlgCtrlID(hControl)), control.nID);
        }
        EXPECT_EQ(_wcsicmp(ClassOf(hControl).c_str(), ExpectedClass(control.kind)), 0)
            << NarrowToUtf8(ClassOf(hControl));

        const LONG nStyle = ::GetWindowLongW(hControl, GWL_STYLE);
        EXPECT_EQ((nStyle & WS_VISIBLE) != 0, !(control.nStyle & kStyleHidden));
        EXPECT_EQ((nStyle & WS_DISABLED) != 0, (control.nStyle & kStyleDisabled) != 0);

        if (control.kind == ControlKind::Spin) {
            // Arrows attach themselves to the field before them, at its right edge.
            EXPECT_EQ(reinterpret_cast<HWND>(::SendMessageW(hControl, UDM_GETBUDDY, 0, 0)), children[i - 1]);
            continue;
        }
        // Windows turns the position and the size into pixels each by itself, as the template has them.
        RECT expected = {bGerman && control.xGerman >= 0 ? control.xGerman : control.x, control.y,
                         bGerman && control.cxGerman > 0 ? control.cxGerman : control.cx, control.cy};
        ::MapDialogRect(hDlg, &expected);
        expected.right += expected.left;
        expected.bottom += expected.top;
        RECT actual;
        ::GetWindowRect(hControl, &actual);
        ::MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&actual), 2);
        const bool bAttachedField = i + 1 < children.size() && data.controls[i + 1].kind == ControlKind::Spin;
        EXPECT_EQ(actual.left, expected.left);
        EXPECT_EQ(actual.top, expected.top);
        // A field gives the arrows attached to it their room; a combo box is as high as its font needs;
        // an etched line takes its frame's pixels.
        if (!bAttachedField && control.kind != ControlKind::HLine) {
            EXPECT_EQ(actual.right, expected.right);
        }
        if (control.kind != ControlKind::Combo && control.kind != ControlKind::HLine) {
            EXPECT_EQ(actual.bottom, expected.bottom);
        }

        if (control.kind == ControlKind::Combo) {
            const std::string strEntries = control.text.Get(language);
            const auto nEntries = std::count(strEntries.begin(), strEntries.end(), '|') + 1;
            ASSERT_EQ(::SendMessageW(hControl, CB_GETCOUNT, 0, 0), nEntries);
            wchar_t szFirst[64] = L"";
            ::SendMessageW(hControl, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(szFirst));
            EXPECT_EQ(NarrowToUtf8(szFirst), strEntries.substr(0, strEntries.find('|')));
        } else if (control.kind != ControlKind::Icon && control.kind != ControlKind::Edit) {
            EXPECT_EQ(TextOf(hControl), control.text.Get(language));
        }
        // Only the first of a run of radio buttons starts a group, so the arrow keys stay in the run.
        const bool bRadioAfterRadio =
            control.kind == ControlKind::Radio && i > 0 && data.controls[i - 1].kind == ControlKind::Radio;
        EXPECT_EQ((nStyle & WS_GROUP) != 0, !bRadioAfterRadio);
        EXPECT_EQ((nStyle & WS_TABSTOP) != 0,
                  control.kind != ControlKind::Radio && control.kind != ControlKind::Text &&
                      control.kind != ControlKind::Link && control.kind != ControlKind::Icon &&
                      control.kind != ControlKind::Frame && control.kind != ControlKind::Group &&
                      control.kind != ControlKind::HLine);
    }
}

std::vector<Case> AllDialogs() {
    std::vector<Case> cases;
    for (unsigned nDialog :
         {IDD_SKARN_DIALOG, IDD_ABOUTBOX, IDD_COM_PAGE, IDD_ALLG_PAGE, IDD_FORWARD_PAGE, IDD_LESEN_PAGE})
        for (Language language : {Language::English, Language::German})
            cases.push_back({nDialog, language});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDialog, DialogTemplateTest, ::testing::ValuesIn(AllDialogs()),
                         [](const auto& info) {
                             return std::to_string(info.param.nDialog) +
                                    (info.param.language == Language::German ? "_German" : "_English");
                         });

}  // namespace
