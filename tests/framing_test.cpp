// The framing of reads without a port, in both builds; through a port in the engine tests.

#include <gtest/gtest.h>

#include "engine/skarnserial.h"

namespace {

TEST(Framing, TheReceiveBufferKeepsOnlyTheNewest64KiB) {
    std::string strRead, strSent;
    std::vector<std::string> handled;
    for (int i = 0; i < 80; ++i) {
        std::string strBlock(1000, static_cast<char>('a' + i % 26));
        strSent += strBlock;
        CSkarnSerial::FrameRead(strRead, strBlock.data(), strBlock.size(), "\r",
                                [&](const std::string& s) { handled.push_back(s); });
        EXPECT_LE(strRead.size(), CSkarnSerial::kMaxReceiveBuffer);
    }
    CSkarnSerial::FrameRead(strRead, "\r", 1, "\r", [&](const std::string& s) { handled.push_back(s); });
    ASSERT_EQ(handled.size(), 1u);
    EXPECT_EQ(handled[0], strSent.substr(strSent.size() - (CSkarnSerial::kMaxReceiveBuffer - 1)));
}

}  // namespace
