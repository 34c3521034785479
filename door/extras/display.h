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

namespace morvan {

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

// The kinds of ShowFile and ShowFilePaged: the keys the caller has while
// the file runs (text 10 or 11 says which).
inline constexpr int16_t FileKindPauseAndStop = 0;
inline constexpr int16_t FileKindPauseOnly = 1;
// The kinds of ShowGraphicsFile: after the file, wait for a hot key or not.
inline constexpr int16_t GraphicsKindWait = 0;
inline constexpr int16_t GraphicsKindReturn = 1;
// The kinds of ShowText.
inline constexpr int16_t TextKindWait = 0;          // waits for a hot key after the text
inline constexpr int16_t TextKindReturn = 1;        // shows the text and returns
inline constexpr int16_t TextKindPauseAndStop = 2;  // with the pause and stop keys

// base.ANS for a caller with graphics, else base.ASC (a display file's
// ANSI or AVATAR, or plain text). GraphicsKindWait waits for one of the
// hot keys after the file; result gets the hot key pressed, or the
// upper-cased list when none was. A missing file is told to the caller
// (text 16). May end the door.
void ShowGraphicsFile(std::string_view baseName, std::string_view hotKeys,
                      std::string& result, int16_t kind);
// Shows a text or display file in pieces, FileKindPauseAndStop or
// FileKindPauseOnly (any kind but 1 is taken as pause and stop). May end
// the door.
void ShowFile(std::string_view fileName, int16_t kind);
// The same a screenful at a time, with the More prompt (text 20) after
// each: the routine for a long text file. FileKindPauseAndStop or
// FileKindPauseOnly (any kind but 0 is taken as pause only). May end the
// door.
void ShowFilePaged(std::string_view fileName, int16_t kind);
// Shows the text by a TextKind...; hotKeys is upper-cased, or becomes the
// key pressed, and is copied to result. May end the door.
void ShowText(std::string_view text, std::string& hotKeys, std::string& result,
              int16_t kind);
// Every line with CR LF to the line only: no local screen, no keys.
void SendFileRaw(std::string_view fileName);

// The engine under them all: a text or a file's name by a ShowMode; modes
// 8 and 9 come back as 6 and 7. May end the door.
void ShowCore(std::string_view source, int16_t& mode, std::string& hotKeys);
// Text 16 to the caller, the sysop told which file was looked for (name),
// then a wait of setting 5's ticks.
void FileNotFound(std::string_view name);

// A display file is read and sent in parts of this size, whatever its size.
inline constexpr size_t DisplayReadPart = 65536;
// Drops what is still queued for the caller (only a FOSSIL line can).
void DoorFlushOutput();

}  // namespace morvan
