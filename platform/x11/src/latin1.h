#pragma once
// X titles of type STRING are Latin-1; the rest of the program speaks UTF-8.

#include <string>

namespace platform::x11 {

inline std::string Latin1ToUtf8(const std::string& in)
{
    std::string out;
    for (unsigned char c : in) {
        if (c < 0x80) {
            out += char(c);
        } else {
            out += char(0xc0 | (c >> 6));
            out += char(0x80 | (c & 0x3f));
        }
    }
    return out;
}

} // namespace platform::x11
