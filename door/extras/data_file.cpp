// The door's data files: names in the machine's data directory.
#include "door/extras/data_file.h"

#include "platform/services.h"

namespace morvan {

std::string DoorDataPath(std::string_view name) {
    std::string dir = DataDirectory();
    return dir.empty() ? std::string{} : dir + std::string(name);
}

bool DoorDataRead(std::string_view name, std::string& bytes) {
    const std::string path = DoorDataPath(name);
    if (path.empty()) {
        bytes.clear();
        return false;
    }
    return FileRead(path, bytes);
}

bool DoorDataWrite(std::string_view name, std::string_view bytes) {
    const std::string path = DoorDataPath(name);
    return !path.empty() && FileReplace(path, bytes);
}

}  // namespace morvan
