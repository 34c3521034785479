// The call log on the real machine: one stamped line appended, and where
// it goes when the log cannot be opened or is not an ordinary file.
#include "platform/posix/posix.h"

#include "platform/calllog.h"
#include "tests/posix/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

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
