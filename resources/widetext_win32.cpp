/*
 * Converts text between UTF-8 and UTF-16 in two Win32 calls each way: the first measures with a
 * null output buffer, the second fills a string of that size. Lengths are passed explicitly, so
 * the counts include no terminator. Window and system error texts are fetched as UTF-16, and the
 * error text leaves through NarrowToUtf8.
 */
#include "resources/widetext_win32.h"

#include <algorithm>

#include "resources/winapi_win32.h"

namespace {

std::wstring WidenCodePage(std::string_view str, unsigned int nCodePage) {
    const int nSize = static_cast<int>(str.size());
    const int nWide = ::MultiByteToWideChar(nCodePage, 0, str.data(), nSize, nullptr, 0);
    std::wstring strOut(static_cast<size_t>(std::max(nWide, 0)), L'\0');
    ::MultiByteToWideChar(nCodePage, 0, str.data(), nSize, strOut.data(), nWide);
    return strOut;
}

}  // namespace

std::wstring WidenUtf8(std::string_view str) {
    // An empty text must return here: the measuring call gives 0 for size 0, which the check below
    // would take for invalid UTF-8.
    if (str.empty())
        return {};
    const int nSize = static_cast<int>(str.size());
    const int nWide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, str.data(), nSize, nullptr, 0);
    if (nWide <= 0)  // not UTF-8: the bytes are taken as the reader's code page 1252
        return WidenCodePage(str, 1252);
    std::wstring strOut(static_cast<size_t>(nWide), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, str.data(), nSize, strOut.data(), nWide);
    return strOut;
}

std::wstring WindowText(HWND hWnd) {
    // One character more than the length, because GetWindowTextW also writes a terminator; the
    // resize then cuts to the count really copied.
    std::wstring str(static_cast<size_t>(::GetWindowTextLengthW(hWnd)) + 1, L'\0');
    str.resize(
        static_cast<size_t>(std::max(::GetWindowTextW(hWnd, str.data(), static_cast<int>(str.size())), 0)));
    return str;
}

std::string SystemErrorText(unsigned long dwError) {
    wchar_t* pszText = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in pszText, hence
    // the cast and the LocalFree.
    const DWORD nLength = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        dwError, 0, reinterpret_cast<wchar_t*>(&pszText), 0, nullptr);
    std::wstring strText = nLength ? std::wstring(pszText, nLength) : L"error " + std::to_wstring(dwError);
    ::LocalFree(pszText);
    while (!strText.empty() && (strText.back() == L'\n' || strText.back() == L'\r' || strText.back() == L' '))
        strText.pop_back();
    return NarrowToUtf8(strText);
}

std::string NarrowToUtf8(std::wstring_view str) {
    if (str.empty())
        return {};
    const int nSize = static_cast<int>(str.size());
    const int nBytes = ::WideCharToMultiByte(CP_UTF8, 0, str.data(), nSize, nullptr, 0, nullptr, nullptr);
    std::string strOut(static_cast<size_t>(std::max(nBytes, 0)), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, str.data(), nSize, strOut.data(), nBytes, nullptr, nullptr);
    return strOut;
}
