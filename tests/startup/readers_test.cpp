// Every reader's fields from a realistic file, its edge cases, and files
// that end too early.
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

#include <span>

using namespace morvan;

using namespace startup_test;
using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

const Lines Dorinfo{
    "NIGHT OWL BBS", "JOHN", "SYSOP", "COM1", "2400 BAUD,N,8,1", " 0",
    "JOHN", "SMITH", "SPRINGFIELD, IL", "1", "100", "45", "EXTRA"};

const Lines DoorSys{
    "COM2:", "2400", "8", "1", "19200", "Y", "Y", "Y", "Y", "JOHN SMITH",
    "SPRINGFIELD, IL", "555 555-1212", "555 555-1212", "SECRET", "100", "5",
    "01/01/94", "3600", "60", "GR", "23", "Y", "1,2,3", "1", "12/31/99"};

const Lines InfoBbs{
    "JOHN SMITH", "9600", "2", "100", "FALSE", "0", "30", "TRUE", "1"};

Lines Callinfo() {
    // 29 lines is exactly what this reader requires, so dropping one makes the file incomplete.
    Lines lines(29, "");
    lines[0] = "JOHN SMITH";
    lines[1] = "3";
    lines[2] = "SPRINGFIELD, IL";
    lines[3] = "10";
    lines[4] = "52";
    lines[5] = "COLOR";
    lines[27] = "REMOTE";
    lines[28] = "COM2";
    return lines;
}

// The reader requires ten lines. The eleventh, 100, reaches only the caller's record, as the
// security level.
const Lines Sfdoors{
    "12", "JOHN SMITH", "SECRET", "JOHN", "2400", "1", "40", "12345",
    "C:\\SF\\", "TRUE", "100"};

// Lines not set below stay "0", which is why the record test expects 0 rather than "-" for the
// alias, user number and other fields taken from this file.
Lines Chain() {
    Lines lines(32, "0");
    lines[2] = "JOHN SMITH";
    lines[13] = "1";
    lines[15] = "2225.78";
    lines[19] = "14400";
    lines[20] = "2";
    return lines;
}

// A PCBOARD.SYS record: fields padded with blanks as PCBoard writes them.
std::string Pcboard(char graphics = 'Y', std::string speed = "2400 ",
                    uint8_t minutesLow = 44, uint8_t minutesHigh = 1, char port = '1') {
    // Fields are found by offset, not by line, so each replacement must keep its place and the
    // record its 128 bytes. Bytes left blank are still read as numbers: two blanks give the user
    // number 0x2020 = 8224, and one gives the node 32.
    std::string record(128, ' ');
    record.replace(0, 2, "-1");
    record[11] = graphics;
    record.replace(18, speed.size(), speed);
    record.replace(84, 10, "JOHN SMITH");
    // The minutes are a signed 16-bit number, low byte first: 44 + 1 * 256 = 300 by default, while
    // 0xFB, 0xFF gives -5.
    record[109] = static_cast<char>(minutesLow);
    record[110] = static_cast<char>(minutesHigh);
    record[125] = port;
    return record;
}

// Two tests share this type. In the record test, fields holds the eleven parts of Record() instead
// of the six listed below.
struct FileCase {
    const char* path;
    std::string bytes;
    const char* fields;  // name|location|baud|port|graphics|minutes
};

