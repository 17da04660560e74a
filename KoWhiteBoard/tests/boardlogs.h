#pragma once
// The board's log files as text, for tests that read what the board logged.

#include <Common/path.h>
#include <platform/text.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kowb::test {

// Every line the board's log files hold (UTF-16 on disk).
inline std::string ReadLogs()
{
    std::string text;
    const std::string folder = platform::WideToUtf8(Util::Path::GetLogFolder(0).GetString());
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::u16string utf16;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            utf16.push_back(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
        text += platform::Utf16ToUtf8(utf16);
    }
    return text;
}

} // namespace kowb::test
