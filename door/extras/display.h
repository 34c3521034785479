// Text and display-file display: the ANSI or ASCII version of a file by the
// caller's graphics level, pieces with key checks between them, pause and
// stop keys, a More prompt each screenful, hot-key menus, and files sent to
// the line alone. Everything shown goes out through DoorPrint, so the local
// screen mirrors the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The display modes of ShowCore.
enum ShowMode : int16_t {
    ShowTextWait = 1,    // a text; waits for a hot key unless one was pressed
    ShowTextReturn,      // a text; returns
    ShowTextPaused,      // a text with pause and stop keys
    ShowFileWait,        // a file; waits for a hot key unless stopped
    ShowFileReturn,      // a file; returns
    ShowFileStop,        // a file after text 10; pause and stop keys
    ShowFilePause,       // a file after text 11; pause key
    ShowPagedStop,       // as ShowFileStop, line by line with the More prompt
    ShowPagedPause,      // as ShowFilePause, line by line with the More prompt
};

// base.ANS for a caller with graphics, else base.ASC; kind 0 or below waits
// for one of the hot keys after the file, any other kind returns. result
// gets the hot key pressed, or the upper-cased list when none was.
void ShowGraphicsFile(std::string_view baseName, std::string_view hotKeys,
                      std::string& result, int16_t kind);
// Kind 1 offers the pause key only; any other kind the stop key as well.
void ShowFile(std::string_view fileName, int16_t kind);
// Kind 0 offers pause and stop, any other kind the pause key only.
void ShowFilePaged(std::string_view fileName, int16_t kind);
// Kind 0 waits for a hot key, 1 returns, 2 offers pause and stop; hotKeys
// is upper-cased, or becomes the key pressed, and is copied to result.
void ShowText(std::string_view text, std::string& hotKeys, std::string& result,
              int16_t kind);
// Every line with CR LF to the line only: no local screen, no keys.
void SendFileRaw(std::string_view fileName);

// The engine under them all; modes 8 and 9 come back as 6 and 7.
void ShowCore(std::string_view source, int16_t& mode, std::string& hotKeys);
// The caller's notice, and the sysop's naming the file (name: what was
// looked for).
void FileNotFound(std::string_view name);

// A display file is read and sent in parts of this size, whatever its size.
inline constexpr size_t DisplayReadPart = 65536;
// Drops what is still queued for the caller (only a FOSSIL line can).
void DoorFlushOutput();
