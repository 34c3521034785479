// The text rule of a display file around AVATAR commands: a command
// between a CR and a LF parts them.
#include "door/terminal/display_file.h"

#include <gtest/gtest.h>

#include <string>

using namespace morvan;

namespace {

TEST(DisplayFileRule, ACommandAfterACrPartsItFromTheNextLf) {
    const std::string file = "x\r\x16\x08\x05\x0a\n";
    const std::string sent = "x\r\x16\x08\x05\x0a\r\n";
    DisplayFile whole;
    whole.avatar = true;
    std::string out;
    DisplayFileSend(whole, file, out);
    EXPECT_EQ(out, sent);
    DisplayFile byByte;
    byByte.avatar = true;
    out.clear();
    for (char byte : file) DisplayFileSend(byByte, std::string_view(&byte, 1), out);
    EXPECT_EQ(out, sent);
}

}  // namespace
