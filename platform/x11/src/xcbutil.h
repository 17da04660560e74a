#pragma once
// Small pieces both X11 modules use.

#include <cstdlib>
#include <memory>
#include <string>

namespace platform::x11 {

// An xcb reply, freed as xcb asks.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// X titles of type STRING are Latin-1; the rest of the program speaks UTF-8.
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
