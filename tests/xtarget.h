#pragma once
// A target window for typed keys: an xterm whose shell copies every byte it receives, raw, into a
// file, on the X server that DISPLAY names. What arrived is read back from the file, so a test sees
// what a user's program would have received.

#include <xcb/xcb.h>

#include <cstdint>
#include <filesystem>
#include <string>

class CTargetWindow {
public:
    // Starts the xterm with its files in dir; Ready() tells whether its window came up.
    explicit CTargetWindow(const std::filesystem::path& dir);
    ~CTargetWindow();
    CTargetWindow(const CTargetWindow&) = delete;
    CTargetWindow& operator=(const CTargetWindow&) = delete;

    bool Ready() const { return m_window != 0; }
    uint32_t Window() const { return m_window; }
    const std::filesystem::path& OutputFile() const { return m_out; }

    // Gives the window the keyboard focus (without a window manager nobody else does).
    void Focus(xcb_connection_t* pConn) const;
    // What the window received so far, once it holds at least nBytes (or after a time-out).
    std::string Received(size_t nBytes) const;

private:
    std::filesystem::path m_out, m_idFile;
    int m_pid = -1;
    uint32_t m_window = 0;
};
