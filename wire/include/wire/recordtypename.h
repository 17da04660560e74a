#pragma once
// How a record's "type" text is matched against the names of the record
// types: ASCII letters in any case, nothing else folded, whatever the
// process locale. The boards' reader and the cloud's check both match by it,
// so that a type one side reads is the type the other side judges. Plain
// C++, for code that links nothing of the record library.

#include <cstring>
#include <string>

inline bool SameRecordTypeName(const std::string& text, const char* name)
{
    const size_t n = std::strlen(name);
    if (text.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char a = text[i], b = name[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}
