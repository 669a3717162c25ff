#pragma once
// A dialog template in memory (DLGTEMPLATEEX) made from a dialog's resource data in one language, so
// that the Win32 windows stand where the Qt ones do: the data's positions and sizes in dialog units,
// its caption, the dialog font "MS Sans Serif" 8 pt, its controls in the data's order (the Tab key's).

#include "resources/winapi_win32.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "resources/resourcedata.h"

class CDialogTemplate {
public:
    // dwStyle and dwExStyle: the dialog's own window styles; DS_SETFONT is added.
    CDialogTemplate(const DialogData& data, Language language, DWORD dwStyle, DWORD dwExStyle = 0);

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_buffer.data()); }

private:
    void Put16(uint16_t n);
    void Put32(uint32_t n);
    void PutText(std::wstring_view text);
    void AlignTo4();
    void AddControl(const ControlData& control, Language language, bool bStartsGroup);

    std::vector<BYTE> m_buffer;
    size_t m_nCountAt = 0;  // where the count of controls is kept
};

// Puts each combo box's entries (the data's '|'-separated text) into the dialog's combo boxes. For
// WM_INITDIALOG.
void FillComboBoxes(HWND hDlg, const DialogData& data, Language language);

// The template's widths were made for another font: each text control of the dialog (a static text, a
// check box, a radio button) that is narrower than its text in its own font takes the width it needs,
// keeping its place and height (a right-aligned text keeps its right edge). Nothing else moves. For
// WM_INITDIALOG, once the controls have their fonts.
void FitTextsToFont(HWND hDlg);
