#pragma once
// Bytes as lower-case hex, for reports of test programs that must not
// carry raw bytes on a line.
#include <string>

inline std::string HexText(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}
