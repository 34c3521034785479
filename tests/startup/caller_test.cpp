// The drop files real BBSes wrote and the examples shipped with the door:
// the start-up's fields and the caller's record from each.
#include "startup/startup.h"
#include "tests/startup/startup_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <sstream>

using namespace morvan;

using namespace startup_test;

namespace {

// A file that cannot be opened gives an empty string, which ExpectFiles turns into a failure.
// Binary mode keeps line ends and control bytes as the BBS wrote them.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// In record, "-" stands where the file gives nothing. Its ninth part is the time in seconds: 256
// minutes give 15360. CHAIN.TXT and some DOOR.SYS rows have odd seconds on top, as 237 minutes
// with 14264, which is 237 * 60 + 44.
struct RealFile {
    const char* file;    // under the folder given
    const char* fields;  // name|location|baud|port|graphics|minutes
    const char* node;    // the start-up's node text
    const char* record;
};

// Takes each file's bytes from disk, hands them to the door under a made-up node path and compares
// the start-up's fields first, then the caller's record built from them. The first file that is
// empty or fails to read ends the whole table, as ASSERT returns from here.
void ExpectFiles(const std::string& folder, std::span<const RealFile> files) {
    for (const RealFile& f : files) {
        SCOPED_TRACE(f.file);
        std::string bytes = FileBytes(folder + "/" + f.file);
        ASSERT_FALSE(bytes.empty());
        // The kind is found from the path, and a folder's name can count too, so "/bbs/node1/" and
        // the subfolders in the tables must not contain a drop file's name.
        std::string path = std::string("/bbs/node1/") + f.file;
        // -1 means the reading came back without ending the door. Otherwise the second screen row,
        // where the door puts its error, is printed with the failure.
        ASSERT_EQ(ReadAs(path, path, bytes), -1) << PageRow(2, RowForm::Trimmed);
        EXPECT_EQ(Fields(), f.fields);
        EXPECT_EQ(DropFile.NodeText, f.node);
        EXPECT_EQ(Caller.Name, DropFile.CallerName);
        EXPECT_EQ(Record(), f.record);
    }
}

TEST(RealDropFiles, EveryFileTheBbsesWrote) {
    const RealFile files[] = {
        {"enigma/DOOR.SYS", "John Q Doe||57600 Baud|1|1|256", "1",
         "Zed Alias|John Q Doe|1|100|Testville, TX|1|-|N/A|15360|1|25"},
        {"enigma/DORINFO1.DEF", "Zed Zed||57600|1|2|546", "",
         "-|-|-|100|Testville, TX|-|MORVAN Test BBS|N/A N/A|32760|2|-"},
        {"enigma/door32.sys", "John Q Doe||Telnet 115200|1|1|546", "1",
         "Zed Alias|John Q Doe|1|100|-|1|-|-|32760|1|-"},
        {"synchronet/CHAIN.TXT", "JANE DOE||38400|1|1| 237", "",
         "MOONPIE|JANE DOE|2|50|-|-|My BBS|Sysop|14264|1|25"},
        {"synchronet/DOOR.SYS", "Moonpie||38400 Baud|1|1|238", "1",
         "Moonpie|Moonpie|2|50|Testville, TS|1|-|Sysop|14287|1|25"},
        {"synchronet/DORINFO1.DEF", "MOONPIE||38400 BAUD,N,8,1|1|1|237", "",
         "-|-|-|50|TESTVILLE, TS|-|MY BBS|SYSOP|14220|1|-"},
        {"synchronet/PCBOARD.SYS", "Moonpie||Telne|1|1|237", "", "-|-|2|-|-|1|-|-|14220|1|-"},
        {"synchronet/SFDOORS.DAT", "Moonpie||38400 Baud|1|1|236", "", "-|-|2|50|-|-|-|-|14160|1|-"},
        {"synchronet/door32.sys.socket", "Jane Doe||Telnet 38400|1|1|239", "1",
         "Moonpie|Jane Doe|2|50|-|1|-|-|14340|1|-"},
        {"synchronet/door32.sys.stdio", "Jane Doe||Local|0|1|236", "1",
         "Moonpie|Jane Doe|2|50|-|1|-|-|14160|1|-"},
        {"wwiv/callinfo.bbs", "John Tester||9600 Baud|1|1|253", "", "-|-|1|255|-|-|-|-|15180|1|25"},
        {"wwiv/chain.txt", "John Tester||38400|1|1| 254", "",
         "ZED HANDLE|John Tester|1|255|-|-|My WWIV BBS|The New Sysop|15291|1|25"},
        {"wwiv/door.sys", "John Tester||38400 Baud|1|1|253", "1",
         "ZED HANDLE|John Tester|1|255|Testville, CA|1|-|The New Sysop|15180|1|25"},
        {"wwiv/door32.sys", "John Tester||Local|0|1|15180", "1",
         "ZED HANDLE|John Tester|1|255|-|1|-|-|910800|1|-"},
        {"wwiv/dorinfo1.def", "ZED HANDLE||38400 BAUD,N,8,1|1|1|253", "",
         "-|-|-|255|Testville, CA|-|My WWIV BBS|The New Sysop|15180|1|-"},
        {"wwiv/pcboard.sys", "ZED HANDLE||3840|1|1|15291", "", "-|-|1|-|-|-|-|-|917460|1|-"},
    };
    ExpectFiles(MORVAN_REAL_DROPFILES, files);
}

// All rows but INFO.BBS expect the same as a row of the test above, so a change in what the reader
// gives must be made in both tables.
TEST(RealDropFiles, TheShippedExamples) {
    const RealFile files[] = {
        {"CALLINFO.BBS", "John Tester||9600 Baud|1|1|253", "", "-|-|1|255|-|-|-|-|15180|1|25"},
        {"CHAIN.TXT", "JANE DOE||38400|1|1| 237", "",
         "MOONPIE|JANE DOE|2|50|-|-|My BBS|Sysop|14264|1|25"},
        {"DOOR.SYS", "Moonpie||38400 Baud|1|1|238", "1",
         "Moonpie|Moonpie|2|50|Testville, TS|1|-|Sysop|14287|1|25"},
        {"DOOR32.SYS", "John Q Doe||Telnet 115200|1|1|546", "1",
         "Zed Alias|John Q Doe|1|100|-|1|-|-|32760|1|-"},
        {"DORINFO1.DEF", "MOONPIE||38400 BAUD,N,8,1|1|1|237", "",
         "-|-|-|50|TESTVILLE, TS|-|MY BBS|SYSOP|14220|1|-"},
        {"INFO.BBS", "Jane Caller||38400|1|1|60", "", "-|-|-|-|-|-|-|-|3600|1|-"},
        {"PCBOARD.SYS", "Moonpie||Telne|1|1|237", "", "-|-|2|-|-|1|-|-|14220|1|-"},
        {"SFDOORS.DAT", "Moonpie||38400 Baud|1|1|236", "", "-|-|2|50|-|-|-|-|14160|1|-"},
    };
    ExpectFiles(MORVAN_EXAMPLE_DROPFILES, files);
}

}  // namespace
