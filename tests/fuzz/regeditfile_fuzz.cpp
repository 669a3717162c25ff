// Fuzzes the hive file parser: any bytes parse without a crash, and what the parser read is written
// back in a form that reads again as exactly the same keys, values and comments, undamaged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/regeditfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    const RegFileData parsed = ParseRegFile(std::string_view(reinterpret_cast<const char*>(pData), nSize));
    const RegFileData again = ParseRegFile(FormatRegFile(parsed));
    if (again.bDamaged || again.keys != parsed.keys || again.endComments != parsed.endComments)
        std::abort();
    return 0;
}
