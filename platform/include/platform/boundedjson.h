#pragma once

// The one way a RapidJSON document is filled from outside text (a peer's
// board message, the board service's pages, a file): the text is refused
// when longer than the caller's bound, and the parse stops at the first
// container nested deeper than the depth bound. The parse is iterative, so
// neither the parser nor the callers' walks of the value recurse past the
// bound, however the text is made. Header only, no Qt.

#include <rapidjson/document.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace platform::boundedjson {

// As deep as the jsoncpp reader of the same texts reads.
inline constexpr unsigned kMaxDepth = 64;

enum class Result {
    Parsed,
    TooLarge,  // longer than the bound: not looked at
    TooDeep,   // a container deeper than the bound
    Malformed, // not one JSON value
};

namespace detail {

// Hands every event on to the document, counting open containers.
template <typename Handler>
class DepthCounter {
public:
    DepthCounter(Handler& next, unsigned maxDepth) : m_next(next), m_max(maxDepth) {}
    bool tooDeep() const { return m_tooDeep; }

    bool Null() { return m_next.Null(); }
    bool Bool(bool b) { return m_next.Bool(b); }
    bool Int(int i) { return m_next.Int(i); }
    bool Uint(unsigned u) { return m_next.Uint(u); }
    bool Int64(int64_t i) { return m_next.Int64(i); }
    bool Uint64(uint64_t u) { return m_next.Uint64(u); }
    bool Double(double d) { return m_next.Double(d); }
    template <typename Ch>
    bool RawNumber(const Ch* s, rapidjson::SizeType n, bool copy)
    {
        return m_next.RawNumber(s, n, copy);
    }
    template <typename Ch>
    bool String(const Ch* s, rapidjson::SizeType n, bool copy)
    {
        return m_next.String(s, n, copy);
    }
    template <typename Ch>
    bool Key(const Ch* s, rapidjson::SizeType n, bool copy)
    {
        return m_next.Key(s, n, copy);
    }
    bool StartObject() { return open() && m_next.StartObject(); }
    bool EndObject(rapidjson::SizeType n)
    {
        --m_depth;
        return m_next.EndObject(n);
    }
    bool StartArray() { return open() && m_next.StartArray(); }
    bool EndArray(rapidjson::SizeType n)
    {
        --m_depth;
        return m_next.EndArray(n);
    }

private:
    bool open()
    {
        if (++m_depth <= m_max)
            return true;
        m_tooDeep = true;
        return false;
    }

    Handler& m_next;
    const unsigned m_max;
    unsigned m_depth = 0;
    bool m_tooDeep = false;
};

} // namespace detail

namespace detail {

// Runs the events of [text, text + size) into handler.
template <typename Encoding, typename Handler>
Result Run(Handler& handler, const char* text, size_t size, size_t maxBytes, unsigned maxDepth)
{
    if (text == nullptr && size != 0)
        return Result::Malformed;
    if (size > maxBytes)
        return Result::TooLarge;
    rapidjson::MemoryStream bytes(text ? text : "", size);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(bytes);
    DepthCounter<Handler> counter(handler, maxDepth);
    rapidjson::GenericReader<rapidjson::UTF8<>, Encoding, rapidjson::CrtAllocator> reader;
    const rapidjson::ParseResult r = reader.template Parse<rapidjson::kParseIterativeFlag>(in, counter);
    // The reader takes a NUL for the end: what follows one is not read.
    if (!r.IsError())
        return in.Tell() == size ? Result::Parsed : Result::Malformed;
    return counter.tooDeep() ? Result::TooDeep : Result::Malformed;
}

} // namespace detail

// Fills doc from the UTF-8 text [text, text + size); on anything but Parsed
// doc is left null. A NUL inside the text is malformed, as is trailing text.
template <typename Document>
Result Parse(Document& doc, const char* text, size_t size, size_t maxBytes, unsigned maxDepth = kMaxDepth)
{
    doc.SetNull();
    Result result = Result::Malformed;
    auto generate = [&](Document& handler) {
        result = detail::Run<typename Document::EncodingType>(handler, text, size, maxBytes, maxDepth);
        return result == Result::Parsed;
    };
    doc.Populate(generate);
    if (result != Result::Parsed)
        doc.SetNull();
    return result;
}

// What Parse would say of the text, without keeping any value.
inline Result Check(const char* text, size_t size, size_t maxBytes, unsigned maxDepth = kMaxDepth)
{
    rapidjson::BaseReaderHandler<rapidjson::UTF8<>> none;
    return detail::Run<rapidjson::UTF8<>>(none, text, size, maxBytes, maxDepth);
}

template <typename Text, typename = std::enable_if_t<std::is_same_v<Text, std::string>>>
Result Check(const Text& text, size_t maxBytes, unsigned maxDepth = kMaxDepth)
{
    return Check(text.data(), text.size(), maxBytes, maxDepth);
}

// (A template so that a pointer and a length never read as a text.)
template <typename Document, typename Text, typename = std::enable_if_t<std::is_same_v<Text, std::string>>>
Result Parse(Document& doc, const Text& text, size_t maxBytes, unsigned maxDepth = kMaxDepth)
{
    return Parse(doc, text.data(), text.size(), maxBytes, maxDepth);
}

} // namespace platform::boundedjson
