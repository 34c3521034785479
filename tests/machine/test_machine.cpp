// The test machine's services: all state in test::M, nothing real touched.
#include "tests/machine/test_machine.h"
#include "tests/machine/calllog_machine.h"
#include "tests/page_text.h"

#include "platform/console.h"
#include "platform/serial.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace morvan {

namespace test {

// One global holds the simulated machine: tests script keys, line bytes and failures into it, the
// service functions below answer the door from it, and what the door did is recorded there for
// checking. Keys and bytes carry the tick they fall due, and the waiting checks hide them until
// the clock gets there. Advance moves that clock, on waits, multitasker releases and repeated
// empty key polls, so a run is repeatable. Reset wipes the script, so it must come first; the
// program's end arrives as an exception.
Machine M;

namespace {

// A poll that finds nothing this many times in a row lets one tick pass,
// as a real machine's clock would while the door polls.
constexpr int MissesPerTick = 8;

// Ticks are also totalled apart from the clock, so that a door waiting without end passes
// stallLimit and is thrown out as MachineStalled instead of hanging the test.
void Advance(int64_t ticks) {
    M.clock += ticks;
    M.ticksAdvanced += ticks;
    if (M.ticksAdvanced > M.stallLimit) throw MachineStalled{};
}

void Missed() {
    // Eight misses make a tick, so 80 empty key polls in a row pass ten. A successful KeyRead
    // clears the count; a successful KeyPeek does not.
    if (++M.missedPolls >= MissesPerTick) {
        M.missedPolls = 0;
        Advance(1);
    }
}

bool KeyWaiting() { return !M.keys.empty() && M.keys.front().atTick <= M.clock; }

bool CarrierGone() { return M.carrierLostAt >= 0 && M.clock >= M.carrierLostAt; }

bool ByteWaiting() {
    if (!M.lineOpen || M.lineIn.empty() || M.lineIn.front().atTick > M.clock) return false;
    // In watch mode 2 a dropped carrier hides bytes still queued; in other modes they stay
    // readable after the drop.
    return !(M.watchMode == 2 && CarrierGone());
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

// The name's folder and its last part, at the last slash of either kind.
std::pair<std::string_view, std::string_view> FolderAndName(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    if (slash == path.npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// As the real machine resolves a name, part by part: each part as spelled
// where a file has it so under the parts taken before, else the first of
// its spellings in any case.
const std::string* FindFile(std::string_view name) {
    // The candidates all have the wanted name's length, so one begin and end cut the same part out
    // of each.
    std::vector<const std::pair<const std::string, std::string>*> left;
    for (const auto& entry : M.files)
        if (SameName(name, entry.first)) left.push_back(&entry);
    for (size_t begin = 0; begin < name.size() && !left.empty();) {
        size_t end = std::min(name.find_first_of("\\/", begin), name.size());
        auto partOf = [&](const auto* entry) { return std::string_view(entry->first).substr(begin, end - begin); };
        std::string_view wanted = name.substr(begin, end - begin);
        // With Data/a and DATA/A on file, data/A finds no exact first part, so the lowest in byte
        // order, DATA, is taken; Data/a drops out and the next part chooses among what is left.
        if (std::none_of(left.begin(), left.end(), [&](const auto* e) { return partOf(e) == wanted; }))
            wanted = partOf(*std::min_element(left.begin(), left.end(),
                                              [&](const auto* a, const auto* b) { return partOf(a) < partOf(b); }));
        std::erase_if(left, [&](const auto* e) { return partOf(e) != wanted; });
        begin = end + 1;
    }
    return left.empty() ? nullptr : &left.front()->second;
}

}  // namespace

void Reset() {
    // The text page and the cursor live outside M, so they need clearing of their own.
    M = Machine{};
    ConsoleReset();
    VideoFillCells(TextPage, TextRows * TextCols, ' ', 0x07);
    HardwareCursor = VideoCursor{};
}

void PushKey(int16_t code, int64_t atTick) { M.keys.push_back({code, false, atTick}); }

void PushKeys(std::string_view text, int64_t atTick) {
    for (char c : text) PushKey(static_cast<unsigned char>(c), atTick);
}

void PushExtended(uint8_t scan, int64_t atTick) {
    // Extended keys are stored as the negated scan code, 72 as -72, which keeps them apart from
    // characters, pushed as 0 to 255.
    M.keys.push_back({static_cast<int16_t>(-scan), false, atTick});
}

void PushAlt(uint8_t scan, int64_t atTick) {
    M.keys.push_back({static_cast<int16_t>(-scan), true, atTick});
}

void PushLine(std::string_view bytes, int64_t atTick) {
    for (char c : bytes) M.lineIn.push_back({static_cast<unsigned char>(c), atTick});
}

void DropCarrier(int64_t atTick) { M.carrierLostAt = atTick; }

std::string RowText(int row, const uint8_t* page) { return PageRow(row, RowForm::Whole, page); }

std::string Trimmed(int row) { return PageRow(row, RowForm::Trimmed); }

uint8_t CharAtCell(int row, int col, const uint8_t* page) { return page_text::Cell(page, row, col, 0); }
uint8_t AttrAt(int row, int col, const uint8_t* page) { return page_text::Cell(page, row, col, 1); }

}  // namespace test

using test::M;

// ---- MachineServices ------------------------------------------------------

int32_t TickCount() { return static_cast<int32_t>(M.clock % TicksPerDay); }

void TickWait(int16_t n) {
    // The hook runs before the clock moves, so it sees the time at which the wait began. A
    // negative count waits its size: -5 passes 5 ticks.
    if (M.onTickWait) M.onTickWait();
    test::Advance(n < 0 ? -int64_t{n} : n);
}

int16_t KeyPeek() {
    if (test::KeyWaiting()) return -1;
    test::Missed();
    return 0;
}

int16_t KeyRead() {
    if (!test::KeyWaiting()) {
        test::Missed();
        return 0;
    }
    M.missedPolls = 0;
    int16_t code = M.keys.front().code;
    M.keys.pop_front();
    return code;
}

// Answers 0 when Alt goes with the waiting key and -1 otherwise, so it must be asked before
// KeyRead takes that key off.
int16_t AltKeyUp() { return (test::KeyWaiting() && M.keys.front().alt) ? 0 : -1; }

// Nothing here is polled: every answer is the script's at once.
void MachineHoldPoll(int16_t) {}

int16_t VideoAdapter() { return M.videoAdapter; }

int16_t MultitaskerDetect() { return M.multitasker; }

void MultitaskerRelease() { test::Advance(1); }

void IntCallX(int16_t interrupt, const Registers& in, Registers& out) {
    M.intCalls.push_back({interrupt, in});
    out = in;
    if (interrupt == 0x21 && in.ax == 0x2B01) out.bx = M.desqviewBx;
    if (interrupt == 0x21 && in.ax == 0x2B02) out.dx = M.desqviewSegment;
    if (interrupt == 0x14 && (in.ax >> 8) == 0x04) out.ax = M.fossilAnswer;
    if (interrupt == 0x14 && (in.ax >> 8) == 0x0A) ComPurge();
}

void MachineStart(int argc, char** argv) {
    M.commandTail.clear();
    for (int i = 1; i < argc; ++i) M.commandTail += std::string(" ") + argv[i];
}

std::string CommandTail() { return M.commandTail; }

std::string ProgramPath() { return M.programPath; }

std::string GraphicsSetting() { return M.graphicsSetting; }

// Wildcards count in the last part of the name only, as on the host.
int16_t FileExists(std::string_view name) {
    auto [folder, last] = test::FolderAndName(name);
    // Folders are compared whole, case aside, so DOORS\*.TXT does not find DOORS\SUB\A.TXT. A hit
    // is -1, not 1.
    for (const auto& [file, bytes] : M.files) {
        auto [fileFolder, fileName] = test::FolderAndName(file);
        if (test::SameName(folder, fileFolder) && DosWildMatch(last, fileName)) return -1;
    }
    return 0;
}

bool FileRead(std::string_view name, std::string& bytes) {
    return FileReadPart(name, 0, SIZE_MAX, bytes);
}

bool FileReadPart(std::string_view name, uint64_t offset, size_t max, std::string& bytes) {
    bytes.clear();
    const std::string* content = HasDosWildcards(name) ? nullptr : test::FindFile(name);
    if (!content) return false;
    // An offset at or past the end still succeeds, with no bytes; false is kept for a name that
    // has wildcards or no file.
    if (offset < content->size()) bytes = content->substr(static_cast<size_t>(offset), max);
    M.bytesRead += bytes.size();
    return true;
}

// An existing file of the name (any case) keeps its own spelling.
bool FileReplace(std::string_view name, std::string_view bytes) {
    if (M.replaceRefused || HasDosWildcards(name)) return false;
    ++M.replaces;
    auto [folder, last] = test::FolderAndName(name);
    for (auto& [file, content] : M.files) {
        auto [fileFolder, fileName] = test::FolderAndName(file);
        if (test::SameName(folder, fileFolder) && test::SameName(last, fileName)) {
            content = bytes;
            return true;
        }
    }
    M.files[std::string(name)] = bytes;
    return true;
}

std::string DataDirectory() { return M.dataDirectory; }

void RunBatch(std::string_view name) {
    M.batchRuns.emplace_back(name);
    if (M.onBatch) M.onBatch();
}

void RunShell() {
    ++M.shellRuns;
    if (M.onShell) M.onShell();
}

void ProgramEnd(int16_t status) {
    // The log line has to be taken first, since the throw leaves at once. The exception stands in
    // for the process exit and unwinds through the door to the test.
    test::CallLogAtEnd(status);
    throw test::ProgramEnded{status};
}

void MachineReport(std::string_view message) { M.reports.emplace_back(message); }

void MachineSetEndHandlers(void (*hangup)(), void (*terminate)()) {
    M.hangupHandler = hangup;
    M.terminateHandler = terminate;
}

void MachineSetStalledHandler(void (*stalled)()) { M.stalledHandler = stalled; }

void MachineEnding() { M.ending = true; }

int16_t ConsolePresent() { return M.consolePresent ? 1 : 0; }
void ConsolePrompt(int16_t) {}

// ---- SerialDriver ------------------------------------------------------------

void ComOpen(int16_t port, int16_t& word, int16_t, int16_t, int32_t, int16_t flow,
             int16_t useFossil) {
    M.openedPort = port;
    M.openedFlow = flow;
    M.openedFossil = useFossil;
    // The request is recorded before a refusal can end the program, so a test can still inspect
    // it. Port 0 is never refused and leaves the line closed.
    if (port != 0 && M.lineRefused) {
        MachineReport("COM1: no such line");
        ProgramEnd(1);
    }
    M.lineOpen = port != 0;
    if (M.lineOpen && useFossil) word = static_cast<int16_t>(M.fossilAnswer);
}

void ComWatchCarrier(int16_t mode) { M.watchMode = mode; }

int16_t ComLineSet() { return M.lineSet ? 1 : 0; }

// An empty answer here is not counted as a missed poll, so a loop on this alone would never move
// the clock; it needs a key poll or a wait as well.
int16_t ComReady() { return test::ByteWaiting() ? 1 : 0; }

int16_t ComRead() {
    if (M.lineIn.empty()) return 0;
    uint8_t b = M.lineIn.front().byte;
    M.lineIn.pop_front();
    return b;
}

// Put back as bytes that have come already, ahead of any others.
void ComUnread(std::string_view bytes) {
    // Pushed from the last byte back, so ab ends up as a, then b; the current tick makes them due
    // already.
    for (size_t i = bytes.size(); i > 0; --i)
        M.lineIn.push_front({static_cast<uint8_t>(bytes[i - 1]), M.clock});
}

int16_t ComCarrierLost() { return (M.lineOpen && test::CarrierGone()) ? 1 : 0; }

void ComSetDtr(int16_t on) { M.dtr.push_back({on, M.clock}); }

void ComSend(std::string_view text) {
    if (M.lineOpen) M.lineOut.append(text);
}

// Drops the bytes due by now and stops at the first later one, so an answer scripted for a future
// tick survives the purge.
void ComPurge() {
    ++M.purges;
    while (!M.lineIn.empty() && M.lineIn.front().atTick <= M.clock) M.lineIn.pop_front();
}

void ComSetAvatar(int16_t on) { M.avatarCaller = on; }

void ComInheritLine(int16_t port, int32_t descriptor) {
    M.inheritedPort = port;
    M.inheritedDescriptor = descriptor;
}

void ComClose() {
    ++M.closes;
    M.lineOpen = false;
}

}  // namespace morvan
