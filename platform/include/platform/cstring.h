/*
 * Keeps the text in one std::basic_string and puts an int-based interface over it: positions and
 * counts are clamped before they reach the standard calls, and a search without a hit comes back
 * as -1. Null text counts as empty when strings are built, assigned, compared or joined. One
 * template serves both widths; the overloads in detail pick the wide or narrow formatting, case
 * and blank rules by character type. Editing methods change the string in place, while Mid, Left,
 * Right, Tokenize and the Span methods return new strings. A pointer from GetString or GetBuffer
 * holds only until the string is next changed.
 */
#pragma once

// CString (wide) and CStringA (narrow, UTF-8): the string class operations
// the system's code uses, over std::basic_string. Positions and lengths are
// in characters (wchar_t / bytes). Format follows the Windows printf rules
// of platform::FormatW/FormatA. Converting between the two goes through
// UTF-8.

#include "platform/text.h"
#include "platform/types.h"

#include <algorithm>
#include <cstdarg>
#include <cwctype>
#include <string>

namespace platform {

namespace detail {
inline std::wstring vformat(const wchar_t* format, va_list args) { return VFormatW(format, args); }
inline std::string vformat(const char* format, va_list args) { return VFormatA(format, args); }
inline std::wstring convertText(const char* s) { return s ? Utf8ToWide(s) : std::wstring(); }
inline std::string convertNarrow(const wchar_t* s) { return s ? WideToUtf8(s) : std::string(); }
inline wchar_t lowerChar(wchar_t c) { return ToLowerChar(c); }
// Only ASCII letters change, so the bytes of a multi-byte UTF-8 character pass through untouched.
inline char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline wchar_t upperChar(wchar_t c) { return ToUpperChar(c); }
inline char upperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline bool isSpace(wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; }
// The range '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage return.
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
} // namespace detail

// Ch is the string's own character type and Other that of its counterpart; the two instantiations
// swap them, which lets each be built from the other.
template <typename Ch, typename Other>
class CStringT {
public:
    using Std = std::basic_string<Ch>;
    using PCXSTR = const Ch*;

    CStringT() = default;
    CStringT(const Ch* s) : m_s(s ? s : Std()) {}
    // Copies exactly length characters, nulls included, so s must have that many to read. A
    // negative length gives an empty string.
    CStringT(const Ch* s, int length) : m_s(s ? Std(s, static_cast<size_t>(std::max(length, 0))) : Std()) {}
    CStringT(const Std& s) : m_s(s) {}
    CStringT(Std&& s) : m_s(std::move(s)) {}
    // Explicit, so a lone character or number does not silently become a string argument. A repeat
    // of zero or less gives an empty string.
    explicit CStringT(Ch c, int repeat = 1) : m_s(static_cast<size_t>(std::max(repeat, 0)), c) {}
    CStringT(const Other* s) : m_s(convert(s)) {}
    // The text travels as a null-terminated pointer, so anything after an embedded null is not
    // carried over.
    CStringT(const CStringT<Other, Ch>& other) : m_s(convert(other.GetString())) {}

    // Lets the string be passed wherever a constant character pointer is expected. Several
    // overloads below exist because this conversion would otherwise compete with them.
    operator PCXSTR() const { return m_s.c_str(); }
    PCXSTR GetString() const { return m_s.c_str(); }
    const Std& str() const { return m_s; }
    Std& str() { return m_s; }

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    // Out-of-range positions give 0 rather than reading past the end.
    Ch GetAt(int i) const { return (i >= 0 && i < GetLength()) ? m_s[static_cast<size_t>(i)] : Ch(0); }
    void SetAt(int i, Ch c)
    {
        if (i >= 0 && i < GetLength())
            m_s[static_cast<size_t>(i)] = c;
    }
    Ch operator[](int i) const { return GetAt(i); }
    // With an int overload alone, a size_t index would be ambiguous: the compiler could equally
    // convert the string to a pointer and index that.
    Ch operator[](size_t i) const { return GetAt(static_cast<int>(i)); }