TEST(Readers, RealisticFiles) {
    const FileCase cases[] = {
        {"C:\\BBS\\DORINFO1.DEF", CrLf(Dorinfo), "JOHN SMITH||2400 BAUD,N,8,1|1|1|45"},
        {"C:\\BBS\\DOOR.SYS", CrLf(DoorSys), "JOHN SMITH||2400 Baud|2|1|60"},
        {"C:\\RA\\EXITINFO.BBS", CrLf(InfoBbs), "JOHN SMITH||9600|2|1|30"},
        {"C:\\WC\\CALLINFO.BBS", CrLf(Callinfo()), "JOHN SMITH||9600 Baud|2|1|52"},
        {"C:\\SF\\SFDOORS.DAT", CrLf(Sfdoors), "JOHN SMITH||2400 Baud|1|1|40"},
        {"C:\\WWIV\\CHAIN.TXT", CrLf(Chain()), "JOHN SMITH||14400|2|1| 37"},
        {"C:\\PCB\\PCBOARD.SYS", Pcboard(), "JOHN SMITH||2400|1|1|300"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        // ReadAs resets the door and the machine first, so no row sees fields from the one before.
        // The path serves both as command tail and as file name.
        ASSERT_EQ(ReadAs(c.path, c.path, c.bytes), -1);
        EXPECT_TRUE(DropFileDone);
        EXPECT_EQ(Fields(), c.fields);
    }
}

// The caller's record from the same files; DOOR.SYS ends before its alias.
TEST(Readers, TheCallersRecordFromEachFile) {
    // Seconds come from the minutes in most rows: 45 * 60 = 2700 for DORINFO and 300 * 60 = 18000
    // for PCBOARD.SYS. CHAIN.TXT gives seconds itself, 2225.78 rounded to 2226. The last row has
    // no drop file, so local mode's 180 minutes give 10800 and graphics 2.
    const FileCase cases[] = {
        {"C:\\BBS\\DORINFO1.DEF", CrLf(Dorinfo),
         "-|-|-|100|SPRINGFIELD, IL|-|NIGHT OWL BBS|JOHN SYSOP|2700|1|-"},
        {"C:\\BBS\\DOOR.SYS", CrLf(DoorSys), "-|JOHN SMITH|-|100|SPRINGFIELD, IL|1|-|-|3600|1|23"},
        {"C:\\RA\\EXITINFO.BBS", CrLf(InfoBbs), "-|-|-|-|-|-|-|-|1800|1|-"},
        {"C:\\WC\\CALLINFO.BBS", CrLf(Callinfo()), "-|-|-|10|SPRINGFIELD, IL|-|-|-|3120|1|-"},
        {"C:\\SF\\SFDOORS.DAT", CrLf(Sfdoors), "-|-|12|100|-|-|-|-|2400|1|-"},
        {"C:\\WWIV\\CHAIN.TXT", CrLf(Chain()), "0|JOHN SMITH|0|0|-|-|0|0|2226|1|0"},
        {"C:\\PCB\\PCBOARD.SYS", Pcboard(), "-|-|8224|-|-|32|-|-|18000|1|-"},
        {"", "", "-|-|-|-|-|-|-|-|10800|2|-"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(ReadAs(c.path, c.path, c.bytes), -1);
        EXPECT_EQ(Record(), c.fields);
        // Record() leaves the name out, so its agreement with the drop file's is checked here.
        EXPECT_EQ(Caller.Name, DropFile.CallerName);
    }
}

// The record reads on past the start-up's lines only so far: a line it
// wants behind a huge one is unset, and the start-up's own are whole.
TEST(Readers, TheRecordReadsLittleBeyondTheStartupsLines) {
    Lines lines = DoorSys;
    lines.resize(36, "7");
    lines[20] = std::string(100000, '9');  // past the first piece the reader takes
    lines[35] = "ALIAS";
    ASSERT_EQ(ReadAs("C:\\DOOR.SYS", "C:\\DOOR.SYS", CrLf(lines)), -1);
    EXPECT_EQ(Fields(), "JOHN SMITH||2400 Baud|2|1|60");
    EXPECT_EQ(Record(), "-|JOHN SMITH|-|100|SPRINGFIELD, IL|1|-|-|3600|1|-");
    lines[20] = "24";
    ASSERT_EQ(ReadAs("C:\\DOOR.SYS", "C:\\DOOR.SYS", CrLf(lines)), -1);
    EXPECT_EQ(Record(), "ALIAS|JOHN SMITH|7|100|SPRINGFIELD, IL|1|-|7|3600|1|24");
}

// One file and one line (or field) changed: what a field becomes.
TEST(Readers, LineCases) {
    // The port is the character after "COM", so "COM1:" gives 1 and a bare "COM" gives nothing.
    // Words are compared exactly: "gr" and "GR " both fail to match "GR", and "local" does not
    // count as LOCAL. Names lose trailing blanks and NULs, but DORINFO's minutes keep their
    // blanks.
    const struct {
        const char* path;
        std::string bytes;
        // A pointer to member, so that each row can name the one DropFileInfo field it checks.
        std::string DropFileInfo::*field;
        const char* expected;
    } cases[] = {
        {"C:\\DORINFO1.DEF", CrLf(With(Dorinfo, {{4, "COM0"}})), &DropFileInfo::PortText, "0"},
        {"C:\\DORINFO1.DEF", CrLf(With(Dorinfo, {{4, ""}})), &DropFileInfo::PortText, ""},
        {"C:\\DORINFO1.DEF", CrLf(With(Dorinfo, {{12, " 45 "}})), &DropFileInfo::MinutesLeft, " 45 "},
        {"C:\\DORINFO1.DEF", CrLf(With(Dorinfo, {{8, ""}})), &DropFileInfo::CallerName, "JOHN"},
        {"C:\\DORINFO1.DEF", CrLf(With(Dorinfo, {{7, "JOHN "}, {8, "SMITH\0\0"s}})),
         &DropFileInfo::CallerName, "JOHN SMITH"},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{20, "NG"}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{20, "RIP"}})), &DropFileInfo::GraphicsMode, "1"},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{20, "gr"}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{20, "GR "}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{1, "COM1:"}})), &DropFileInfo::PortText, "1"},
        {"C:\\DOOR.SYS", CrLf(With(DoorSys, {{1, "COM"}})), &DropFileInfo::PortText, ""},
        {"C:\\INFO.BBS", CrLf(With(InfoBbs, {{5, "TRUE"}})), &DropFileInfo::PortText, "0"},
        {"C:\\INFO.BBS", CrLf(With(InfoBbs, {{8, "FALSE"}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{6, "MONO"}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{28, "LOCAL"}})), &DropFileInfo::PortText, "0"},
        {"C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{28, "local"}})), &DropFileInfo::PortText, "2"},
        {"C:\\SFDOORS.DAT", CrLf(With(Sfdoors, {{10, "FALSE"}})), &DropFileInfo::GraphicsMode, ""},
        {"C:\\PCBOARD.SYS", Pcboard('N'), &DropFileInfo::GraphicsMode, ""},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "38400"), &DropFileInfo::BaudText, "38400"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 90, 0), &DropFileInfo::MinutesLeft, "90"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 26, 0), &DropFileInfo::MinutesLeft, "26"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 0xFB, 0xFF), &DropFileInfo::MinutesLeft, "-5"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 44, 1, '0'), &DropFileInfo::PortText, "0"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 44, 1, '\x02'), &DropFileInfo::PortText, "2"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 44, 1, '\x08'), &DropFileInfo::PortText, "8"},
        {"C:\\PCBOARD.SYS", Pcboard('Y', "2400", 44, 1, '\x09'), &DropFileInfo::PortText, "\x09"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " -> " + c.expected);
        ASSERT_EQ(ReadAs(c.path, c.path, c.bytes), -1);
        EXPECT_EQ(DropFile.*c.field, c.expected);
    }
}

