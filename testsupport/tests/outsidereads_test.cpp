// jsoncpp's asInt(), asString() and the like throw when the value has another
// type, and a throw in a reader of a peer's message ends the process. This
// suite scans the shipped sources: every such call must read a value whose
// type the same expression checked just before (v.isInt() ? v.asInt() : 0,
// a switch on v.type()), everything else goes through the typed readers with
// defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How many lines above a call its type check may stand (a switch's case).
constexpr int kGuardLines = 15;

struct Finding {
    int line;
    std::string call;
};

// The expression a member call is made on, read back from `end`: names,
// member and scope steps, and bracketed or called parts taken whole.
std::string ReceiverBefore(const std::string& text, size_t end)
{
    size_t i = end;
    while (i > 0) {
        const char c = text[i - 1];
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.') {
            --i;
        } else if (c == '>' && i >= 2 && text[i - 2] == '-') {
            i -= 2;
        } else if (c == ':' && i >= 2 && text[i - 2] == ':') {
            i -= 2;
        } else if (c == ')' || c == ']') {
            const char open = c == ')' ? '(' : '[';
            int depth = 0;
            size_t j = i;
            while (j > 0) {
                const char d = text[j - 1];
                if (d == c)
                    ++depth;
                else if (d == open && --depth == 0)
                    break;
                --j;
            }
            if (j == 0)
                break;
            i = j - 1;
        } else {
            break;
        }
    }
    return text.substr(i, end - i);
}

// The checks that make each conversion safe.
const std::map<std::string, std::vector<std::string>>& Guards()
{
    static const std::map<std::string, std::vector<std::string>> guards = {
        {"Bool", {"isBool"}},
        {"Int", {"isInt"}},
        {"UInt", {"isUInt"}},
        {"Int64", {"isInt64"}},
        {"UInt64", {"isUInt64"}},
        {"String", {"isString"}},
        {"CString", {"isString"}},
        {"Double", {"isDouble", "isNumeric"}},
        {"Float", {"isDouble", "isNumeric"}},
    };
    return guards;
}

// The unchecked conversions of one source text.
std::vector<Finding> UncheckedConversions(const std::string& source)
{
    // Whole-line comments are dropped (kept as empty lines, for the numbers).
    std::vector<std::string> lines;
    {
        std::istringstream in(source);
        std::string line;
        while (std::getline(in, line)) {
            const size_t first = line.find_first_not_of(" \t");
            if (first != std::string::npos && line.compare(first, 2, "//") == 0)
                line.clear();
            lines.push_back(line);
        }
    }
    std::vector<size_t> starts;
    std::string text;
    for (const std::string& line : lines) {
        starts.push_back(text.size());
        text += line;
        text += '\n';
    }

    static const std::regex call(R"((\.|->)as(Bool|Int|UInt|Int64|UInt64|String|Double|Float|CString)\(\))");
    std::vector<Finding> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const size_t at = static_cast<size_t>(it->position(0));
        const std::string step = (*it)[1];
        const std::string kind = (*it)[2];
        const std::string receiver = ReceiverBefore(text, at);
        const int line = static_cast<int>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
        bool checked = false;
        if (!receiver.empty()) {
            const size_t from = starts[static_cast<size_t>(std::max(0, line - 1 - kGuardLines))];
            const std::string before = text.substr(from, at - from);
            std::vector<std::string> checks = {receiver + step + "type()"};
            for (const std::string& g : Guards().at(kind))
                checks.push_back(receiver + step + g + "(");
            for (const std::string& c : checks)
                checked = checked || before.find(c) != std::string::npos;
        }
        if (!checked)
            found.push_back({line, receiver + step + "as" + kind + "()"});
    }
    return found;
}

std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sources that ship: test, benchmark and fuzzing code, the end-to-end
// harness and the build trees are not among them.
bool Shipped(const fs::path& relative)
{
    static const std::vector<std::string> skippedTop = {"e2e", "testsupport", "cmake", "scripts"};
    bool first = true;
    for (const fs::path& part : relative) {
        const std::string name = part.string();
        if (name.empty())
            continue;
        if (name[0] == '.' || name == "tests" || name == "bench" || name == "fuzz")
            return false;
        if (first && (name.rfind("build", 0) == 0 ||
                      std::find(skippedTop.begin(), skippedTop.end(), name) != skippedTop.end()))
            return false;
        first = false;
    }
    const std::string ext = relative.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".hpp" || ext == ".cc";
}

struct Case {
    const char* what;
    const char* source;
    bool flagged;
};

TEST(OutsideReads, ScannerTellsCheckedConversionsFromUncheckedOnes)
{
    const Case cases[] = {
        {"default-read member", "    if (meeting.get(\"scope\", 0).asInt() == 1) {\n", true},
        {"indexed member", "    x = body[\"flag\"].asBool();\n", true},
        {"pointer member", "    return (*doc)[\"running\"].asBool();\n", true},
        {"plain value, no check", "    return v.asString();\n", true},
        {"checked the same value", "    if (v.isInt())\n        return v.asInt();\n", false},
        {"checked in one line", "    return v.isUInt64() ? v.asUInt64() : 0;\n", false},
        {"check of another expression", "    return m.get(k, \"\").isString() ? m[k].asString() : \"\";\n", true},
        {"check of another value", "    if (w.isInt())\n        return v.asInt();\n", true},
        {"too wide a check", "    if (v.isIntegral())\n        return v.asInt();\n", true},
        {"numeric check for a 64-bit read", "    return v.isNumeric() ? v.asInt64() : 0;\n", true},
        {"switch on the type", "    switch (v.type()) {\n    case Json::stringValue:\n        return v.asString();\n", false},
        {"through a pointer", "    return doc->isString() ? doc->asString() : std::string();\n", false},
        {"through a pointer, unchecked", "    return doc->asString();\n", true},
        {"number for a double", "    return v.isNumeric() ? v.asDouble() : 0;\n", false},
        {"a comment", "    // v.asInt() throws on a text\n", false},
        {"check too far above",
         "    if (v.isInt()) {}\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n    return v.asInt();\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!UncheckedConversions(c.source).empty(), c.flagged) << c.what;

    const auto found = UncheckedConversions("int a;\nint b = meeting.get(\"scope\", 0).asInt();\n");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 2);
    EXPECT_EQ(found[0].call, "meeting.get(\"scope\", 0).asInt()");
}

TEST(OutsideReads, ShippedSourcesConvertOnlyCheckedValues)
{
    const fs::path root(KM_SOURCE_DIR);
    ASSERT_TRUE(fs::is_directory(root / "outside")) << root;
    std::vector<std::string> unchecked;
    size_t scanned = 0;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), root);
        if (it->is_directory()) {
            if (!Shipped(relative / "x.cpp"))
                it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file() || !Shipped(relative))
            continue;
        ++scanned;
        for (const Finding& f : UncheckedConversions(ReadAll(it->path())))
            unchecked.push_back(relative.string() + ":" + std::to_string(f.line) + ": " + f.call);
    }
    // The tree is there: the cloud's own sources are among those read.
    EXPECT_GT(scanned, 100u);
    std::string list;
    for (const std::string& u : unchecked)
        list += "  " + u + "\n";
    EXPECT_TRUE(unchecked.empty()) << unchecked.size()
                                   << " conversions of unchecked values (read them through "
                                      "wire/jsonread.h, or check the type first):\n"
                                   << list;
}

} // namespace
