#pragma once
// A reader on a line of the test's own, for the tests that both platforms run: on Linux a pseudo-terminal
// behind a by-id style link, assigned a COM number; on Windows the serial line that tools/winetest maps
// to COM1. Make it after the CScopedHive whose Ports key it writes.

#include <cstdint>
#include <memory>
#include <string>

class CTestReader {
public:
    CTestReader();
    ~CTestReader();
    // The Port setting that reaches the reader.
    uint32_t Port() const;
    // Sends bytes as the reader does.
    bool Send(const std::string& str);
    // Takes the reader away under the program that holds its port.
    bool Unplug();

private:
    struct Line;
    std::unique_ptr<Line> m_pLine;
};
