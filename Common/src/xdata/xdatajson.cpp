// The indented JSON dump of an XData tree. The text is a wire format (it is
// signed by its receiver), so it is written by our own small writer that
// follows the layout rules exactly rather than by a general JSON library.
#include <Common/xdata/xdatautil.h>

#include <platform/text.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Util::XData {

namespace {

using platform::com::ComPtr;

// Holds one value between reading the nodes and writing the text. kind tells which payload counts:
// b for Bool, i for Int and Int64, u for UInt and UInt64, d for Real, s for String. A node that
// never receives a member or element stays Null, so an empty object or array prints as null.
struct JNode {
    enum Kind { Null, Bool, Int, UInt, Int64, UInt64, Real, String, Object, Array } kind = Null;
    bool b = false;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0;
    std::string s;
    // Members print in this order, not in source order, so another container or comparison would
    // change the signed text. For example "B" comes before "a".
    std::map<std::string, JNode> members; // byte order of the UTF-8 keys
    std::vector<JNode> elements;

    bool IsContainerWithContent() const
    {
        return (kind == Object && !members.empty()) || (kind == Array && !elements.empty());
    }
};

// A null pointer and an empty text both give an empty string without calling the converter.
std::string ToUtf8(const wchar_t* text)
{
    return text && *text ? platform::WideToUtf8(text) : std::string();
}

// Declared ahead because nesting makes the calls circular: ValueToNode descends into these two,
// and both call ValueToNode for their contents.
int ObjectToNode(JNode& target, IXData* p);
int ArrayToNode(JNode& target, IXDataArray* p);

// Reads one value of type t through the node's own getter into out.
template <class Node, class Key>
bool ValueToNode(Node* p, Key key, IXDATA_TYPE t, JNode& out)
{
    // Key is a member name for IXData and an index for IXDataArray; the getters share their names,
    // so one body serves both. A false result stops the walk at every enclosing level.
    switch (t) {
    case IXDATA_TYPE_BOOL: {
        int32_t v = 0;
        if (FAILED(p->Get_Bool(key, &v)))
            return false;
        out.kind = JNode::Bool;
        out.b = v != 0;
        return true;
    }
// Expands to a complete case body that returns on both paths, so no case runs into the next. v has
// the getter's exact type and is widened afterwards: a stored float 0.1 becomes a double and
// prints as 0.1000000014901161.
#define KM_SMALL(T, Getter, Kind, Field)                                                                             \
    {                                                                                                                \
        T v = 0;                                                                                                     \
        if (FAILED(p->Getter(key, &v)))                                                                              \
            return false;                                                                                            \
        out.kind = JNode::Kind;                                                                                      \
        out.Field = v;                                                                                               \
        return true;                                                                                                 \
    }
    case IXDATA_TYPE_UI8: KM_SMALL(uint8_t, Get_uInt8, Int, i)
    case IXDATA_TYPE_I8: KM_SMALL(int8_t, Get_Int8, Int, i)
    case IXDATA_TYPE_UI16: KM_SMALL(uint16_t, Get_uInt16, Int, i)
    case IXDATA_TYPE_I16: KM_SMALL(int16_t, Get_Int16, Int, i)
    case IXDATA_TYPE_I32: KM_SMALL(int32_t, Get_Int32, Int, i)
    case IXDATA_TYPE_UI32: KM_SMALL(uint32_t, Get_uInt32, UInt, u)
    case IXDATA_TYPE_UI64: KM_SMALL(uint64_t, Get_uInt64, UInt64, u)
    case IXDATA_TYPE_I64: KM_SMALL(int64_t, Get_Int64, Int64, i)
    case IXDATA_TYPE_FLOAT: KM_SMALL(float, Get_Float, Real, d)
    case IXDATA_TYPE_DOUBLE: KM_SMALL(double, Get_Double, Real, d)
#undef KM_SMALL
    case IXDATA_TYPE_STRING: {
        BSTR s = nullptr;
        if (FAILED(p->Get_String(key, &s)))
            return false;
        out.kind = JNode::String;
        out.s = ToUtf8(s);
        SysFreeString(s);
        return true;
    }
    case IXDATA_TYPE_IXDATA: {
        ComPtr<IXData> child;
        if (FAILED(p->Get_IXData(key, &child)))
            return false;
        // The subtree is built apart and moved in only when complete. If a nested value fails, out
        // stays Null and the parent does not attach it, so no half-read child appears in the text.
        JNode fresh;
        if (!ObjectToNode(fresh, child))
            return false;
        out = std::move(fresh);
        return true;
    }
    case IXDATA_TYPE_IXDATAARRAY: {
        ComPtr<IXDataArray> child;
        if (FAILED(p->Get_IXDataArray(key, &child)))
            return false;
        JNode fresh;
        if (!ArrayToNode(fresh, child))
            return false;
        out = std::move(fresh);
        return true;
    }
    default:
        return false; // buffers, unique buffers and interfaces have no JSON form
    }
}

// Returns 1 when every member was read and 0 at the first failure. Members read before the failure
// stay in target: with a, then a buffer b, then c, only a is kept. An object without members
// returns 1 and leaves target Null.
int ObjectToNode(JNode& target, IXData* p)
{
    if (!p)
        return 0;
    uint32_t count = 0;
    if (FAILED(p->Get_ElementCount(&count)))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        IXDATA_TYPE t = IXDATA_TYPE_NONE;
        BSTR name = nullptr;
        if (FAILED(p->Get_FieldMeta(i, &t, &name)))
            return 0;
        // The name is copied before it is freed, as the getter and the map key below still need
        // it. A null name becomes an empty key.
        const std::wstring wide = name ? std::wstring(name) : std::wstring();
        SysFreeString(name);
        JNode value;
        if (!ValueToNode(p, wide.c_str(), t, value))
            return 0;
        target.kind = JNode::Object; // assigning a key makes a null target an object
        // If two names give the same UTF-8 key, the later value replaces the earlier one.
        target.members[ToUtf8(wide.c_str())] = std::move(value);
    }
    return 1;
}

