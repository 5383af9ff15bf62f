#pragma once
// Stored 7-bit records hold their fields joined by the grave accent.

#include <initializer_list>
#include <string>
#include <string_view>

namespace orbisk::demo {

// Every part is a field, an empty first one included.
inline std::string join_fields(std::initializer_list<std::string_view> parts) {
    std::string out;
    bool first = true;
    for (std::string_view p : parts) {
        if (!first) out += '`';
        out += p;
        first = false;
    }
    return out;
}

}  // namespace orbisk::demo
