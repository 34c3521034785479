// Doors whose own texts are UTF-8: shown to the caller in code page 437,
// and the caller's code page 437 text kept as UTF-8 in the door's files.
#pragma once

#include <string>
#include <string_view>

namespace morvan {

// The UTF-8 text in code page 437. A character that code page 437 lacks,
// one whose only form is a control code (the terminal would act on it)
// and each byte of a broken sequence become "?"; ASCII, controls included,
// passes as it is, so colour sequences and line ends still work.
std::string Cp437FromUtf8(std::string_view utf8);
// Code page 437 text (what a caller typed, what a display file holds) in
// UTF-8; bytes below 80h, the control codes among them, stay as they are.
std::string Utf8FromCp437(std::string_view text);
// DoorPrint and DoorPrintLine of Cp437FromUtf8(utf8); may end the door.
void DoorPrintUtf8(std::string_view utf8);
void DoorPrintLineUtf8(std::string_view utf8);

}  // namespace morvan
