/*
 * Parses JSON from outside into a Qt document or a jsoncpp value under the same limits. Each form
 * first scans the nesting depth, then checks the size, and only then runs a parser, so deep input
 * never reaches a recursive one. On failure the output is empty and the optional error text says
 * why.
 */
#include "komeetingdll/outsidejson.h"

#include <QJsonParseError>

#include <exception>
#include <memory>

#include "outsidejsoncpp.h"
#include "wire/jsonread.h"

namespace OutsideJson {

// Counts open brackets without checking that they pair up, which is left to the parser. With limit
// 2, "[[]]" passes and "[[[" fails at the third bracket, while ["[["] reaches only depth 1 because
// brackets inside strings do not count.
bool WithinDepth(const char* data, size_t size, int limit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > limit)
                return false;
            break;
        case ']':
        case '}':
            // A stray closing bracket cannot push the depth below zero and so make room for deeper
            // nesting later.
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return true;
}

bool Parse(const QByteArray& text, QJsonDocument& out, QString* error)
{
    out = QJsonDocument();
    if (!WithinDepth(text.constData(), size_t(text.size()))) {
        if (error)
            *error = QStringLiteral("nested too deeply");
        return false;
    }
    if (size_t(text.size()) > kMaxBytes) {
        if (error)
            *error = QStringLiteral("too long");
        return false;
    }
    // Qt 5 keeps the last of a repeated member and leaks the first one's
    // array or object: such a text is refused before Qt reads it.
    Json::Value unique;
    if (!localcloud::jsonread::ParseUnique(text.constData(), text.constData() + text.size(), unique, kMaxBytes,
                                           kMaxDepth)) {
        if (error)
            *error = QStringLiteral("not JSON, or a member named twice");
        return false;
    }
    QJsonParseError parseError{};
    QJsonDocument doc = QJsonDocument::fromJson(text, &parseError);
    if (parseError.error != QJsonParseError::NoError || doc.isNull()) {
        if (error)
            *error = parseError.errorString();
        return false;
    }
    // Assigned only after every check has passed, so a caller never sees a half-accepted document.
    out = doc;
    return true;
}

bool Parse(const char* begin, const char* end, Json::Value& out, std::string* error)
{
    out = Json::Value();
    // The pointer tests come first, since the size is only meaningful for a proper range.
    if (!begin || end < begin || !WithinDepth(begin, size_t(end - begin))) {
        if (error)
            *error = "nested too deeply";
        return false;
    }
    if (size_t(end - begin) > kMaxBytes) {
        if (error)
            *error = "too long";
        return false;
    }
    Json::CharReaderBuilder builder;
    // A second bound inside the parser itself, above the scan's.
    builder["stackLimit"] = kMaxDepth * 2;
    // The same texts as the Qt form, which refuses a member named twice.
    builder["rejectDupKeys"] = true;
    std::string errors;
    // jsoncpp throws when its stack limit is exceeded. The handlers turn that into a false return
    // with the message in error.
    try {
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        Json::Value root;
        if (!reader->parse(begin, end, &root, &errors)) {
            if (error)
                *error = errors;
            return false;
        }
        out.swap(root);
        return true;
    } catch (const std::exception& e) {
        if (error)
            *error = e.what();
    } catch (...) {
        if (error)
            *error = "parser failure";
    }
    // Reached only after an exception, as both outcomes of the parse return inside the try block.
    out = Json::Value();
    return false;
}

bool Parse(const std::string& text, Json::Value& out, std::string* error)
{
    // Passing the range rather than a C string keeps text after an embedded NUL in view of the
    // parser.
    return Parse(text.data(), text.data() + text.size(), out, error);
}

} // namespace OutsideJson