// Follows the same rules as ObjectToNode: 1 for a full read, 0 at the first failure with the
// earlier elements kept, and a Null target for an empty array. The type belongs to the whole
// array, so it is read once.
int ArrayToNode(JNode& target, IXDataArray* p)
{
    if (!p)
        return 0;
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    uint32_t count = 0;
    if (FAILED(p->Get_Type(&t)) || FAILED(p->Get_ElementCount(&count)))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        JNode value;
        if (!ValueToNode(p, i, t, value))
            return 0;
        target.kind = JNode::Array;
        target.elements.push_back(std::move(value));
    }
    return 1;
}

// "%#.16g", with trailing zeros cut to one behind the last non-zero digit
// when the text has no exponent.
std::string RealText(double v)
{
    // The # flag keeps the decimal point and the zeros, so 1 is first "1.000000000000000" and ends
    // as "1.0", while 0.5 ends as "0.50".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%#.16g", v);
    std::string s = buf;
    if (s.empty() || s.back() != '0')
        return s;
    size_t last = s.size() - 1;
    while (last > 0 && s[last] == '0')
        --last;
    // Walks back over digits to the first other character. A point means a plain decimal that can
    // be cut; anything else is part of an exponent, as in "1.000000000000000e+20", whose last zero
    // must stay.
    for (size_t k = last + 1; k-- > 0;) {
        const char c = s[k];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '.')
            s.resize(last + 2);
        return s;
    }
    return s;
}

// Works on bytes. Those from 0x80 up pass through unchanged, which keeps UTF-8 sequences whole;
// the loop variable is unsigned so that they don't compare as negative.
std::string Quoted(const std::string& s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c >= 0x01 && c <= 0x1F) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04X", c);
                out += esc;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

// The styled layout: objects one member per line, three spaces deeper;
// short arrays of scalars on one line.
class Styled {
public:
    // Clears both buffers first, so one object can write several trees. A Null root gives "null"
    // and a newline.
    std::string Write(const JNode& root)
    {
        m_doc.clear();
        m_indent.clear();
        WriteValue(root);
        m_doc += '\n';
        return m_doc;
    }

private:
    static constexpr size_t kRightMargin = 74;
    static constexpr size_t kIndent = 3;

