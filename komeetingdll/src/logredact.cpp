#include "komeetingdll/logredact.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

// The masker runs on whatever thread logs, also while the process ends
// (engine threads logging after main returned), so it holds nothing that
// static destruction takes away: its patterns are made once and never freed,
// and each call brings its own match data.

namespace {

// Names whose values are secrets; matched as the end of a field name, so
// "access_token", "appKey" and "ms_speech_key" are caught and "signal" is not.
constexpr const char* kSecretName =
    R"re([A-Za-z0-9_.-]*?(?:token|secret|key|passw(?:or)?d|pwd|passwd|sign|signature|ticket|cookie|authorization|)re"
    R"re(credential|auth_?code|verify_?code)s?)re";
constexpr const char* kPhoneName = R"re([A-Za-z0-9_.-]*?(?:phone|mobile|telephone)(?:_?num(?:ber)?)?)re";

pcre2_code* Compile(const std::string& pattern, bool caseless)
{
    int error = 0;
    PCRE2_SIZE at = 0;
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
    if (caseless)
        options |= PCRE2_CASELESS;
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.c_str()), pattern.size(), options, &error, &at, nullptr);
    if (!code) {
        // Our own constant patterns: a mistake in one is the program's.
        std::fprintf(stderr, "log mask pattern fails at %zu: %d\n", size_t(at), error);
        std::abort();
    }
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // without JIT it still matches, slower
    return code;
}

// What a match's groups hold.
class Groups {
public:
    Groups(const std::string& text, const PCRE2_SIZE* ovector, uint32_t count)
        : text_(text), ovector_(ovector), count_(count)
    {
    }
    bool Has(uint32_t n) const { return n < count_ && ovector_[2 * n] != PCRE2_UNSET; }
    std::string operator[](uint32_t n) const
    {
        if (!Has(n))
            return {};
        return text_.substr(ovector_[2 * n], ovector_[2 * n + 1] - ovector_[2 * n]);
    }

private:
    const std::string& text_;
    const PCRE2_SIZE* ovector_;
    uint32_t count_;
};

using Rewrite = std::function<std::string(const Groups&)>;

size_t NextCodePoint(const std::string& text, size_t at)
{
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Every match of `re` in `text` replaced by what `rewrite` makes of it.
std::string ReplaceEach(const std::string& text, const pcre2_code* re, const Rewrite& rewrite)
{
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(re, nullptr);
    if (!md)
        return text;
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    bool matched = false;
    while (from <= text.size()) {
        const int rc =
            pcre2_match(re, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), from, 0, md, nullptr);
        if (rc < 0)
            break;
        matched = true;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        const size_t start = ov[0];
        const size_t end = ov[1];
        out.append(text, copied, start - copied);
        out += rewrite(Groups(text, ov, pcre2_get_ovector_count(md)));
        copied = end;
        from = end > start ? end : NextCodePoint(text, end);
        if (end == start && end < text.size()) {
            out.append(text, end, from - end);
            copied = from;
        }
    }
    pcre2_match_data_free(md);
    if (!matched)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

size_t CodePoints(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// The byte offset of code point `n` in `s`.
size_t OffsetOf(const std::string& s, size_t n)
{
    size_t at = 0;
    while (n-- > 0 && at < s.size())
        at = NextCodePoint(s, at);
    return at;
}

std::string Hidden(const std::string& value)
{
    return value.empty() ? value : std::string("***");
}

std::string PhoneHidden(const std::string& value)
{
    const size_t length = CodePoints(value);
    if (length <= 7)
        return Hidden(value);
    return value.substr(0, OffsetOf(value, 3)) + std::string(length - 7, '*') + value.substr(OffsetOf(value, length - 4));
}

// The values of fields whose names match one pattern, in each form a field
// reaches a log line.
struct FieldMask {
    FieldMask(const std::string& name, std::string (*hideValue)(const std::string&))
        // A quoted name and a quoted value, the same quote (", \" or ')
        // around both: JSON, JSON inside a JSON text, dumps of other kinds.
        : quoted(Compile(R"re(((\\*)(["'])(?:)re" + name + R"re()\2\3\s*[:=]\s*\2\3)((?:\\.|[^\\])*?)(\2\3))re", true)),
          // A quoted name and a bare value (a JSON number).
          quotedBare(Compile(R"re(((\\*)(["'])(?:)re" + name + R"re()\2\3\s*:\s*)(-?[0-9][0-9.]*))re", true)),
          // A bare name: "name=value" (queries, INI lines, command lines)
          // and "name: value" (our own lines), the value quoted or not.
          bare(Compile(R"re(((?<![A-Za-z0-9_."'\\-])(?:)re" + name +
                           R"re()\s*[:=]\s*)(?:"([^"]*)"|([^\s&;,"'}\])]+)))re",
                       true)),
          hide(hideValue)
    {
    }
    std::string apply(std::string text) const
    {
        text = ReplaceEach(text, quoted, [&](const Groups& g) { return g[1] + hide(g[4]) + g[5]; });
        text = ReplaceEach(text, quotedBare, [&](const Groups& g) { return g[1] + hide(g[4]); });
        return ReplaceEach(text, bare, [&](const Groups& g) {
            if (g.Has(2))
                return g[1] + '"' + hide(g[2]) + '"';
            return g[1] + hide(g[3]);
        });
    }
    const pcre2_code* quoted;
    const pcre2_code* quotedBare;
    const pcre2_code* bare;
    std::string (*hide)(const std::string&);
};

struct Masks {
    const pcre2_code* bearer = Compile(R"re(\b(Bearer)\s+[A-Za-z0-9._~+/=-]+)re", true);
    const pcre2_code* jwt = Compile(R"re(\beyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*)re", false);
    FieldMask secrets{kSecretName, &Hidden};
    FieldMask phones{kPhoneName, &PhoneHidden};
    // Mainland mobile numbers wherever they stand, written whole or in
    // groups; digits inside a longer number (a time, an id) are left alone.
    const pcre2_code* mobile =
        Compile(R"re((?<![0-9])((?:\+?86[- ]?)?1[3-9][0-9])-?([0-9]{4})-?([0-9]{4})(?![0-9]))re", false);
};

const Masks& TheMasks()
{
    // Never destroyed, see above.
    static const Masks* masks = new Masks;
    return *masks;
}

} // namespace

std::string MaskLogSecretsUtf8(const std::string& line)
{
    const Masks& m = TheMasks();
    // Tokens that stand on their own first, so that a field holding one
    // ("Authorization: Bearer ...") loses its whole value.
    std::string text = ReplaceEach(line, m.bearer, [](const Groups& g) { return g[1] + " ***"; });
    text = ReplaceEach(text, m.jwt, [](const Groups&) { return std::string("***"); });
    text = m.phones.apply(m.secrets.apply(text));
    return ReplaceEach(text, m.mobile, [](const Groups& g) { return g[1] + "****" + g[3]; });
}

QString MaskLogSecrets(const QString& line)
{
    const QByteArray utf8 = line.toUtf8();
    return QString::fromStdString(MaskLogSecretsUtf8(std::string(utf8.constData(), size_t(utf8.size()))));
}

QString CutForLog(const QString& text, int limit)
{
    if (limit < 0 || text.size() <= limit)
        return text;
    return text.left(limit) + QStringLiteral("...(%1 chars)").arg(text.size());
}
