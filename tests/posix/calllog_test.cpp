// The call log on the real machine: one stamped line appended, and where
// it goes when the log cannot be opened or is not an ordinary file.
#include "platform/posix/posix.h"

#include "platform/calllog.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

using namespace morvan;

namespace {

std::string Line(int16_t) { return "node=4"; }
CallView View() { return {}; }

std::string FileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Writes the call's line in a child whose standard error is errPath; a
// child still held after a few seconds is ended by its alarm.
int WriteInChild(const std::string& logPath, const std::string& errPath) {
    pid_t child = fork();
    if (child == 0) {
        alarm(5);
        setenv("MORVAN_LOG", logPath.c_str(), 1);
        if (!std::freopen(errPath.c_str(), "w", stderr)) _exit(2);
        MachineSetCallReport(Line, View);
        posix::CallLogWrite(0);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// The call's line on the real machine: stamped, appended once, and on
// standard error when the log cannot be opened.
TEST(CallLog, OneStampedLineAppended) {
    TempDir temp;
    std::string log = (temp.path / "calls.log").string();
    temp.Write("calls.log", "an earlier call\n");
    for (bool openable : {true, false}) {
        SCOPED_TRACE(openable ? "the file" : "no file");
        pid_t child = fork();
        if (child == 0) {
            std::string path = openable ? log : (temp.path / "missing" / "calls.log").string();
            setenv("MORVAN_LOG", path.c_str(), 1);
            if (!openable && !std::freopen((temp.path / "stderr").c_str(), "w", stderr)) _exit(2);
            MachineSetCallReport(Line, View);
            posix::CallLogWrite(0);
            posix::CallLogWrite(0);  // once only
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::regex stamped(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} pid=\d+ node=4\n)");
    std::string text = FileText(log);
    ASSERT_EQ(text.rfind("an earlier call\n", 0), 0u);
    EXPECT_TRUE(std::regex_match(text.substr(16), stamped)) << text;
    std::string fallback = FileText((temp.path / "stderr").string());
    EXPECT_NE(fallback.find("cannot open the call log"), std::string::npos) << fallback;
    EXPECT_NE(fallback.find(" node=4\n"), std::string::npos) << fallback;
}

// A named pipe nobody reads (a log collector that is down) must not hold
// the node at its end: the line goes to standard error instead.
TEST(CallLogPipe, NoReaderDoesNotHoldTheEnding) {
    TempDir temp;
    std::string fifo = (temp.path / "calls.fifo").string();
    std::string err = (temp.path / "stderr").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int status = WriteInChild(fifo, err);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was held until its alarm";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string text = FileText(err);
    EXPECT_NE(text.find("cannot open the call log"), std::string::npos) << text;
    EXPECT_NE(text.find(" node=4\n"), std::string::npos) << text;
}

// A reader that stopped (a collector hung with the pipe full): the door
// ends at once, the line is not half written, and it is told instead.
TEST(CallLogPipe, AStoppedReaderDoesNotHoldTheEnding) {
    TempDir temp;
    std::string fifo = (temp.path / "calls.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    int filler = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(filler, 0);
    std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {}
    int status = WriteInChild(fifo, (temp.path / "stderr").string());
    close(filler);
    close(reader);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was held until its alarm";
    std::string told = FileText((temp.path / "stderr").string());
    EXPECT_NE(told.find("lost this call's line (its reader takes nothing)"), std::string::npos) << told;
    EXPECT_NE(told.find(" node=4\n"), std::string::npos) << told;
}

// A link in the log's place is refused, its target untouched; a device is
// no log either.
TEST(CallLog, OnlyAFileOrANamedPipeIsALog) {
    TempDir temp;
    temp.Write("target", "keep me");
    ASSERT_EQ(symlink((temp.path / "target").c_str(), (temp.path / "calls.log").c_str()), 0);
    const std::pair<const char*, const char*> cases[] = {
        {"calls.log", "it is a symbolic link, refused"},
        {"/dev/null", "not a regular file or a named pipe"},
    };
    for (auto [name, says] : cases) {
        SCOPED_TRACE(name);
        int status = WriteInChild(name[0] == '/' ? name : (temp.path / name).string(),
                                  (temp.path / "stderr").string());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::string told = FileText((temp.path / "stderr").string());
        EXPECT_NE(told.find(says), std::string::npos) << told;
        EXPECT_NE(told.find(" node=4\n"), std::string::npos) << told;
    }
    EXPECT_EQ(FileText((temp.path / "target").string()), "keep me");
}

// A full disk with 40 bytes left: no part line stays to glue the next
// call's line to, and that one is whole. Needs a small file system of its
// own (root mounts one in a mount namespace of the test's child).
TEST(CallLog, AFullDiskKeepsNoPartLine) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    TempDir temp;
    std::string log = (temp.path / "small" / "calls.log").string();
    std::filesystem::create_directory(temp.path / "small");
    pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", (temp.path / "small").c_str(), "tmpfs", 0, "size=8k") != 0)
            _exit(3);
        // Room for less than the shortest line (a pid of one digit): a
        // three-digit pid, as after the pids wrap, made a 40-byte line fit.
        std::string earlier(8192 - 16 - 1, 'e');
        temp.Write("small/calls.log", earlier + "\n");
        int full = WriteInChild(log, (temp.path / "stderr").string());
        std::string afterFull = FileText(log);
        if (truncate(log.c_str(), 100) != 0) _exit(4);
        int roomy = WriteInChild(log, (temp.path / "stderr2").string());
        std::string afterRoomy = FileText(log);
        std::ofstream(temp.path / "full.txt") << afterFull.size() << " " << afterRoomy.substr(100);
        _exit(WIFEXITED(full) && WIFEXITED(roomy) ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3) GTEST_SKIP() << "no tmpfs could be mounted here";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::string result = FileText((temp.path / "full.txt").string());
    EXPECT_EQ(result.substr(0, result.find(' ')), "8176") << "a part line stayed";
    const std::regex whole(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} pid=\d+ node=4\n)");
    EXPECT_TRUE(std::regex_match(result.substr(result.find(' ') + 1), whole)) << result;
    std::string told = FileText((temp.path / "stderr").string());
    EXPECT_NE(told.find("lost this call's line"), std::string::npos) << told;
}

TEST(CallLogPipe, AReaderGetsTheLine) {
    TempDir temp;
    std::string fifo = (temp.path / "calls.fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int status = WriteInChild(fifo, (temp.path / "stderr").string());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    char buffer[512];
    ssize_t got = read(reader, buffer, sizeof buffer);
    close(reader);
    ASSERT_GT(got, 0);
    std::string line(buffer, static_cast<size_t>(got));
    EXPECT_NE(line.find(" node=4\n"), std::string::npos) << line;
    EXPECT_EQ(line.find("morvan:"), std::string::npos) << line;
}

}  // namespace
