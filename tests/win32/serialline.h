#pragma once
// The test's serial line: a pseudo-terminal pair that tools/winetest sets up and Wine maps to COM1
// (also COM9 and COM10), the port under test, and COM2, its other end, through which the test plays
// the reader. One line serves a whole test program. Closing COM2 ends the pair, and COM1 hangs up
// as an unplugged adapter does; a new pair follows.

#include <string>

class CSerialLine {
public:
    // The program's line, with COM2 open: waits for the pair when it is being replaced.
    static CSerialLine& Get();
    // Hangs up, so that the next program does not find this pair on its way out.
    ~CSerialLine();

    // Sends bytes as the reader does.
    bool Write(const std::string& str);
    // Takes the reader away: the line hangs up. Returns once COM1 is gone; the next Get() waits
    // for the new pair.
    bool HangUp();

private:
    CSerialLine() = default;
    bool Open();

    void* m_hPeer = nullptr;  // COM2
};

// Whether COMn can be opened now.
bool CanOpenPort(const wchar_t* pszName);
