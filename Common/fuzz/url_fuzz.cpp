// Fuzz entry for the URL parser: any text parses without a crash, present
// parts are never empty, and the written form parses again.
#include "Common/url.h"
#include "Common/wformat.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

// A failed check aborts, which the fuzzer reports as a crash; text that merely parses oddly
// returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Util::Format::Utf8ToWide(std::string(reinterpret_cast<const char*>(data), size));
    Util::Url url;
    // Parse gets a pointer without a length, so a zero character ends the text early.
    url.Parse(text.c_str());
    const wchar_t* parts[] = {url.GetScheme(), url.GetUserNameW(), url.GetPassword(), url.GetHostName(),
                              url.GetPort(),   url.GetPath(),      url.GetFragment()};
    // An absent part is null; a non-null pointer to an empty string breaks the rule.
    for (const wchar_t* p : parts)
        if (p && !*p)
            std::abort();
    const std::wstring dumped = url.Dump();
    Util::Url again;
    again.Parse(dumped.c_str());
    again.Dump();
    // Called for its own sake, also when the text gave no scheme.
    url.GetDefaultPortAsInteger();
    return 0;
}

std::vector<uint8_t> FuzzSeedInput(std::mt19937& rng)
{
    static const char* const kSeeds[] = {
        "http://me:pw@server:8080/a/b?x=1&y=two#top", "https://server", "server:80x", "mailto:someone",
        "h?a=1&a=2", "h?a=1&a=", "wss://h/p?k=v#f", "ftp://anon@files/dir/", "//h", "h?&x=1=2&&"};
    // The seed carries no terminating zero.
    const std::string s = kSeeds[rng() % (sizeof kSeeds / sizeof kSeeds[0])];
    return std::vector<uint8_t>(s.begin(), s.end());
}
