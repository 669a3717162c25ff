/*
 * Runs an xterm in the background and learns about it through two files: the shell inside writes
 * its window id to one and copies the typed bytes to the other. The constructor polls for the id,
 * Focus points the keyboard at that window, Received polls the typed bytes, and the destructor
 * ends the process.
 */
#include "tests/xtarget.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "tests/testsupport.h"

using namespace std::literals;
namespace fs = std::filesystem;

CTargetWindow::CTargetWindow(const fs::path& dir) : m_out(dir / "typed"), m_idFile(dir / "window") {
    fs::create_directories(dir);
    const std::string strCommand =
        "LC_ALL=C.UTF-8 xterm -u8 -geometry 80x10+0+0 -e sh -c 'echo $WINDOWID > " + m_idFile.string() +
        "; stty raw -echo; exec cat > " + m_out.string() + "' >/dev/null 2>&1 & echo $!";
    FILE* pPipe = ::popen(strCommand.c_str(), "r");
    if (pPipe) {
        if (std::fscanf(pPipe, "%d", &m_pid) != 1)
            m_pid = -1;
        ::pclose(pPipe);
    }
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline && m_window == 0;) {
        std::this_thread::sleep_for(20ms);
        // Text without a leading number parses to 0, which keeps the loop waiting and, after ten
        // seconds, leaves Ready() false.
        m_window = static_cast<uint32_t>(std::strtoul(ReadFile(m_idFile).c_str(), nullptr, 10));
    }
    std::this_thread::sleep_for(300ms);  // the shell has set the terminal raw
}

CTargetWindow::~CTargetWindow() {
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

void CTargetWindow::Focus(xcb_connection_t* pConn) const {
    xcb_set_input_focus(pConn, XCB_INPUT_FOCUS_POINTER_ROOT, m_window, XCB_CURRENT_TIME);
    // Waiting for a reply flushes the request above and proves the server has handled it before
    // any key follows.
    std::free(xcb_get_input_focus_reply(pConn, xcb_get_input_focus(pConn), nullptr));
}

std::string CTargetWindow::Received(size_t nBytes) const {
    for (auto deadline = std::chrono::steady_clock::now() + 10s;
         std::chrono::steady_clock::now() < deadline;) {
        if (ReadFile(m_out).size() >= nBytes)
            break;
        std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(100ms);  // anything beyond what was expected shows up too
    return ReadFile(m_out);
}
