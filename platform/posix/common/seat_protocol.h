// What a headless door and morvan-watch share of the seat: the messages
// on its Unix-domain sockets, the seat directory and whom each side trusts
// there, and the sockets themselves. The door's server is seat/seat.cpp;
// the watcher is watch/.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

namespace posix {

// Messages both ways: a type byte, a 16-bit little-endian payload length,
// the payload.
enum SeatMessage : uint8_t {
    SeatHello = 'H',    // watcher: SeatSit or SeatList
    SeatKeys = 'K',     // watcher: keys, 3 bytes each (code LE 16, alt 0/1)
    SeatFrame = 'F',    // door: the page, then the cursor's row0 and col0
    SeatRole = 'R',     // door: SeatHolds or SeatLooks
    SeatInfo = 'I',     // door: the listing's fields, tab-separated
    SeatBye = 'B',      // door: it ends; the payload says why, empty for an ordinary end
    SeatRefused = 'X',  // door: this peer may not sit here; why
    SeatShell = 'S',    // door: run the sysop's shell on your terminal now
    SeatShellDone = 'D',  // watcher: it ended; or interpreter TAB why it did not start
};
inline constexpr uint8_t SeatSit = 'w';
inline constexpr uint8_t SeatList = 'l';
inline constexpr uint8_t SeatHolds = 'k';
inline constexpr uint8_t SeatLooks = 'l';
inline constexpr size_t SeatHeader = 3;
inline constexpr size_t SeatKeyBytes = 3;
inline constexpr size_t SeatLargestPayload = 8192;
inline constexpr size_t SeatFieldLargest = 256;  // of the listing's texts

std::string SeatPacket(uint8_t type, std::string_view payload);
// One key of a SeatKeys payload, as the door's keyboard gives it.
std::string SeatKey(int16_t code, bool alt);
// Takes one whole message off the front of buffer; false when none is
// complete yet. A payload past the largest sets broken.
bool SeatTake(std::string& buffer, uint8_t& type, std::string& payload, bool& broken);

// ---- The directory ----------------------------------------------------
// MORVAN_SEAT_DIR, else $XDG_RUNTIME_DIR/morvan, else /run/morvan for root
// (never /tmp, where any user could make it first), else /tmp/morvan-<uid>.
std::string SeatDirectory();
// Makes dir (mode 0700) unless it is there; false with why.
bool SeatDirectoryMake(const std::string& dir, std::string& why);
// The door's rule: dir is its own user's.
bool SeatDirectoryOwn(const std::string& dir, std::string& why);
// The watcher's rule: the default directory must be its own user's; one
// the sysop named may be another's (root watching the BBS user's doors).
bool SeatDirectoryTrusted(const std::string& dir, uid_t& owner, std::string& why);
std::string SeatUserName(uid_t uid);  // the login name, else the number

// ---- Names ------------------------------------------------------------
// Names as the doors give them: digits, or at most letters and - _ .
bool SeatPlainName(const std::string& name);
// Where a watcher waits for the next door on node (see SeatNextNode).
std::string SeatNextName(const std::string& node);
// The node of a waiting watcher's socket name; empty for a door's.
std::string SeatNextNode(const std::string& name);

// ---- Sockets ----------------------------------------------------------
// Whether the peer of a connected socket runs as uid or as root.
bool SeatPeerIs(int fd, uid_t uid);
// A listening socket at path (mode 0600), non-blocking; one left there by
// a process that died is replaced, a live one is not. -1 with why.
int SeatListen(const std::string& path, std::string& why);
// Connects to path without waiting (a peer too busy to take it must not
// hold anyone up); the socket stays non-blocking. -1 with why.
int SeatDial(const std::string& path, std::string& why);
// The socket file now at path, taken once it is bound, so that only that
// file is removed at the end and never another's bound there since.
struct SeatSocketFile {
    dev_t device = 0;
    ino_t inode = 0;
};
SeatSocketFile SeatSocketAt(const std::string& path);
// Removes path if it is still that file; safe in a signal handler.
void SeatRemoveOwn(const char* path, const SeatSocketFile& file);
// The watcher's side: connects to the door named name, which must sit in
// a trusted seat directory and be run by that directory's owner or root,
// or the sysop's keys could go to whoever squatted there. Blocking; -1
// with the reason in error, and errno ECONNREFUSED only when nothing
// listens there any more (the seat of a door that was killed).
int SeatConnect(const std::string& name, std::string& error);

}  // namespace posix

}  // namespace morvan