// Codes 0 to 4 choose a speed, and other numbers are shown as they are, without " Baud". Fractions
// round first, with halves going to the even number: 2.5 becomes 2 (1200) and 3.5 becomes 4
// (19200). A line without a number gives "0", not the 2400 Baud of code 0.
TEST(Readers, CallinfoSpeedCodes) {
    const struct {
        const char* line;
        const char* baud;
    } cases[] = {
        {"0", "2400 Baud"}, {"1", "300 Baud"},  {"2", "1200 Baud"}, {"3", "9600 Baud"},
        {"4", "19200 Baud"}, {"5", "5"},         {"2.5", "1200 Baud"}, {"3.5", "19200 Baud"},
        {"", "0"},           {"COLOR", "0"},     {" -0.4", "2400 Baud"}, {"-7", "-7"},
        {"0.5", "2400 Baud"}, {"32767", "32767"}, {"-32768", "-32768"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(ReadAs("C:\\CALLINFO.BBS", "C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{2, c.line}}))), -1);
        EXPECT_EQ(DropFile.BaudText, c.baud);
    }
}

// Seconds are rounded to a whole number, then divided by 60 with the remainder dropped toward
// zero: 119.5 becomes 120 and gives 2, while -90 gives -1, not -2. A result of zero or more has a
// blank where the minus sign would be.
TEST(Readers, ChainSecondsBecomeMinutes) {
    const struct {
        const char* line;
        const char* minutes;
    } cases[] = {
        {"5400", " 90"}, {"600", " 10"}, {"59", " 0"},     {"119.7", " 2"},
        {"-30", " 0"},   {"-90", "-1"},  {"2225.78", " 37"}, {"", " 0"},
        {"119.5", " 2"}, {"59.5", " 1"}, {"-59.5", "-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ASSERT_EQ(ReadAs("C:\\CHAIN.TXT", "C:\\CHAIN.TXT", CrLf(With(Chain(), {{16, c.line}}))), -1);
        EXPECT_EQ(DropFile.MinutesLeft, c.minutes);
    }
}

// The command tail has its directories in lower case and the file is stored under capitals, so
// this also needs the reader to find it despite the difference.
TEST(Readers, LoneLfFilesReadLikeCrLfOnes) {
    std::string bytes;
    for (const std::string& line : DoorSys) bytes += line + "\n";
    ASSERT_EQ(ReadAs("/bbs/node1/DOOR.SYS", "/BBS/NODE1/DOOR.SYS", bytes), -1);
    EXPECT_EQ(Fields(), "JOHN SMITH||2400 Baud|2|1|60");
}

TEST(Readers, ExactlyTheLinesNeededAndNoLineEndAtTheEnd) {
    Lines lines = InfoBbs;
    std::string bytes = CrLf(lines);
    // Cuts the final CR LF, so that the last line is closed by the end of the file alone.
    bytes.resize(bytes.size() - 2);
    ASSERT_EQ(ReadAs("C:\\INFO.BBS", "C:\\INFO.BBS", bytes), -1);
    EXPECT_EQ(Fields(), "JOHN SMITH||9600|2|1|30");
}

// A file whose reading ends the program: status 1, and the message on the
// second row and in the BBS's log.
struct ErrorCase {
    const char* path;
    std::string bytes;
    const char* message;
};

void ExpectStatusOne(std::span<const ErrorCase> cases) {
    // Counted from 1 in the trace, because several cases share a path and the path alone would not
    // tell which failed.
    for (size_t i = 0; i < cases.size(); ++i) {
        const ErrorCase& c = cases[i];
        SCOPED_TRACE(std::string(c.path) + ", case " + std::to_string(i + 1));
        ASSERT_EQ(ReadAs(c.path, c.path, c.bytes), 1);
        EXPECT_EQ(PageRow(2, RowForm::Trimmed), c.message);
        // Must hold before reports[0] is read. One report per case also relies on ReadAs starting
        // from a reset machine.
        ASSERT_EQ(test::M.reports.size(), 1u);
        EXPECT_EQ(test::M.reports[0], c.message);
    }
}

// A file that ends before the reader's last line or byte: the message
// names the file and the first missing line or byte.
TEST(Readers, TruncatedFilesEndWithStatusOne) {
    const ErrorCase cases[] = {
        {"C:\\BBS\\DORINFO1.DEF", CrLf(Lines(Dorinfo.begin(), Dorinfo.begin() + 7)),
         "ERROR: C:\\BBS\\DORINFO1.DEF is incomplete: line 8 of 12 is missing"},
        {"C:\\BBS\\DOOR.SYS", CrLf(Lines(DoorSys.begin(), DoorSys.begin() + 19)),
         "ERROR: C:\\BBS\\DOOR.SYS is incomplete: line 20 of 20 is missing"},
        {"C:\\INFO.BBS", CrLf(Lines(InfoBbs.begin(), InfoBbs.begin() + 7)),
         "ERROR: C:\\INFO.BBS is incomplete: line 8 of 8 is missing"},
        {"C:\\CALLINFO.BBS", "", "ERROR: C:\\CALLINFO.BBS is incomplete: line 1 of 29 is missing"},
        {"C:\\SFDOORS.DAT", CrLf(Lines(Sfdoors.begin(), Sfdoors.begin() + 9)) + "\x1a" "TRUE\r\n",
         "ERROR: C:\\SFDOORS.DAT is incomplete: line 10 of 10 is missing"},
        {"C:\\CHAIN.TXT", CrLf(Lines(20, "0")),
         "ERROR: C:\\CHAIN.TXT is incomplete: line 21 of 21 is missing"},
        {"C:\\PCBOARD.SYS", Pcboard().substr(0, 125),
         "ERROR: C:\\PCBOARD.SYS is incomplete: byte 126 of 126 is missing"},
    };
    ExpectStatusOne(cases);
}

// The port, byte 126, is the last one the reader requires, so a record short of the full 128 is
// accepted.
TEST(Readers, PcboardRecordOfExactly127BytesIsEnough) {
    ASSERT_EQ(ReadAs("C:\\PCBOARD.SYS", "C:\\PCBOARD.SYS", Pcboard().substr(0, 127)), -1);
    EXPECT_EQ(DropFile.PortText, "1");
}

// The speed code must fit 16 bits after rounding: -32768.6 becomes -32769 and is refused, though
// -32768 is accepted. The seconds must fit 32 bits, and 2147483648 is one too many.
TEST(Readers, NumbersOutOfRangeEndWithStatusOne) {
    const ErrorCase cases[] = {
        {"C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{2, "32768"}})),
         "ERROR: C:\\CALLINFO.BBS: the speed code on line 2 is out of range"},
        {"C:\\CALLINFO.BBS", CrLf(With(Callinfo(), {{2, "-32768.6"}})),
         "ERROR: C:\\CALLINFO.BBS: the speed code on line 2 is out of range"},
        {"C:\\CHAIN.TXT", CrLf(With(Chain(), {{16, "2147483648"}})),
         "ERROR: C:\\CHAIN.TXT: the seconds left on line 16 are out of range"},
    };
    ExpectStatusOne(cases);
}

// The upper limit itself is accepted: 2147483647 / 60 is 35791394 with the remainder dropped.
TEST(Readers, LargestChainSecondsStillRead) {
    ASSERT_EQ(ReadAs("C:\\CHAIN.TXT", "C:\\CHAIN.TXT", CrLf(With(Chain(), {{16, "2147483647"}}))), -1);
    EXPECT_EQ(DropFile.MinutesLeft, " 35791394");
}

}  // namespace
