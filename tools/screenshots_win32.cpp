// skarn-win32-screenshots: opens the settings sheet of the Windows build and saves each of its four
// pages as a 24-bit BMP file, as the screen shows it. Run under Wine by tools/winscreenshots-sheet, which
// makes the Wine prefix and the X server and turns the files into PNGs.
//
//   skarn_win32_screenshots.exe OUTPUT-FOLDER en|de
//
// The settings shown are written into this prefix's registry first, so that every page has something
// to show.

#include "resources/winapi_win32.h"

#include <commctrl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "settings/regskarn.h"
#include "ui/win32/optionensheet_win32.h"

namespace {

void StoreShownSettings() {
    CRegSkarn reg;
    reg.SetPort(3);
    reg.SetBaudRate(9600);
    reg.SetToFile(1);
    reg.SetToWindow(1);
    reg.SetToThis(1);
    reg.SetToFilename("C:\\Skarn\\scans.txt");
    reg.SetFileOverwrite(0);
    reg.SetForwardChar(13);
    reg.SetTermChar("\r\n");
    reg.SetMinChar(4);
    reg.SetMaxChar(32);
    reg.SetRedundanz(2);
    reg.SetDoppel(20);
}

// The window as the screen shows it, bottom-up rows of BGR, into a BMP file.
bool SaveWindow(HWND hWnd, const std::wstring& strFile) {
    RECT rect{};
    ::GetWindowRect(hWnd, &rect);
    const int cx = rect.right - rect.left, cy = rect.bottom - rect.top;
    const HDC hScreen = ::GetDC(nullptr);
    const HDC hMemory = ::CreateCompatibleDC(hScreen);
    const HBITMAP hBitmap = ::CreateCompatibleBitmap(hScreen, cx, cy);
    const HGDIOBJ hOld = ::SelectObject(hMemory, hBitmap);
    ::BitBlt(hMemory, 0, 0, cx, cy, hScreen, rect.left, rect.top, SRCCOPY);
    ::SelectObject(hMemory, hOld);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = cx;
    info.biHeight = cy;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const int nStride = (cx * 3 + 3) & ~3;
    std::vector<char> pixels(static_cast<size_t>(nStride) * static_cast<size_t>(cy));
    const int nRows = ::GetDIBits(hMemory, hBitmap, 0, static_cast<UINT>(cy), pixels.data(),
                                  reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    ::DeleteObject(hBitmap);
    ::DeleteDC(hMemory);
    ::ReleaseDC(nullptr, hScreen);
    if (nRows != cy)
        return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    std::ofstream out(std::filesystem::path(strFile), std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof file);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3)
        return 2;
    const std::wstring strFolder = argv[1], strSuffix = argv[2];
    const Language language = strSuffix == L"de" ? Language::German : Language::English;
    StoreShownSettings();
    COptionenSheet sheet(nullptr, language);
    const wchar_t* names[] = {L"received-data", L"port", L"save", L"read"};
    int nSaved = 0;
    std::thread shooter([&] {
        HWND hSheet = nullptr;
        for (int i = 0; i < 500 && !(hSheet = sheet.GetSafeHwnd()); ++i)
            ::Sleep(20);
        if (!hSheet)
            return;
        ::SetWindowPos(hSheet, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        for (int nTab = 0; nTab < 4; ++nTab) {
            ::SendMessageW(hSheet, PSM_SETCURSEL, static_cast<WPARAM>(nTab), 0);
            ::RedrawWindow(hSheet, nullptr, nullptr,
                           RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
            ::Sleep(500);  // the X server shows what was drawn
            const std::wstring strFile =
                strFolder + L"\\settings-" + names[nTab] + L"-windows-" + strSuffix + L".bmp";
            if (SaveWindow(hSheet, strFile))
                ++nSaved;
            else
                std::fwprintf(stderr, L"could not save %ls\n", strFile.c_str());
        }
        ::PostMessageW(hSheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    });
    sheet.DoModal();
    shooter.join();
    return nSaved == 4 ? 0 : 1;
}
