// The local console's own services, as a BASIC program has them: clear,
// cursor, colour, print and line input. They work on the text page and the
// local keyboard only; nothing here reaches the caller's line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvan {

// The console's colour as at program start (for tests that run many doors).
void ConsoleReset();
void ConsoleCls();                               // whole screen, cursor home
void ConsoleLocate(int16_t row, int16_t col);    // 1-based
void ConsoleColor(int16_t foreground, int16_t background);
void ConsolePrint(std::string_view text);        // CR, LF, CR LF are line ends
// Shows the prompt at the cursor, edits a line on the local screen in the
// console colour and returns it when Enter is pressed (the cursor then
// stands on the next line). Headless: an empty line at once.
std::string ConsoleLineInput(std::string_view prompt);

}  // namespace morvan
