// The test reader on Linux: a pseudo-terminal behind a link, as COM3.

#include "tests/testreader.h"

#include "settings/registry.h"
#include "tests/testsupport.h"

struct CTestReader::Line {
    struct Folder {
        std::filesystem::path path = MakeTempDir();
        ~Folder() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
    } folder;
    // Declared after folder because its link path is built from it. On destruction the reader goes
    // first, then the folder with what is left in it.
    CPluggedReader reader{folder.path / "serial/by-id/usb-Test_Reader_R1-if00-port0"};
};

CTestReader::CTestReader() : m_pLine(std::make_unique<Line>()) {
    CRegistry(kSkarnPortsKey).WriteString("COM3", m_pLine->reader.Link().string());
}

// Defined here, where Line is complete, because unique_ptr has to delete it.
CTestReader::~CTestReader() = default;

// Must match the COM3 entry the constructor writes.
uint32_t CTestReader::Port() const {
    return 3;
}

bool CTestReader::Send(const std::string& str) {
    return m_pLine->reader.SendAndWaitUntilRead(str);
}

bool CTestReader::Unplug() {
    m_pLine->reader.Unplug();
    return true;
}
