// Keystrokes on each route: XTEST (the X display this runs under), the wlroots virtual keyboard
// (sway), KWin's fake input and the RemoteDesktop portal (mutter), each typing into a window that
// has the focus. For each: characters per second with no pause between keys (a record of 20
// characters and Return, every key taken by the server before the next), and the time to deliver
// a record of 20 characters as the program does, with its 10 ms after every key.
// Run under xvfb-run; needs the compositors of the typing tests.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/codepage.h"
#include "engine/receptionsettings.h"
#include "engine/recorddelivery.h"
#include "platform/keyboard.h"
#include "tests/testsupport.h"
#include "tests/wlsession.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 15;
const std::string kAscii = "0123456789ABCDEFGHIJ";
const std::string kHigh =
    "Gr\xfc\xdf"
    "e \x80 \xe9 \x8e \xbd \xd0 12";  // 20 characters of Windows-1252

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Milliseconds per record of 20 characters and Return, with no pause between keys.
double Unpaced(CKeyboard& keyboard, const std::string& strRecord) {
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        std::u32string strChars;
        for (char c : strRecord)
            strChars += Cp1252ToUnicode(static_cast<unsigned char>(c));
        const auto start = Clock::now();
        keyboard.BeginRecord(strChars);
        for (char32_t cp : strChars)
            keyboard.TypeCharacter(cp);
        keyboard.TypeKey(CKeyboard::kReturn);
        keyboard.EndRecord();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(times);
}

// Milliseconds to deliver a record as the program does, pauses included.
double Paced(CKeyboard& keyboard, const std::string& strRecord) {
    CReceptionSettings settings;
    settings.strForwardChar = "\r";
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        CRecordDelivery(settings, nullptr, &keyboard, nullptr).Deliver(strRecord);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(times);
}

void Measure(const char* pszRoute, CKeyboard* pKeyboard, bool bHigh) {
    if (!pKeyboard) {
        std::printf("%-28s not available here\n", pszRoute);
        return;
    }
    const double dAscii = Unpaced(*pKeyboard, kAscii);
    const double dHigh = bHigh ? Unpaced(*pKeyboard, kHigh) : 0;
    const double dPaced = Paced(*pKeyboard, kAscii);
    std::printf("%-28s %8.0f chars/s ASCII  %8.0f chars/s Windows-1252  %7.1f ms per paced record\n",
                pszRoute, 21 / dAscii * 1000, bHigh ? 21 / dHigh * 1000 : 0.0, dPaced);
}

void Route(const char* pszRoute, CWaylandSession::Kind kind, const char* pszLayout) {
    const std::string strSelf = std::filesystem::read_symlink("/proc/self/exe").string();
    CWaylandSession session(kind, pszLayout, {strSelf});
    if (!session.Ready()) {
        std::printf("%-28s compositor did not start\n", pszRoute);
        return;
    }
    CWaylandTarget target(session, "target");
    target.WaitFor("ready");
    if (kind == CWaylandSession::kMutter)
        session.Spawn({"/usr/bin/python3", SKARN_TEST_SCRIPTS "/consent.py", "share", "60"},
                      session.Dir() / "consent.log", session.Dir() / "consent.log");
    const auto start = Clock::now();
    auto pKeyboard = CKeyboard::Open();
    const double dOpen = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    target.WaitForFocus();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Measure(pszRoute, pKeyboard.get(), true);
    std::printf("%-28s opened in %.0f ms%s\n", "", dOpen,
                kind == CWaylandSession::kMutter ? " (the consent dialog answered by a script)" : "");
}

}  // namespace

int main() {
    std::printf("Typing a record of 20 characters and Return; median of %d rounds\n", kRounds);
    {
        const char* pszWayland = std::getenv("WAYLAND_DISPLAY");
        const std::string strWayland = pszWayland ? pszWayland : "";
        ::unsetenv("WAYLAND_DISPLAY");
        auto pKeyboard = CKeyboard::Open();
        Measure("XTEST (Xvfb)", pKeyboard.get(), true);
        if (pszWayland)
            ::setenv("WAYLAND_DISPLAY", strWayland.c_str(), 1);
    }
    Route("virtual keyboard (sway)", CWaylandSession::kSway, "us");
    Route("fake input (KWin)", CWaylandSession::kKWin, "skarntest");
    Route("RemoteDesktop portal (mutter)", CWaylandSession::kMutter, "skarntest");
    return 0;
}
