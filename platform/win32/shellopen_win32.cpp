#include "resources/winapi_win32.h"

#include <objbase.h>
#include <shellapi.h>

#include "platform/shellopen.h"
#include "resources/widetext_win32.h"

bool OpenLink(const std::string& strUrl) {
    // Shell extensions that handle a link may need COM on the calling thread.
    const HRESULT hrCom = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const auto hResult =
        ::ShellExecuteW(nullptr, L"open", WidenUtf8(strUrl).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (SUCCEEDED(hrCom))
        ::CoUninitialize();
    return reinterpret_cast<INT_PTR>(hResult) > 32;  // greater than 32 is success
}
