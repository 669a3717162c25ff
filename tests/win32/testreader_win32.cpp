// The test reader on Windows: the test program's serial line, COM1.

#include "tests/testreader.h"

#include "tests/win32/serialline.h"

struct CTestReader::Line {
    CSerialLine& line = CSerialLine::Get();
};

CTestReader::CTestReader() : m_pLine(std::make_unique<Line>()) {}

CTestReader::~CTestReader() = default;

uint32_t CTestReader::Port() const {
    return 1;
}

bool CTestReader::Send(const std::string& str) {
    return m_pLine->line.Write(str);
}

bool CTestReader::Unplug() {
    return m_pLine->line.HangUp();
}
