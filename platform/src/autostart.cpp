/*
 * Keeps programs in the desktop's autostart folder as .desktop files, one per entry name, and can
 * write, remove and read them back. Writing turns the program and its arguments into one Exec
 * value, quoted word by word and then string-escaped; reading undoes the two layers in the
 * opposite order. Setting, removing and reading all get their file from the same path function,
 * which yields an empty path for an unusable name, and they then fail before touching the disk. No
 * state is kept between calls.
 */
#include "platform/autostart.h"

#include "platform/folders.h"
#include "platform/text.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool PlainName(const std::wstring& name)
{
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // A slash would lead out of the startup folder, and an embedded NUL would cut the path short
    // once it is passed on as a C string.
    return name.find(L'/') == std::wstring::npos && name.find(L'\0') == std::wstring::npos;
}

// Backslash, newline, tab and carriage return as the format's string escapes.
std::string EscapeString(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

// Accepts \s for a space as well, which EscapeString never writes. An unknown escape or a lone
// backslash at the end fails, and out may then hold the part decoded so far.
bool UnescapeString(const std::string& text, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            *out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': *out += '\\'; break;
        case 'n': *out += '\n'; break;
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 's': *out += ' '; break;
        default: return false;
        }
    }
    return true;
}

} // namespace

// Every word is quoted, so spaces and empty arguments survive. The escaping is layered: a\b
// becomes "a\\b" by the quoting and "a\\\\b" by EscapeString, while 50% becomes "50%%".
std::string QuoteExecLine(const std::vector<std::string>& words)
{
    std::string line;
    for (const std::string& w : words) {
        if (!line.empty())
            line += ' ';
        line += '"';
        for (char c : w) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                line += '\\';
            if (c == '%')
                line += '%';
            line += c;
        }
        line += '"';
    }
    return EscapeString(line);
}

// Returns false for a bad escape, a single %, an open quote or a line without words; words may
// already hold some entries by then.
bool SplitExecLine(const std::string& escaped, std::vector<std::string>* words)
{
    std::string line;
    if (!UnescapeString(escaped, &line))
        return false;
    words->clear();
    std::string word;
    // Kept apart from word.empty() so that "" still counts as an argument, an empty one.
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                // Ends the quoting but not the word: a"b c"d is the single word ab cd.
                quoted = false;
            } else if (c == '\\' && i + 1 < line.size()) {
                word += line[++i];
            } else if (c == '%') {
                if (i + 1 >= line.size() || line[i + 1] != '%')
                    return false;
                word += line[++i];
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ') {
            if (inWord)
                words->push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%') {
            // Only "%%" stands for itself; field codes never appear in our entries.
            if (i + 1 >= line.size() || line[i + 1] != '%')
                return false;
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (quoted)
        return false;
    if (inWord)
        words->push_back(word);
    return !words->empty();
}

std::wstring LogonEntryPath(const std::wstring& name)
{
    const std::wstring folder = GetKnownFolderPath(KnownFolder::Startup);
    if (folder.empty() || !PlainName(name))
        return std::wstring();
    return folder + L"/" + name + L".desktop";
}

bool SetLogonEntry(const std::wstring& name, const std::wstring& program, const std::vector<std::wstring>& arguments)
{
    const std::wstring path = LogonEntryPath(name);
    if (path.empty() || program.empty())
        return false;
    if (!CreateFolderTree(GetKnownFolderPath(KnownFolder::Startup)))
        return false;
    std::vector<std::string> words{WideToUtf8(program)};
    for (const std::wstring& a : arguments)
        words.push_back(WideToUtf8(a));
    std::ostringstream text;
    text << "[Desktop Entry]\n"
         << "Type=Application\n"
         << "Name=" << EscapeString(WideToUtf8(name)) << "\n"
         << "Exec=" << QuoteExecLine(words) << "\n"
         << "Terminal=false\n"
         << "X-GNOME-Autostart-enabled=true\n";
    const std::string target = WideToUtf8(path);
    // Written beside the target and renamed over it, so a reader finds either the old entry or the
    // complete new one, and a failed write leaves the old one in place.
    const std::string temp = target + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text.str();
        // Pushes the buffered text out now, so that a write error shows in the check below, before
        // the rename.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool RemoveLogonEntry(const std::wstring& name)
{
    const std::wstring path = LogonEntryPath(name);
    if (path.empty())
        return false;
    const std::string target = WideToUtf8(path);
    struct stat st;
    // An entry that is not there counts as removed. lstat looks at a link itself, so a dangling
    // one is still found and unlinked.
    if (lstat(target.c_str(), &st) != 0)
        return true;
    return unlink(target.c_str()) == 0;
}

// The first Exec line of the main group decides, and if it cannot be split the read fails. Either
// output may be null, and both stay untouched on failure.
bool ReadLogonEntry(const std::wstring& name, std::wstring* program, std::vector<std::wstring>* arguments)
{
    const std::wstring path = LogonEntryPath(name);
    if (path.empty())
        return false;
    std::ifstream in(WideToUtf8(path), std::ios::binary);
    if (!in)
        return false;
    std::string line;
    bool inMain = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Other groups may have Exec lines of their own, which must not be taken for the
            // entry's command.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain || line.compare(0, 5, "Exec=") != 0)
            continue;
        std::vector<std::string> words;
        if (!SplitExecLine(line.substr(5), &words))
            return false;
        if (program)
            *program = Utf8ToWide(words[0]);
        if (arguments) {
            arguments->clear();
            for (size_t i = 1; i < words.size(); ++i)
                arguments->push_back(Utf8ToWide(words[i]));
        }
        return true;
    }
    return false;
}

} // namespace platform