    static std::string Scalar(const JNode& v)
    {
        switch (v.kind) {
        case JNode::Null: return "null";
        case JNode::Bool: return v.b ? "true" : "false";
        case JNode::Int:
        case JNode::Int64: return std::to_string(v.i);
        case JNode::UInt:
        case JNode::UInt64: return std::to_string(v.u);
        case JNode::Real: return RealText(v.d);
        case JNode::String: return Quoted(v.s);
        default: return std::string();
        }
    }

    // Starts a new indented line unless the text ends in a space. That exception keeps "{" behind
    // "key : " and stops a container inside an array from breaking the line a second time after
    // its indent was written.
    void WriteIndent()
    {
        if (!m_doc.empty()) {
            const char last = m_doc.back();
            if (last == ' ')
                return; // already on a line that waits for this value
            if (last != '\n')
                m_doc += '\n';
        }
        m_doc += m_indent;
    }

    void WriteWithIndent(const std::string& text)
    {
        WriteIndent();
        m_doc += text;
    }

    // Scalars are appended where the text stands; the caller has already placed the line. Objects
    // and long arrays place their own brackets through WriteWithIndent.
    void WriteValue(const JNode& v)
    {
        if (v.kind == JNode::Object) {
            WriteWithIndent("{");
            m_indent.append(kIndent, ' ');
            size_t n = 0;
            for (const auto& [key, child] : v.members) {
                WriteWithIndent(Quoted(key));
                m_doc += " : ";
                WriteValue(child);
                if (++n != v.members.size())
                    m_doc += ',';
            }
            // The indent shrinks before the closing brace is written, so the brace lines up with
            // the line that opened the object.
            m_indent.resize(m_indent.size() - kIndent);
            WriteWithIndent("}");
        } else if (v.kind == JNode::Array) {
            WriteArray(v);
        } else {
            m_doc += Scalar(v);
        }
    }

    // Needs at least one element because of size - 1; the converters leave empty arrays Null, so
    // none arrive. From 25 elements on (25 * 3 = 75) the answer is true without measuring. For 1,
    // 2, 3 the length is 4 + 4 + 3 = 11, that of "[ 1, 2, 3 ]"; the current indent is not counted.
    // When the result is false, texts holds one entry for each element.
    bool MultiLine(const JNode& v, std::vector<std::string>& texts) const
    {
        const size_t size = v.elements.size();
        if (size * 3 >= kRightMargin)
            return true;
        for (const JNode& e : v.elements)
            if (e.IsContainerWithContent())
                return true;
        size_t line = 4 + (size - 1) * 2; // "[ " + ", " between + " ]"
        for (const JNode& e : v.elements) {
            texts.push_back(Scalar(e)); // only scalars and empty containers (null) are left
            line += texts.back().size();
        }
        return line >= kRightMargin;
    }

    void WriteArray(const JNode& v)
    {
        std::vector<std::string> texts;
        if (MultiLine(v, texts)) {
            WriteWithIndent("[");
            m_indent.append(kIndent, ' ');
            for (size_t i = 0; i < v.elements.size(); ++i) {
                // Needed for scalars, which don't indent themselves in WriteValue.
                WriteIndent();
                WriteValue(v.elements[i]);
                if (i + 1 != v.elements.size())
                    m_doc += ',';
            }
            m_indent.resize(m_indent.size() - kIndent);
            WriteWithIndent("]");
        } else {
            m_doc += "[ ";
            for (size_t i = 0; i < texts.size(); ++i) {
                if (i)
                    m_doc += ", ";
                m_doc += texts[i];
            }
            m_doc += " ]";
        }
    }

    std::string m_doc;
    std::string m_indent;
};

// Writes the text even when ok is 0, so a failed read still returns what was gathered. Callers
// need success to tell a partial dump from a full one.
CString Finish(const JNode& root, int ok, int* success)
{
    if (success)
        *success = ok;
    const std::string text = Styled().Write(root);
    return CString(platform::Utf8ToWide(text));
}

} // namespace

// A null p and an empty object both return "null" and a newline; only success, 0 or 1, tells them
// apart.
CString DumpJson(IXData* p, int* success)
{
    JNode root;
    const int ok = ObjectToNode(root, p);
    return Finish(root, ok, success);
}

CString DumpJson(IXDataArray* p, int* success)
{
    JNode root;
    const int ok = ArrayToNode(root, p);
    return Finish(root, ok, success);
}

} // namespace Util::XData
