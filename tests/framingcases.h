#pragma once
// How received characters are cut into records: the cases that the engine tests of both platforms
// send through a real port and the reception thread.

#include <string>
#include <vector>

struct FramingCase {
    const char* pszName;
    std::string strTermChar;
    std::vector<std::string> reads;                 // each sent as one read of the engine
    std::vector<std::vector<std::string>> records;  // handled after each read
};

inline std::vector<FramingCase> FramingCases() {
    using namespace std::string_literals;
    return {
        {"one record", "\r", {"12345\r"}, {{"12345"}}},
        {"split over two reads", "\r", {"123", "45\r"}, {{}, {"12345"}}},
        {"A CR B CR C", "\r", {"A\rB\rC"}, {{"A", "B"}}},
        {"CR LF device, CR terminator", "\r", {"A\r\nB\r\n"}, {{"A", "\nB"}}},
        {"CR LF terminator", "\r\n", {"A\rB\r\nC\r\n"}, {{"A\rB", "C"}}},
        {"LF terminator", "\n", {"x\ny\n"}, {{"x", "y"}}},
        {"an empty record is skipped, the rest of its read framed at once",
         "\r",
         {"A\r\rB\r", "C\r"},
         {{"A", "B"}, {"C"}}},
        {"a NUL byte is dropped alone", "\r", {"AB\0CD\rEF\r\0"s, "\0G\0\0H\r"s}, {{"ABCD", "EF"}, {"GH"}}},
        {"more than 1000 bytes waiting", "\r", {std::string(2500, 'x') + "\r"}, {{std::string(2500, 'x')}}},
        {"an empty terminator frames nothing", "", {"A\rB\r", "C\r"}, {{}, {}}},
    };
}
