// What a display file sends, for the door's file display and morvan-render
// alike: the file ends at its first Ctrl-Z (a SAUCE record and padding may
// follow it) or at a SAUCE record that ends it without one, and a LF that
// does not follow a CR is a line end, CR LF. For
// a terminal that decodes AVATAR the bytes of its commands are no text:
// there 0Ah is an attribute, a row or a count, and 1Ah too, so they pass as
// they are. For any other terminal every byte is text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

// Where the AVATAR decoder stands after the bytes so far.
enum class DisplayAvatar : uint8_t {
    Text,           // no command open
    Command,        // Ctrl-V came: its command byte is next
    Arguments,      // collecting a command's argument bytes
    PatternLength,  // Ctrl-V Ctrl-Y came: its length byte is next
    PatternText,    // collecting the pattern, then its count
};

// A display file as it is read, across the reads that bring it.
struct DisplayFile {
    bool avatar = false;       // the bytes will be decoded as AVATAR
    bool ended = false;        // its Ctrl-Z has come
    bool afterReturn = false;  // the last text byte was a CR
    bool lineFeedJoins = false;  // a line ended at a CR: a LF next ends it too
    DisplayAvatar stage = DisplayAvatar::Text;
    int16_t wanted = 0;        // argument bytes still to come
};

// Whether the next byte of the file belongs to an AVATAR command (its
// lead-in, command or argument bytes); takes it either way. Always false
// for a file not decoded as AVATAR.
bool DisplayCommandByte(DisplayFile& file, uint8_t byte);

// Appends to out what the display sends of the file's next bytes; nothing
// once the file has ended.
void DisplayFileSend(DisplayFile& file, std::string_view bytes, std::string& out);
// The whole file as the display sends it.
std::string DisplayFileBytes(std::string_view bytes, bool avatar);

// The file's next line from pos, which moves past its end: a text CR, LF or
// CR LF, or the file's Ctrl-Z. False when no line is left.
bool DisplayFileLine(DisplayFile& file, std::string_view bytes, size_t& pos,
                     std::string_view& line);

// How a line's bytes in one part of a file end.
enum class DisplayLineEnd : uint8_t {
    Part,  // the part ended: the line may go on in the next one
    Line,  // a line end was taken
    File,  // the file ended (its Ctrl-Z, or it had ended before)
};
// The bytes of the line at pos in one part of the file (text), up to its
// end; pos moves past what was taken. A CR LF cut between two parts is one
// line end.
DisplayLineEnd DisplayFileLinePart(DisplayFile& file, std::string_view bytes, size_t& pos,
                                   std::string_view& text);

// A SAUCE record: the last 128 bytes of a file, "SAUCE00" first.
inline constexpr size_t SauceRecordSize = 128;
// Whether bytes, the end of a file, end in a SAUCE record.
bool EndsInSauce(std::string_view bytes);

}  // namespace morvan
