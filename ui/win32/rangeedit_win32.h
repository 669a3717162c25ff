#pragma once
// A number field of a page on Win32: an EDIT control subclassed so that every change of its text,
// typed, pasted, stepped by the arrows or set by the program, passes the field's check
// (ui/rangecheck.h) before the control paints it. Typed characters other than digits are
// refused; a paste may bring anything and is checked like any other text. The check runs right after
// the control has changed its text; setting the text from the check changes it again and runs the
// check nested, as on every other change.

#include <cstdint>
#include <string>

#include "resources/winapi_win32.h"
#include "ui/rangecheck.h"

class CRangeEdit : private CRangeField {
public:
    CRangeEdit() = default;
    CRangeEdit(const CRangeEdit&) = delete;
    CRangeEdit& operator=(const CRangeEdit&) = delete;
    ~CRangeEdit();

    // Takes over the dialog's edit control nID; its present text counts as seen, unchecked.
    void SubclassDlgItem(unsigned nID, HWND hParent);
    HWND GetSafeHwnd() const { return m_hWnd; }

    // The range, minimum not above maximum; the last accepted value becomes the minimum. The text is
    // neither touched nor checked.
    void SetRange(int64_t nMin, int64_t nMax) { m_check.SetRange(nMin, nMax); }
    int64_t Min() const { return m_check.Min(); }
    int64_t Max() const { return m_check.Max(); }
    int64_t Last() const { return m_check.Last(); }

    std::string GetText() const { return GetFieldText(); }
    void SetText(const std::string& str) { SetFieldText(str); }

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, UINT_PTR nId,
                                         DWORD_PTR dwRefData);
    void CheckIfChanged();
    void Detach();

    std::string GetFieldText() const override;
    void SetFieldText(const std::string& str) override;
    void SetFieldCaret(int nPos) override;

    HWND m_hWnd = nullptr;
    CRangeCheck m_check;
    std::string m_strSeen;  // the text the check last saw
};
