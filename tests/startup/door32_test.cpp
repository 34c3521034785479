// DOOR32.SYS as today's BBSes write it, and the line it hands over.
#include "platform/serial.h"
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

using namespace morvan;

using namespace startup_test;

namespace {

using Lines = std::vector<std::string>;

// comm type, handle, baud, BBS, user record, real name, alias, security,
// minutes, emulation, node.
const Lines Synchronet{"2", "5", "115200", "Synchronet 3.19b", "12", "John Smith", "Johnny",
                       "50", "60", "1", "3"};
const Lines Mystic{"2", "7", "38400", "Mystic BBS v1.12 A47", "4", "Jane Doe", "jdoe",
                   "20", "45", "1", "1"};
// ENiGMA leaves the real name blank for a caller who gave none.
const Lines Enigma{"2", "3", "0", "ENiGMA-BBS v0.0.13-beta", "1", "", "nightowl", "10",
                   "120", "3", "2"};

// The counterpart of CrLf, used for ENiGMA's file, so that bare LF line ends are read as well.
std::string LfOnly(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\n";
    return bytes;
}

// The second path also holds PCBOARD, which alone would make it a PCBoard file; DOOR32.SYS wins
// because its test comes last. The full name is needed, so a folder called DOOR32 changes nothing.
TEST(Door32, NameTestRunsAfterTheOthers) {
    EXPECT_EQ(DropKindOf("/SBBS/NODE3/DOOR32.SYS"), DropDoor32);
    EXPECT_EQ(DropKindOf("C:\\PCBOARD\\DOOR32.SYS"), DropDoor32);
    EXPECT_EQ(DropKindOf("C:\\DOOR32\\DOOR.SYS"), DropDoorSys);  // no "DOOR32.SYS" in it
}

// Comm type 2 gives "Telnet" and the baud, but a baud of 0 is left out, as in ENiGMA's row. That
// row also shows the alias as the name and emulation 3 as graphics 1.
TEST(Door32, FilesAsBbsesWriteThem) {
    const struct {
        const char* name;
        std::string bytes;
        const char* fields;  // name|location|baud|port|graphics|minutes
        int32_t descriptor;
        const char* node;
    } cases[] = {
        {"synchronet", CrLf(Synchronet), "John Smith||Telnet 115200|1|1|60", 5, "3"},
        {"mystic", CrLf(Mystic), "Jane Doe||Telnet 38400|1|1|45", 7, "1"},
        {"enigma", LfOnly(Enigma), "nightowl||Telnet|1|1|120", 3, "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(ReadAs("/bbs/node/door32.sys", "/bbs/node/door32.sys", c.bytes), -1);
        EXPECT_EQ(DropFile.DropFileKind, DropDoor32);
        // The recorded path is in capitals although the file was found by its lower-case name, so
        // it must not be used to open the file again where case matters.
        EXPECT_EQ(DropFile.DropFilePath, "/BBS/NODE/DOOR32.SYS");
        EXPECT_EQ(Fields(), c.fields);
        EXPECT_TRUE(DropFile.LineInherited);
        EXPECT_EQ(DropFile.LineDescriptor, c.descriptor);
        EXPECT_EQ(DropFile.NodeText, c.node);
    }
}

TEST(Door32, CommTypesAndEmulations) {
    const struct {
        // Keys are line numbers counted from 1, as in the file: {1, "1"} with {3, "19200"} makes a
        // serial caller at 19200 baud. Lines not named keep Synchronet's text.
        std::map<int, std::string> changes;
        const char* baud;
        const char* port;
        const char* graphics;
        bool inherited;
    } cases[] = {
        {{{1, "0"}}, "Local", "0", "1", false},
        {{{1, "1"}, {3, "19200"}}, "19200 Baud", "1", "1", false},
        {{{1, "1"}, {3, ""}}, "0 Baud", "1", "1", false},
        {{{1, "2"}, {3, "0"}}, "Telnet", "1", "1", true},
        {{{1, "9"}}, "Local", "0", "1", false},     // no comm type the door knows
        {{{1, "TELNET"}}, "Local", "0", "1", false},
        {{{10, "0"}}, "Telnet 115200", "1", "0", true},
        {{{10, "2"}}, "Telnet 115200", "1", "2", true},
        {{{10, "3"}}, "Telnet 115200", "1", "1", true},  // RIP runs as ANSI
        {{{10, "4"}}, "Telnet 115200", "1", "1", true},  // MaxGfx too
        {{{10, "5"}}, "Telnet 115200", "1", "0", true},
        {{{10, "-1"}}, "Telnet 115200", "1", "0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(CrLf(With(Synchronet, c.changes)));
        ASSERT_EQ(ReadAs("C:\\DOOR32.SYS", "C:\\DOOR32.SYS", CrLf(With(Synchronet, c.changes))), -1);
        EXPECT_EQ(DropFile.BaudText, c.baud);
        EXPECT_EQ(DropFile.PortText, c.port);
        EXPECT_EQ(DropFile.GraphicsMode, c.graphics);
        EXPECT_EQ(DropFile.LineInherited, c.inherited);
    }
}

// A name of blanks only counts as blank, just like an empty one; without that the caller would be
// greeted by three spaces.
TEST(Door32, TheAliasStandsInForABlankRealName) {
    for (const char* realName : {"", "   "}) {
        ASSERT_EQ(ReadAs("C:\\DOOR32.SYS", "C:\\DOOR32.SYS", CrLf(With(Synchronet, {{6, realName}}))), -1);
        EXPECT_EQ(DropFile.CallerName, "Johnny");
    }
}

TEST(Door32, TruncatedFileEndsWithStatusOne) {
    ASSERT_EQ(ReadAs("C:\\DOOR32.SYS", "C:\\DOOR32.SYS", CrLf(Lines(Synchronet.begin(), Synchronet.end() - 1))), 1);
    EXPECT_EQ(PageRow(2, RowForm::Trimmed),
              "ERROR: C:\\DOOR32.SYS is incomplete: line 11 of 11 is missing");
    EXPECT_FALSE(test::M.lineOpen);
}

// The socket is handed to the line before the door opens it; a serial or
// local file hands nothing over.
TEST(Door32, StartUpHandsTheSocketToPortOne) {
    ResetDoorAndMachine();
    test::M.commandTail = "door32.sys";
    test::M.files["door32.sys"] = CrLf(Synchronet);
    // Run gives -1 when the start-up returns and the exit status when the door ends itself, so
    // this must hold before the line is looked at.
    ASSERT_EQ(test::Run([] { DoorStartup(); }), -1);
    // The port the socket is handed to and the port opened afterwards must be the same number, or
    // the door would open a line that knows nothing of the socket.
    EXPECT_EQ(test::M.inheritedPort, 1);
    EXPECT_EQ(test::M.inheritedDescriptor, 5);
    EXPECT_EQ(test::M.openedPort, 1);
    EXPECT_EQ(Texts[TextBaud], "Telnet 115200");
    EXPECT_EQ(Texts[TextCallerName], "John Smith");

    // Without a new reset the port handed over in the first half would still stand, and the 0
    // expected below could not be told from a leftover.
    ResetDoorAndMachine();
    test::M.commandTail = "door32.sys";
    test::M.files["door32.sys"] = CrLf(With(Synchronet, {{1, "1"}}));
    ASSERT_EQ(test::Run([] { DoorStartup(); }), -1);
    EXPECT_EQ(test::M.inheritedPort, 0);
    EXPECT_EQ(test::M.openedPort, 1);
}

}  // namespace
