// The door's own data files, kept in its data directory: the machine
// setting MORVAN_DATA_DIR, else $XDG_DATA_HOME/<program name>/ (by default
// ~/.local/share/<program name>/; drive C: with no HOME), made when first
// needed.
#pragma once

#include <string>
#include <string_view>

namespace morvan {

// The data file's full name ("/home/bbs/.local/share/wall/WALL.DAT");
// empty when there is no data directory.
std::string DoorDataPath(std::string_view name);
// Reads the whole data file; false (and bytes empty) when there is none.
bool DoorDataRead(std::string_view name, std::string& bytes);
// Replaces the data file whole (FileReplace): a door ended mid-write
// leaves the old file or the new one. False when it cannot be written.
bool DoorDataWrite(std::string_view name, std::string_view bytes);

}  // namespace morvan