    CStringT Mid(int first) const { return Mid(first, GetLength()); }
    // A negative first moves to 0 without shortening count: on "hello", Mid(-2, 3) gives "hel". A
    // count past the end is cut by substr, so Mid(3, 10) gives "lo".
    CStringT Mid(int first, int count) const
    {
        first = std::max(first, 0);
        count = std::max(count, 0);
        // substr throws for a position beyond the end, so such a start is answered here with an
        // empty string.
        if (first >= GetLength())
            return CStringT();
        return CStringT(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
    }
    CStringT Left(int count) const { return Mid(0, count); }
    CStringT Right(int count) const
    {
        // Without the upper limit the subtraction below would wrap around for a count longer than
        // the string.
        count = std::clamp(count, 0, GetLength());
        return CStringT(m_s.substr(m_s.size() - static_cast<size_t>(count)));
    }

    // -1 when not found; an empty needle is found at start.
    int Find(Ch c, int start = 0) const { return pos(m_s.find(c, clampStart(start))); }
    int Find(PCXSTR sub, int start = 0) const
    {
        if (!sub || start > GetLength())
            return -1;
        return pos(m_s.find(sub, clampStart(start)));
    }
    int ReverseFind(Ch c) const { return pos(m_s.rfind(c)); }
    int FindOneOf(PCXSTR chars) const { return chars ? pos(m_s.find_first_of(chars)) : -1; }

    // Returns the number of replacements; an empty old text replaces nothing.
    int Replace(PCXSTR oldText, PCXSTR newText)
    {
        if (!oldText || !*oldText)
            return 0;
        // Both texts are copied first because either pointer may point into this string, whose
        // buffer the loop changes.
        const Std from(oldText), to(newText ? newText : Std());
        int n = 0;
        // The search resumes after the inserted text, so replacing "a" with "aa" ends instead of
        // matching its own output.
        for (size_t p = m_s.find(from); p != Std::npos; p = m_s.find(from, p + to.size())) {
            m_s.replace(p, from.size(), to);
            ++n;
        }
        return n;
    }
    int Replace(Ch oldChar, Ch newChar)
    {
        int n = 0;
        for (auto& c : m_s)
            if (c == oldChar) {
                c = newChar;
                ++n;
            }
        return n;
    }
    int Remove(Ch c)
    {
        const size_t before = m_s.size();
        m_s.erase(std::remove(m_s.begin(), m_s.end(), c), m_s.end());
        return static_cast<int>(before - m_s.size());
    }
    int Insert(int index, PCXSTR text)
    {
        // An index past the end appends and a negative one inserts at the front.
        if (text)
            m_s.insert(static_cast<size_t>(std::clamp(index, 0, GetLength())), text);
        return GetLength();
    }
    int Insert(int index, Ch c)
    {
        m_s.insert(m_s.begin() + std::clamp(index, 0, GetLength()), c);
        return GetLength();
    }
    int Delete(int index, int count = 1)
    {
        index = std::max(index, 0);
        // erase cuts a count that runs past the end; it would throw for an index beyond it, hence
        // the check.
        if (index < GetLength() && count > 0)
            m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
        return GetLength();
    }

    CStringT& TrimLeft()
    {
        size_t i = 0;
        while (i < m_s.size() && detail::isSpace(m_s[i]))
            ++i;
        m_s.erase(0, i);
        return *this;
    }
    CStringT& TrimRight()
    {
        while (!m_s.empty() && detail::isSpace(m_s.back()))
            m_s.pop_back();
        return *this;
    }
    // The right end goes first, which leaves fewer characters to move when the front is erased.
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& TrimLeft(Ch c)
    {
        // Builds a null-terminated set of one for the overload below. For a null character the set
        // is empty and nothing is trimmed.
        const Ch set[2] = {c, 0};
        return TrimLeft(set);
    }
    CStringT& TrimRight(Ch c)
    {
        const Ch set[2] = {c, 0};
        return TrimRight(set);
    }
    CStringT& Trim(Ch c) { return TrimRight(c).TrimLeft(c); }
    CStringT& TrimLeft(PCXSTR set)
    {
        // When every character is in the set the search gives npos, and min turns that into
        // erasing the whole string.
        if (set)
            m_s.erase(0, std::min(m_s.find_first_not_of(set), m_s.size()));
        return *this;
    }
    CStringT& TrimRight(PCXSTR set)
    {
        if (set) {
            const size_t last = m_s.find_last_not_of(set);
            m_s.erase(last == Std::npos ? 0 : last + 1);
        }
        return *this;
    }
    CStringT& Trim(PCXSTR set) { return TrimRight(set).TrimLeft(set); }

    CStringT& MakeLower()
    {
        for (auto& c : m_s)
            c = detail::lowerChar(c);
        return *this;
    }
    CStringT& MakeUpper()
    {
        for (auto& c : m_s)
            c = detail::upperChar(c);
        return *this;
    }
    CStringT& MakeReverse()
    {
        std::reverse(m_s.begin(), m_s.end());
        return *this;
    }

    int Compare(PCXSTR other) const
    {
        // Null compares as an empty string. The result is brought down to -1, 0 or 1, since
        // compare promises only a sign.
        const int r = m_s.compare(other ? other : Std());
        return r < 0 ? -1 : (r > 0 ? 1 : 0);
    }
    int CompareNoCase(PCXSTR other) const
    {
        const Std b(other ? other : Std());
        const size_t n = std::min(m_s.size(), b.size());
        for (size_t i = 0; i < n; ++i) {
            const Ch x = detail::lowerChar(m_s[i]), y = detail::lowerChar(b[i]);
            if (x != y)
                return x < y ? -1 : 1;
        }
        // With the common part equal the shorter string comes first: "AB" against "abc" gives -1.
        return m_s.size() == b.size() ? 0 : (m_s.size() < b.size() ? -1 : 1);
    }

    // On a refused format the string becomes empty.
    void Format(PCXSTR format, ...)
    {
        va_list args;
        va_start(args, format);
        // The new text is complete before the old is replaced, so an argument may point into this
        // string.
        m_s = detail::vformat(format, args);
        va_end(args);
    }
    // The caller still owns args: it must call va_end and not read further arguments from it after
    // this call.
    void FormatV(PCXSTR format, va_list args) { m_s = detail::vformat(format, args); }
    void AppendFormat(PCXSTR format, ...)
    {
        va_list args;
        va_start(args, format);
        m_s += detail::vformat(format, args);
        va_end(args);
    }

    // The next token after *start, skipping leading delimiters; at the end an
    // empty string and start = -1.
    CStringT Tokenize(PCXSTR delimiters, int& start) const
    {
        if (start < 0 || !delimiters) {
            start = -1;
            return CStringT();
        }
        const size_t b = m_s.find_first_not_of(delimiters, static_cast<size_t>(start));
        if (b == Std::npos) {
            start = -1;
            return CStringT();
        }
        size_t e = m_s.find_first_of(delimiters, b);
        if (e == Std::npos)
            e = m_s.size();
        // Steps over the one delimiter that ended the token. For "a,b" split at ",", start goes 0,
        // 2, 3 while "a" and "b" are returned; the next call finds nothing and sets -1.
        start = static_cast<int>(std::min(e + 1, m_s.size()));
        return CStringT(m_s.substr(b, e - b));
    }
    CStringT SpanIncluding(PCXSTR chars) const
    {
        // No character outside the set means the whole string matches. Null chars gives an empty
        // string here, but the whole string in SpanExcluding.
        return Left(chars ? static_cast<int>(std::min(m_s.find_first_not_of(chars), m_s.size())) : 0);
    }
    CStringT SpanExcluding(PCXSTR chars) const
    {
        return chars ? Left(static_cast<int>(std::min(m_s.find_first_of(chars), m_s.size()))) : *this;
    }

    // A writable buffer of at least minLength characters plus the null; call
    // ReleaseBuffer(newLength, or -1 to stop at the first null) after writing.
    Ch* GetBuffer() { return m_s.data(); }
    // Existing text is kept and padded with nulls, and GetLength counts the padding until
    // ReleaseBuffer. After GetBuffer(10) on "ab" the length is 10; writing "xyz" with its null and
    // releasing makes it 3.
    Ch* GetBuffer(int minLength)
    {
        const size_t want = static_cast<size_t>(std::max(minLength, 0));
        if (m_s.size() < want)
            m_s.resize(want, Ch(0));
        return m_s.data();
    }
    Ch* GetBufferSetLength(int length)
    {
        m_s.resize(static_cast<size_t>(std::max(length, 0)), Ch(0));
        return m_s.data();
    }
    void ReleaseBuffer(int newLength = -1)
    {
        if (newLength < 0) {
            const size_t z = m_s.find(Ch(0));
            if (z != Std::npos)
                m_s.resize(z);
        } else {
            // Can only shorten: a length beyond the current size leaves the string as it is.
            m_s.resize(std::min(static_cast<size_t>(newLength), m_s.size()));
        }
    }

    CStringT& operator=(const Ch* s)
    {
        // Either branch makes a temporary string first, so s may point into this string's own
        // buffer.
        m_s = s ? s : Std();
        return *this;
    }
    CStringT& operator=(const Std& s)
    {
        m_s = s;
        return *this;
    }
    CStringT& operator=(Ch c)
    {
        m_s.assign(1, c);
        return *this;
    }
    CStringT& operator=(const Other* s)
    {
        m_s = convert(s);
        return *this;
    }
    CStringT& operator+=(const CStringT& s)
    {
        m_s += s.m_s;
        return *this;
    }
    CStringT& operator+=(const Ch* s)
    {
        if (s)
            m_s += s;
        return *this;
    }
    CStringT& operator+=(const Std& s)
    {
        m_s += s;
        return *this;
    }
    CStringT& operator+=(Ch c)
    {
        m_s += c;
        return *this;
    }
    CStringT& Append(const Ch* s) { return *this += s; }
    CStringT& AppendChar(Ch c) { return *this += c; }

    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.m_s + b.m_s); }
    friend CStringT operator+(const CStringT& a, const Ch* b) { return CStringT(a.m_s + (b ? b : Std())); }
    friend CStringT operator+(const Ch* a, const CStringT& b) { return CStringT((a ? a : Std()) + b.m_s); }
    friend CStringT operator+(const CStringT& a, Ch b) { return CStringT(a.m_s + b); }
    friend CStringT operator+(Ch a, const CStringT& b) { return CStringT(Std(1, a) + b.m_s); }
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.m_s == b.m_s; }
    // The pointer overloads spare a temporary CStringT and settle an ambiguity, as the string
    // could also convert to a pointer and compare addresses. Null equals an empty string.
    friend bool operator==(const CStringT& a, const Ch* b) { return a.Compare(b) == 0; }
    friend bool operator==(const Ch* a, const CStringT& b) { return b.Compare(a) == 0; }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.m_s != b.m_s; }
    friend bool operator!=(const CStringT& a, const Ch* b) { return a.Compare(b) != 0; }
    friend bool operator!=(const Ch* a, const CStringT& b) { return b.Compare(a) != 0; }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CStringT& a, const CStringT& b) { return a.m_s > b.m_s; }

private:
    static Std convert(const Other* s)
    {
        // The character size tells the two instantiations apart; if constexpr drops the other
        // branch, whose argument type would not compile.
        if constexpr (sizeof(Ch) == sizeof(wchar_t))
            return detail::convertText(s);
        else
            return detail::convertNarrow(s);
    }
    size_t clampStart(int start) const { return static_cast<size_t>(std::max(start, 0)); }
    static int pos(size_t p) { return p == Std::npos ? -1 : static_cast<int>(p); }

    // May hold embedded nulls; GetLength counts them, while readers of GetString's pointer stop at
    // the first.
    Std m_s;
};

} // namespace platform

using CString = platform::CStringT<wchar_t, char>;
using CStringW = CString;
using CStringA = platform::CStringT<char, wchar_t>;
