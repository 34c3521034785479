// Text helpers shared by start-up and the library.
#include "door/door.h"

#include <string>

std::string NumText(int32_t n) { return std::to_string(n); }

std::string ProperName(std::string_view text) {
    std::string name(text);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    auto upper = [](char& c) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    };
    if (!name.empty()) upper(name[0]);
    for (size_t i = 0; i + 1 < name.size(); ++i) {
        char c = name[i];
        if (c == '\'' || c == ' ' || c == '-' || c == '.') upper(name[i + 1]);
    }
    return name;
}
