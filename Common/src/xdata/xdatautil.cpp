/*
 * Reads, writes, converts, copies and serialises values in IXData objects, which are keyed by
 * name, and IXDataArray lists, which are keyed by index. A converting read asks the node for the
 * stored type, decides whether the requested type may read it, loads it into a Stored and converts
 * that to the result. The clone functions use the same Stored to carry scalars across and call
 * themselves for nested nodes. Macros stamp out the typed families, and the functions keep no
 * state between calls.
 */
#include <Common/xdata/xdatautil.h>

#include "xdatakinds.h"

#include <platform/text.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <limits>
#include <string>

namespace Util::XData {

namespace {

using platform::com::ComPtr;

// Copies a BSTR's text up to its first NUL and frees it.
CString BstrToCString(BSTR* s)
{
    // A null pointer or a null BSTR gives an empty text. Resetting the caller's pointer after the
    // free keeps a second call from freeing the string again.
    CString text = (s && *s) ? CString(static_cast<const wchar_t*>(*s)) : CString();
    if (s && *s) {
        SysFreeString(*s);
        *s = nullptr;
    }
    return text;
}

} // namespace

// ---- plain reads and writes -------------------------------------------------

#define KM_PLAIN(Suffix, T, Getter, Setter)                                                                          \
    int GetIXData##Suffix(IXData* p, const wchar_t* name, T& value)                                                  \
    {                                                                                                                \
        if (!p)                                                                                                      \
            return 0;                                                                                                \
        T v{};                                                                                                       \
        if (FAILED(p->Getter(name, &v)))                                                                             \
            return 0;                                                                                                \
        value = v;                                                                                                   \
        return 1;                                                                                                    \
    }                                                                                                                \
    int SetIXData##Suffix(IXData* p, const wchar_t* name, T value)                                                   \
    {                                                                                                                \
        return p && SUCCEEDED(p->Setter(name, value)) ? 1 : 0;                                                       \
    }
// Each line makes a getter and a setter for one exact stored type, without conversion. The getter
// reads into a local first, so value keeps its old content when it returns 0.
KM_PLAIN(I8, int8_t, Get_Int8, Set_Int8)
KM_PLAIN(U8, uint8_t, Get_uInt8, Set_uInt8)
KM_PLAIN(I16, int16_t, Get_Int16, Set_Int16)
KM_PLAIN(U16, uint16_t, Get_uInt16, Set_uInt16)
KM_PLAIN(I32, int32_t, Get_Int32, Set_Int32)
KM_PLAIN(U32, uint32_t, Get_uInt32, Set_uInt32)
KM_PLAIN(I64, int64_t, Get_Int64, Set_Int64)
KM_PLAIN(U64, uint64_t, Get_uInt64, Set_uInt64)
#undef KM_PLAIN

int GetIXDataBool(IXData* p, const wchar_t* name, int& value)
{
    // The node delivers the flag as an int32_t. It is passed on as read, not reduced to 0 or 1.
    if (!p)
        return 0;
    int32_t v = 0;
    if (FAILED(p->Get_Bool(name, &v)))
        return 0;
    value = v;
    return 1;
}

int SetIXDataBool(IXData* p, const wchar_t* name, int value)
{
    return p && SUCCEEDED(p->Set_Bool(name, value)) ? 1 : 0;
}

int GetIXDataStr(IXData* p, const wchar_t* name, CString& value)
{
    if (!p)
        return 0;
    // BstrToCString takes over the BSTR and frees it, so there is no free here. value changes only
    // on success.
    BSTR s = nullptr;
    if (FAILED(p->Get_String(name, &s)))
        return 0;
    value = BstrToCString(&s);
    return 1;
}

int SetIXDataStr(IXData* p, const wchar_t* name, CString value)
{
    // Set_String takes a non-const pointer, hence the cast.
    return p && SUCCEEDED(p->Set_String(name, const_cast<wchar_t*>(value.GetString()))) ? 1 : 0;
}

int GetIXDataBuf(IXData* p, const wchar_t* name, CStringA& value)
{
    if (!p)
        return 0;
    // The node is asked twice, first for the length and then for the bytes. The second call gets
    // len by pointer, so the result is cut to the length it leaves there. Building the text with
    // an explicit length keeps zero bytes inside the buffer.
    uint32_t len = 0;
    if (FAILED(p->Get_BufferLen(name, &len)))
        return 0;
    std::string block(len, '\0');
    if (FAILED(p->Get_Buffer(name, &len, reinterpret_cast<uint8_t*>(block.data()))))
        return 0;
    value = CStringA(block.data(), static_cast<int>(len));
    return 1;
}

int SetIXDataBuf(IXData* p, const wchar_t* name, const uint8_t* bytes, uint32_t length)
{
    return p && SUCCEEDED(p->Set_Buffer(name, length, bytes)) ? 1 : 0;
}

int GetIXDataUniqueBuf(IXData* p, const wchar_t* name, uint8_t*& block, uint32_t& length)
{
    // Passes on the pointer that the node returns, without copying the bytes. Both outputs stay as
    // they were when the result is 0.
    if (!p)
        return 0;
    uint32_t len = 0;
    uint8_t* b = nullptr;
    if (FAILED(p->Get_UniqueBuffer(name, &len, &b)))
        return 0;
    block = b;
    length = len;
    return 1;
}

int SetIXDataUniqueBuf(IXData* p, const wchar_t* name, uint8_t* block, uint32_t length)
{
    return p && SUCCEEDED(p->Set_UniqueBuffer(name, length, block)) ? 1 : 0;
}

int GetIXDataArray(IXData* p, const wchar_t* name, IXDataArray** out)
{
    // out goes to the node untested and must be a valid pointer; GetXDataArray makes the same read
    // with a test.
    return p && SUCCEEDED(p->Get_IXDataArray(name, out)) ? 1 : 0;
}

// ---- typed writes -----------------------------------------------------------

#define KM_WRITERS(Kind, T, SetM, InsertM, AddM, Pass)                                                                  \
    int Set##Kind(IXData* p, const wchar_t* name, T value)                                                           \
    {                                                                                                                \
        return p && name && SUCCEEDED(p->SetM(name, Pass)) ? 1 : 0;                                                   \
    }                                                                                                                \
    int Set##Kind(IXDataArray* p, uint32_t index, T value)                                                           \
    {                                                                                                                \
        uint32_t i = index;                                                                                          \
        return p && SUCCEEDED(p->InsertM(&i, Pass)) ? 1 : 0;                                                          \
    }                                                                                                                \
    int Append##Kind(IXDataArray* p, T value) { return p && SUCCEEDED(p->AddM(Pass)) ? 1 : 0; }
// Each line makes three functions: Set by name, Set by index, which calls the Insert method, and
// Append. Insert takes the index by pointer, so it gets a local copy, and a position written back
// there is dropped. Pass is the expression handed to the node; only CString needs more than the
// plain value.
KM_WRITERS(BOOL, int, Set_Bool, Insert_Bool, Add_Bool, value)
KM_WRITERS(INT8, int8_t, Set_Int8, Insert_Int8, Add_Int8, value)
KM_WRITERS(UINT8, uint8_t, Set_uInt8, Insert_uInt8, Add_uInt8, value)
KM_WRITERS(INT16, int16_t, Set_Int16, Insert_Int16, Add_Int16, value)
KM_WRITERS(UINT16, uint16_t, Set_uInt16, Insert_uInt16, Add_uInt16, value)
KM_WRITERS(INT32, int32_t, Set_Int32, Insert_Int32, Add_Int32, value)
KM_WRITERS(UINT32, uint32_t, Set_uInt32, Insert_uInt32, Add_uInt32, value)
KM_WRITERS(INT64, int64_t, Set_Int64, Insert_Int64, Add_Int64, value)
KM_WRITERS(UINT64, uint64_t, Set_uInt64, Insert_uInt64, Add_uInt64, value)
KM_WRITERS(FLOAT, float, Set_Float, Insert_Float, Add_Float, value)
KM_WRITERS(DOUBLE, double, Set_Double, Insert_Double, Add_Double, value)
KM_WRITERS(CString, const CString&, Set_String, Insert_String, Add_String, const_cast<wchar_t*>(value.GetString()))
#undef KM_WRITERS

#define KM_NODE_WRITERS(Kind, T, SetM, InsertM, AddM)                                                                   \
    int Set##Kind(IXData* p, const wchar_t* name, T* child)                                                          \
    {                                                                                                                \
        return p && child && SUCCEEDED(p->SetM(name, child)) ? 1 : 0;                                                 \
    }                                                                                                                \
    int Set##Kind(IXDataArray* p, uint32_t index, T* child)                                                          \
    {                                                                                                                \
        uint32_t i = index;                                                                                          \
        return p && child && SUCCEEDED(p->InsertM(&i, child)) ? 1 : 0;                                                \
    }                                                                                                                \
    int Append##Kind(IXDataArray* p, T* child) { return p && child && SUCCEEDED(p->AddM(child)) ? 1 : 0; }
KM_NODE_WRITERS(XData, IXData, Set_IXData, Insert_IXData, Add_IXData)
KM_NODE_WRITERS(XDataArray, IXDataArray, Set_IXDataArray, Insert_IXDataArray, Add_IXDataArray)
#undef KM_NODE_WRITERS

int GetXData(IXData* p, const wchar_t* name, IXData** out)
{
    // out is not cleared here, so a caller that looks at it after a 0 result should set it to null
    // beforehand. The same holds for the three overloads that follow.
    return p && out && SUCCEEDED(p->Get_IXData(name, out)) ? 1 : 0;
}

int GetXData(IXDataArray* p, uint32_t index, IXData** out)
{
    return p && out && SUCCEEDED(p->Get_IXData(index, out)) ? 1 : 0;
}

int GetXDataArray(IXData* p, const wchar_t* name, IXDataArray** out)
{
    return p && out && SUCCEEDED(p->Get_IXDataArray(name, out)) ? 1 : 0;
}

int GetXDataArray(IXDataArray* p, uint32_t index, IXDataArray** out)
{
    return p && out && SUCCEEDED(p->Get_IXDataArray(index, out)) ? 1 : 0;
}

// ---- converting reads -------------------------------------------------------

namespace {

// One stored value read through the node's own getter.
struct Stored {
    // Tells which field below holds the value; the others keep their defaults. ReadStored sets it
    // before reading, so it alone does not prove that a value was read.
    IXDATA_TYPE type = IXDATA_TYPE_NONE;
    int64_t s = 0;  // signed integer sources and BOOL
    uint64_t u = 0; // unsigned integer sources
    double d = 0;   // FLOAT (widened) and DOUBLE
    CString text;   // STRING
    bool isSigned() const
    {
        // BOOL is also kept in s but is not counted here, so bits() names it separately. An int8
        // of -1 gives 64 one bits, while a uint8 of 255 gives just 0xFF.
        return type == IXDATA_TYPE_I8 || type == IXDATA_TYPE_I16 || type == IXDATA_TYPE_I32 || type == IXDATA_TYPE_I64;
    }
    bool isUnsigned() const
    {
        return type == IXDATA_TYPE_UI8 || type == IXDATA_TYPE_UI16 || type == IXDATA_TYPE_UI32 ||
               type == IXDATA_TYPE_UI64;
    }
    bool isReal() const { return type == IXDATA_TYPE_FLOAT || type == IXDATA_TYPE_DOUBLE; }
    // Integers as their 64-bit pattern: sign-extended or zero-extended.
    uint64_t bits() const { return isSigned() || type == IXDATA_TYPE_BOOL ? static_cast<uint64_t>(s) : u; }
};

// Reads the member (by name) or element (by index) of type t.
template <class Node, class Key>
bool ReadStored(Node* p, Key key, IXDATA_TYPE t, Stored& out)
{
    // Each case uses a local of the getter's exact type and then widens it, so no narrow source
    // loses anything in Stored.
    out.type = t;
    HRESULT hr = E_FAIL;
    switch (t) {
    case IXDATA_TYPE_BOOL: { int32_t v = 0; hr = p->Get_Bool(key, &v); out.s = v; break; }
    case IXDATA_TYPE_I8: { int8_t v = 0; hr = p->Get_Int8(key, &v); out.s = v; break; }
    case IXDATA_TYPE_UI8: { uint8_t v = 0; hr = p->Get_uInt8(key, &v); out.u = v; break; }
    case IXDATA_TYPE_I16: { int16_t v = 0; hr = p->Get_Int16(key, &v); out.s = v; break; }
    case IXDATA_TYPE_UI16: { uint16_t v = 0; hr = p->Get_uInt16(key, &v); out.u = v; break; }
    case IXDATA_TYPE_I32: { int32_t v = 0; hr = p->Get_Int32(key, &v); out.s = v; break; }
    case IXDATA_TYPE_UI32: { uint32_t v = 0; hr = p->Get_uInt32(key, &v); out.u = v; break; }
    case IXDATA_TYPE_I64: { int64_t v = 0; hr = p->Get_Int64(key, &v); out.s = v; break; }
    case IXDATA_TYPE_UI64: { uint64_t v = 0; hr = p->Get_uInt64(key, &v); out.u = v; break; }
    case IXDATA_TYPE_FLOAT: { float v = 0; hr = p->Get_Float(key, &v); out.d = v; break; }
    case IXDATA_TYPE_DOUBLE: { double v = 0; hr = p->Get_Double(key, &v); out.d = v; break; }
    case IXDATA_TYPE_STRING: {
        BSTR s = nullptr;
        hr = p->Get_String(key, &s);
        // The BSTR is taken and freed only after a successful read; after a failure text stays
        // empty.
        if (SUCCEEDED(hr))
            out.text = BstrToCString(&s);
        break;
    }
    // Buffers, interfaces and nested nodes have no form in Stored.
    default: return false;
    }
    return SUCCEEDED(hr);
}

IXDATA_TYPE TypeOf(IXData* p, const wchar_t* name)
{
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    p->Get_Type(name, &t); // a missing member leaves NONE
    return t;
}

// One type covers the whole array, so the index is ignored; the parameter lets Read call TypeOf in
// the same way for both node kinds. An index is therefore first put to use in ReadStored.
IXDATA_TYPE TypeOf(IXDataArray* p, uint32_t)
{
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    p->Get_Type(&t);
    return t;
}

bool IsNumeric(IXDATA_TYPE t)
{
    // A range test on the enum: it relies on BOOL, the integer types, FLOAT and DOUBLE lying
    // between these two ends with nothing else among them.
    return t >= IXDATA_TYPE_BOOL && t <= IXDATA_TYPE_DOUBLE;
}

bool IsIntegerType(IXDATA_TYPE t)
{
    // Relies on the order of the enum too: the eight integer types must lie between UI8 and I64,
    // with BOOL and the floating types outside.
    return t >= IXDATA_TYPE_UI8 && t <= IXDATA_TYPE_I64;
}

// Floating values to a 64-bit pattern: toward zero; NaN gives 0 and values
// beyond the 64-bit range saturate (the caller then keeps the low bits).
uint64_t RealToBits(double d, bool toUnsigned)
{
    // Casting NaN or an out-of-range double to an integer is undefined in C++, so each such case
    // is caught before its cast.
    if (std::isnan(d))
        return 0;
    // Unsigned targets get the full range up to 2^64 - 1. Negative values take the signed path
    // below, so -1.5 becomes -1, all bits set, and a uint8_t caller sees 255. The callers cut
    // without a range check: 300.7 becomes 300 and then 44 in a uint8_t.
    if (toUnsigned && d >= 0) {
        if (d >= 18446744073709551616.0)
            return UINT64_MAX;
        return static_cast<uint64_t>(d);
    }
    // The limits are written as powers of two because a double cannot hold INT64_MAX or UINT64_MAX
    // exactly. -2^63 itself is exact and fits, so the lower test is a plain less-than.
    if (d >= 9223372036854775808.0)
        return static_cast<uint64_t>(INT64_MAX);
    if (d < -9223372036854775808.0)
        return static_cast<uint64_t>(INT64_MIN);
    return static_cast<uint64_t>(static_cast<int64_t>(d));
}

// Parsing of texts with the C rules; false when the text does not begin with
// a number (so the caller reports failure rather than a made-up 0).
bool ParseSigned(const wchar_t* text, int64_t lo, int64_t hi, int64_t* out)
{
    // Reads decimal only and ignores what follows the number, so "12abc" gives 12. wcstoll already
    // stops at the 64-bit limits; lo and hi then narrow the result, so "5000000000" with 32-bit
    // limits gives 2147483647.
    wchar_t* end = nullptr;
    errno = 0;
    long long v = std::wcstoll(text, &end, 10);
    if (end == text)
        return false;
    if (v < lo)
        v = lo;
    if (v > hi)
        v = hi;
    *out = v;
    return true;
}

// Unsigned parsing as a 32- or 64-bit strtoul: a minus sign negates modulo
// the width; a value out of range gives the width's maximum.
bool ParseUnsigned(const wchar_t* text, int base, bool wide64, uint64_t* out)
{
    // The sign is taken off by hand so that the negation can be done at the chosen width rather
    // than at that of unsigned long long.
    const wchar_t* p = text;
    while (std::iswspace(static_cast<wint_t>(*p)))
        ++p;
    bool negative = false;
    if (*p == L'-' || *p == L'+') {
        negative = *p == L'-';
        ++p;
    }
    // wcstoull accepts a sign of its own, so without this test "--5" would be read as a number.
    if (*p == L'-' || *p == L'+')
        return false;
    wchar_t* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix decide: "0x10" is 16 and "010" is 8. With base 10 the same texts give
    // 0 and 10.
    unsigned long long v = std::wcstoull(p, &end, base);
    if (end == p)
        return false;
    const uint64_t max = wide64 ? UINT64_MAX : UINT32_MAX;
    // The sign has no effect here: at 32 bits both "5000000000" and "-5000000000" give 4294967295.
    if (errno == ERANGE || v > max) {
        *out = max;
        return true;
    }
    // At 32 bits "-1" becomes 4294967295; the mask removes the upper half of the 64-bit result.
    if (negative)
        v = (0ull - v) & max;
    *out = v;
    return true;
}

template <class T>
bool TextToInteger(const CString& text, bool byName, T* out)
{
    const wchar_t* s = text.GetString();
    if constexpr (std::is_signed_v<T>) {
        int64_t v = 0;
        // Types below 64 bits are all clamped to the 32-bit range and then cut to T, not clamped
        // to T. "300" read as int8_t gives 44, and "70000" read as int16_t gives 4464.
        const int64_t lo = sizeof(T) == 8 ? INT64_MIN : INT32_MIN, hi = sizeof(T) == 8 ? INT64_MAX : INT32_MAX;
        if (!ParseSigned(s, lo, hi, &v))
            return false;
        *out = static_cast<T>(v);
    } else {
        // A read by name uses base 0 and a read by index base 10. For 8 and 16 bits the width
        // differs as well: "4294967296" as uint16_t overflows 32 bits by name and gives 65535,
        // while by index it fits 64 bits and its low 16 bits are 0.
        uint64_t v = 0;
        bool ok;
        if (sizeof(T) == 8)
            ok = ParseUnsigned(s, byName ? 0 : 10, true, &v);
        else if (sizeof(T) == 4)
            ok = ParseUnsigned(s, byName ? 0 : 10, false, &v);
        else // 8 and 16 bits: 32-bit parse by name, 64-bit by index
            ok = ParseUnsigned(s, byName ? 0 : 10, !byName, &v);
        if (!ok)
            return false;
        *out = static_cast<T>(v);
    }
    return true;
}

// Integer getters: "as is" holds the types read without the switch.
template <class T>
bool ConvertInteger(const Stored& v, bool byName, T* out)
{
    // BOOL becomes 1 or 0. Other integers keep their low bits without a range check: a stored 300
    // read as int8_t gives 44, and -1 read as uint16_t gives 65535. Of the types accepted here,
    // only a text can still fail, when it does not begin with a number.
    if (v.type == IXDATA_TYPE_BOOL) {
        *out = v.s != 0 ? 1 : 0;
    } else if (IsIntegerType(v.type)) {
        *out = static_cast<T>(v.bits());
    } else if (v.isReal()) {
        *out = static_cast<T>(RealToBits(v.d, std::is_unsigned_v<T>));
    } else if (v.type == IXDATA_TYPE_STRING) {
        return TextToInteger(v.text, byName, out);
    } else {
        return false;
    }
    return true;
}

template <class T>
bool ConvertReal(const Stored& v, T* out)
{
    switch (v.type) {
    case IXDATA_TYPE_BOOL:
        // DOUBLE gives the stored value itself; FLOAT gives 1 or 0.
        *out = std::is_same_v<T, double> ? static_cast<T>(v.s) : (v.s != 0 ? T(1) : T(0));
        return true;
    case IXDATA_TYPE_FLOAT:
    case IXDATA_TYPE_DOUBLE:
        *out = static_cast<T>(v.d);
        return true;
    case IXDATA_TYPE_STRING: {
        const wchar_t* s = v.text.GetString();
        wchar_t* end = nullptr;
        // wcstof rounds the text to float in one step; going through wcstod first could round
        // twice. Widening its result to double and casting it back changes nothing.
        const double d = std::is_same_v<T, float> ? std::wcstof(s, &end) : std::wcstod(s, &end);
        // No number at the start of the text is a failure, so the caller falls back to its default
        // instead of 0.
        if (end == s)
            return false;
        *out = static_cast<T>(d);
        return true;
    }
    default:
        // Signed and unsigned sources are converted from their own fields, so a large uint64 does
        // not turn negative.
        if (v.isSigned()) {
            *out = static_cast<T>(v.s);
            return true;
        }
        if (v.isUnsigned()) {
            *out = static_cast<T>(v.u);
            return true;
        }
        return false;
    }
}

bool ConvertBool(const Stored& v, int* out)
{
    // A stored BOOL is returned as it stands, while numbers are reduced to 1 or 0. For texts only
    // "true", in any letter case, gives 1; "1" or "yes" gives 0, and that still counts as a
    // successful conversion.
    if (v.type == IXDATA_TYPE_BOOL)
        *out = static_cast<int>(v.s);
    else if (IsIntegerType(v.type))
        *out = v.bits() != 0 ? 1 : 0;
    else if (v.isReal())
        *out = v.d != 0.0 ? 1 : 0; // NaN counts as set
    else if (v.type == IXDATA_TYPE_STRING)
        *out = CString(v.text).CompareNoCase(L"true") == 0 ? 1 : 0;
    else
        return false;
    return true;
}

bool ConvertText(const Stored& v, bool byName, CString* out)
{
    // A false BOOL is "false" when read by name but an empty text when read by index. Floating
    // values use %f with six decimals, so 0.0000001 becomes "0.000000".
    switch (v.type) {
    case IXDATA_TYPE_STRING: *out = v.text; return true;
    case IXDATA_TYPE_BOOL: *out = v.s ? CString(L"true") : (byName ? CString(L"false") : CString()); return true;
    case IXDATA_TYPE_I8:
    case IXDATA_TYPE_I16:
    case IXDATA_TYPE_I32: *out = platform::FormatW(L"%d", static_cast<int>(v.s)); return true;
    case IXDATA_TYPE_UI8:
    case IXDATA_TYPE_UI16:
    case IXDATA_TYPE_UI32: *out = platform::FormatW(L"%u", static_cast<unsigned>(v.u)); return true;
    case IXDATA_TYPE_UI64: *out = platform::FormatW(L"%llu", static_cast<unsigned long long>(v.u)); return true;
    case IXDATA_TYPE_I64: *out = platform::FormatW(L"%lld", static_cast<long long>(v.s)); return true;
    case IXDATA_TYPE_FLOAT:
    case IXDATA_TYPE_DOUBLE: *out = platform::FormatW(L"%f", v.d); return true;
    default: return false;
    }
}

// Names the sets of stored types a reader accepts, not the result types. The 16-, 32- and 64-bit
// entries serve signed and unsigned readers alike; the two 8-bit readers differ and have one each.
enum class Getter { Bool, Int8, UInt8, Int16, Int32, Int64, Real, Text };

// Which stored types a getter reads without the switch ("as is") and which
// only with it; everything else gives the default.
bool ReadsAsIs(Getter g, IXDATA_TYPE t)
{
    // A 16-bit read of a stored I32 is refused here and needs the switch, while an Int8 read takes
    // the same I32 and keeps its low 8 bits. A UInt8 read of an I8 holding -1 gives 255.
    switch (g) {
    case Getter::Bool: return t == IXDATA_TYPE_BOOL;
    case Getter::Int8: return IsIntegerType(t); // every integer type, as the callers expect
    case Getter::UInt8: return t == IXDATA_TYPE_UI8 || t == IXDATA_TYPE_I8;
    case Getter::Int16: return t == IXDATA_TYPE_UI16 || t == IXDATA_TYPE_I16;
    case Getter::Int32: return t == IXDATA_TYPE_UI32 || t == IXDATA_TYPE_I32;
    case Getter::Int64: return t == IXDATA_TYPE_UI64 || t == IXDATA_TYPE_I64;
    case Getter::Real: return t == IXDATA_TYPE_FLOAT || t == IXDATA_TYPE_DOUBLE;
    case Getter::Text: return t == IXDATA_TYPE_STRING;
    }
    return false;
}

bool ReadsWithSwitch(IXDATA_TYPE t)
{
    // Covers exactly the types that ReadStored can load, so a type let through here never reaches
    // its default case.
    return IsNumeric(t) || t == IXDATA_TYPE_STRING;
}

template <class T>
Getter GetterOf()
{
    // The order of the tests matters: CString and the floating types must be gone before the size
    // tests, and int8_t before the general one-byte test. An int gives Int32, so the BOOL readers
    // pass Getter::Bool themselves.
    if constexpr (std::is_same_v<T, CString>)
        return Getter::Text;
    else if constexpr (std::is_floating_point_v<T>)
        return Getter::Real;
    else if constexpr (std::is_same_v<T, int8_t>)
        return Getter::Int8;
    else if constexpr (sizeof(T) == 1)
        return Getter::UInt8;
    else if constexpr (sizeof(T) == 2)
        return Getter::Int16;
    else if constexpr (sizeof(T) == 4)
        return Getter::Int32;
    else
        return Getter::Int64;
}

template <class T>
bool ConvertTo(const Stored& v, bool byName, T* out)
{
    if constexpr (std::is_same_v<T, CString>)
        return ConvertText(v, byName, out);
    else if constexpr (std::is_floating_point_v<T>)
        return ConvertReal(v, out);
    else
        return ConvertInteger(v, byName, out);
}

template <class T, class Node, class Key>
T Read(Node* p, Key key, const T& def, int convert, int* success, Getter g, bool byName)
{
    // Cleared first, so each early return below reports failure without further work. success is
    // the only way to tell a stored value that equals def from a fallback.
    if (success)
        *success = 0;
    const IXDATA_TYPE t = TypeOf(p, key);
    // A missing member has type NONE, which neither test accepts, so it ends in def with or
    // without convert.
    const bool readable = ReadsAsIs(g, t) || (convert && ReadsWithSwitch(t));
    if (!readable)
        return def;
    Stored v;
    if (!ReadStored(p, key, t, v))
        return def;
    T out{};
    // BOOL and INT32 reads may share the result type int, so g has to tell them apart.
    if (g == Getter::Bool) {
        int b = 0;
        if (!ConvertBool(v, &b))
            return def;
        // This branch is compiled for every T, including CString; the constexpr test keeps the int
        // assignment to the one type that uses it.
        if constexpr (std::is_same_v<T, int>)
            out = b;
    } else if (!ConvertTo(v, byName, &out)) {
        return def;
    }
    if (success)
        *success = 1;
    return out;
}

} // namespace

int GetBOOL(IXData* p, const wchar_t* name, int def, int convert, int* success)
{
    if (!p || !name) {
        if (success)
            *success = 0;
        return 0; // the one getter that ignores its default here
    }
    return Read<int>(p, name, def, convert, success, Getter::Bool, true);
}

int GetBOOL(IXDataArray* p, uint32_t index, int def, int convert, int* success)
{
    // Here a null array returns def, in contrast to the overload by name.
    if (!p) {
        if (success)
            *success = 0;
        return def;
    }
    return Read<int>(p, index, def, convert, success, Getter::Bool, false);
}

// Makes a reader by name and a reader by index for one kind. The last argument of Read carries
// that difference into the text conversions. For a null object both report failure and return def,
// except that the DOUBLE reader by index returns 0.0.
#define KM_READERS(Kind, T, Arg)                                                                                     \
    T Get##Kind(IXData* p, const wchar_t* name, Arg def, int convert, int* success)                                  \
    {                                                                                                                \
        if (!p || !name) {                                                                                           \
            if (success)                                                                                             \
                *success = 0;                                                                                        \
            return def;                                                                                              \
        }                                                                                                            \
        return Read<T>(p, name, def, convert, success, GetterOf<T>(), true);                                         \
    }                                                                                                                \
    T Get##Kind(IXDataArray* p, uint32_t index, Arg def, int convert, int* success)                                  \
    {                                                                                                                \
        if (!p) {                                                                                                    \
            if (success)                                                                                             \
                *success = 0;                                                                                        \
            return std::is_same_v<T, double> ? T{} : T(def);                                                         \
        }                                                                                                            \
        return Read<T>(p, index, def, convert, success, GetterOf<T>(), false);                                       \
    }
// BOOL is left out of this list because its two readers are written out above.
KM_XDATA_KINDS_BUT_BOOL(KM_READERS)
#undef KM_READERS

// ---- membership -------------------------------------------------------------

int IsMember(IXData* p, const wchar_t* name)
{
    if (!p || !name)
        return 0;
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    // A member exists only if the type query succeeds and also returns something other than NONE.
    if (FAILED(p->Get_Type(name, &t)))
        return 0;
    return t != IXDATA_TYPE_NONE ? 1 : 0;
}

int IsMember(IXDataArray* p, uint32_t index)
{
    // For an array, membership is only a bounds check: with 3 elements, indexes 0 to 2 give 1. A
    // null array or a failed count gives 0.
    uint32_t count = 0;
    if (!p || FAILED(p->Get_ElementCount(&count)))
        return 0;
    return index < count ? 1 : 0;
}

int RemoveMember(IXData*, const wchar_t*)
{
    // Does nothing for objects: the result is 0 for any name, and the member stays.
    return 0;
}

int RemoveMember(IXDataArray* p, uint32_t index)
{
    return p && SUCCEEDED(p->Remove_Element(index)) ? 1 : 0;
}

IXDATA_TYPE GetMemberType(IXData* p, const wchar_t* name)
{
    // NONE stands for a null object as well as for a missing member.
    return p ? TypeOf(p, name) : IXDATA_TYPE_NONE;
}

IXDATA_TYPE GetMemberType(IXDataArray* p, uint32_t)
{
    // The index does not matter, as TypeOf reports the type of the whole array.
    return p ? TypeOf(p, 0u) : IXDATA_TYPE_NONE;
}

uint32_t GetMemberCount(IXData* p)
{
    uint32_t n = 0;
    // 0 means an empty object, a null one or a failed query; the result does not tell which.
    return p && SUCCEEDED(p->Get_ElementCount(&n)) ? n : 0;
}

uint32_t GetMemberCount(IXDataArray* p)
{
    uint32_t n = 0;
    return p && SUCCEEDED(p->Get_ElementCount(&n)) ? n : 0;
}

int Is_Dirty(IXData* p)
{
    // Any write time other than 0 counts as dirty, and a failed query as not dirty.
    uint32_t t = 0;
    if (FAILED(p->Get_WriteTime(&t)))
        return 0;
    return t != 0 ? 1 : 0;
}

// ---- copies -----------------------------------------------------------------

int CloneXData(IXData** out, IXData* src)
{
    // Cleared before any other test, so a failure before the copy is created leaves the caller
    // with null.
    if (out)
        *out = nullptr;
    if (!out || !src)
        return 0;
    uint32_t count = 0;
    if (FAILED(src->Get_ElementCount(&count)))
        return 0;
    if (!CreateXData(out, 0))
        return 0;
    // A plain pointer; the reference belongs to *out. If a later step fails, the function returns
    // 0 but *out still holds the part copied so far, and the caller has to release it.
    IXData* copy = *out;
    for (uint32_t i = 0; i < count; ++i) {
        IXDATA_TYPE t = IXDATA_TYPE_NONE;
        BSTR bname = nullptr;
        if (FAILED(src->Get_FieldMeta(i, &t, &bname)))
            return 0;
        const CString name = BstrToCString(&bname);
        // n points into name, so name has to live until the end of this pass of the loop.
        const wchar_t* n = name.GetString();
        if (IsNumeric(t) || t == IXDATA_TYPE_STRING) {
            Stored v;
            if (!ReadStored(src, n, t, v))
                return 0;
            // Each value is written back with the writer of its own type, so a UI8 stays a UI8 in
            // the copy. The casts only undo the widening done by ReadStored and lose nothing, for
            // FLOAT too.
            switch (t) {
            case IXDATA_TYPE_BOOL: SetBOOL(copy, n, static_cast<int>(v.s)); break;
            case IXDATA_TYPE_I8: SetINT8(copy, n, static_cast<int8_t>(v.s)); break;
            case IXDATA_TYPE_UI8: SetUINT8(copy, n, static_cast<uint8_t>(v.u)); break;
            case IXDATA_TYPE_I16: SetINT16(copy, n, static_cast<int16_t>(v.s)); break;
            case IXDATA_TYPE_UI16: SetUINT16(copy, n, static_cast<uint16_t>(v.u)); break;
            case IXDATA_TYPE_I32: SetINT32(copy, n, static_cast<int32_t>(v.s)); break;
            case IXDATA_TYPE_UI32: SetUINT32(copy, n, static_cast<uint32_t>(v.u)); break;
            case IXDATA_TYPE_I64: SetINT64(copy, n, v.s); break;
            case IXDATA_TYPE_UI64: SetUINT64(copy, n, v.u); break;
            case IXDATA_TYPE_FLOAT: SetFLOAT(copy, n, static_cast<float>(v.d)); break;
            case IXDATA_TYPE_DOUBLE: SetDOUBLE(copy, n, v.d); break;
            // Only STRING gets here, as the test above admits nothing else without a case of its
            // own.
            default: SetCString(copy, n, v.text); break;
            }
        } else if (t == IXDATA_TYPE_IXDATA) {
            // Nested objects are copied in depth, so the new tree does not share them with the
            // source. The ComPtrs drop the local references at the end of the block and also on an
            // early return, which releases a half-built child copy.
            ComPtr<IXData> child, childCopy;
            if (FAILED(src->Get_IXData(n, &child)))
                return 0;
            const int ok = CloneXData(&childCopy, child);
            if (!ok)
                return 0;
            SetXData(copy, n, childCopy);
        } else if (t == IXDATA_TYPE_IXDATAARRAY) {
            ComPtr<IXDataArray> child, childCopy;
            if (FAILED(src->Get_IXDataArray(n, &child)))
                return 0;
            if (!CloneXDataArray(&childCopy, child))
                return 0;
            SetXDataArray(copy, n, childCopy);
        } else {
            return 0; // buffers, unique buffers and interfaces have no copy here
        }
    }
    return 1;
}

int CloneXDataArray(IXDataArray** out, IXDataArray* src)
{
    if (out)
        *out = nullptr;
    if (!out || !src)
        return 0;
    // The source type is read once and holds for each element. The new array is given no type
    // here; only the typed Append calls below tell it what it holds.
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    uint32_t count = 0;
    if (FAILED(src->Get_Type(&t)) || FAILED(src->Get_ElementCount(&count)))
        return 0;
    if (!CreateXDataArray(out, 0))
        return 0;
    IXDataArray* copy = *out;
    // Appending in index order keeps the order of the elements. The type is tested inside the
    // loop, so an empty array of a type that can't be copied still gives an empty copy and returns
    // 1.
    for (uint32_t i = 0; i < count; ++i) {
        if (IsNumeric(t) || t == IXDATA_TYPE_STRING) {
            Stored v;
            if (!ReadStored(src, i, t, v))
                return 0;
            // Mirrors the switch in CloneXData; a scalar type added to one has to be added to the
            // other as well.
            switch (t) {
            case IXDATA_TYPE_BOOL: AppendBOOL(copy, static_cast<int>(v.s)); break;
            case IXDATA_TYPE_I8: AppendINT8(copy, static_cast<int8_t>(v.s)); break;
            case IXDATA_TYPE_UI8: AppendUINT8(copy, static_cast<uint8_t>(v.u)); break;
            case IXDATA_TYPE_I16: AppendINT16(copy, static_cast<int16_t>(v.s)); break;
            case IXDATA_TYPE_UI16: AppendUINT16(copy, static_cast<uint16_t>(v.u)); break;
            case IXDATA_TYPE_I32: AppendINT32(copy, static_cast<int32_t>(v.s)); break;
            case IXDATA_TYPE_UI32: AppendUINT32(copy, static_cast<uint32_t>(v.u)); break;
            case IXDATA_TYPE_I64: AppendINT64(copy, v.s); break;
            case IXDATA_TYPE_UI64: AppendUINT64(copy, v.u); break;
            case IXDATA_TYPE_FLOAT: AppendFLOAT(copy, static_cast<float>(v.d)); break;
            case IXDATA_TYPE_DOUBLE: AppendDOUBLE(copy, v.d); break;
            default: AppendCString(copy, v.text); break;
            }
        } else if (t == IXDATA_TYPE_IXDATA) {
            // Objects and arrays can nest in each other to any depth, with the two clone functions
            // calling one another.
            ComPtr<IXData> child, childCopy;
            if (FAILED(src->Get_IXData(i, &child)) || !CloneXData(&childCopy, child))
                return 0;
            AppendXData(copy, childCopy);
        } else if (t == IXDATA_TYPE_IXDATAARRAY) {
            ComPtr<IXDataArray> child, childCopy;
            if (FAILED(src->Get_IXDataArray(i, &child)) || !CloneXDataArray(&childCopy, child))
                return 0;
            AppendXDataArray(copy, childCopy);
        } else {
            return 0;
        }
    }
    return 1;
}

// ---- streams ----------------------------------------------------------------

namespace {
// Serves both node kinds, which share the names of their stream methods. stream is assigned only
// after both calls succeeded, so a failure leaves its old content.
template <class Node>
int NodeToStream(Node* p, CStringA& stream)
{
    if (!p)
        return 0;
    uint32_t len = 0;
    if (FAILED(p->To_StreamLen(&len)))
        return 0;
    // malloc(0) may return null, which the next test would take for a lack of memory; asking for
    // at least one byte avoids that.
    uint8_t* block = static_cast<uint8_t*>(std::malloc(len ? len : 1));
    if (!block)
        return 0;
    if (FAILED(p->To_Stream(&len, block))) {
        std::free(block);
        return 0;
    }
    // The explicit length keeps zero bytes in the binary data. The copy must be made before the
    // block is freed.
    stream = CStringA(reinterpret_cast<const char*>(block), static_cast<int>(len));
    std::free(block);
    return 1;
}
} // namespace

int IXData2Stream(IXData* p, CStringA& stream)
{
    return NodeToStream(p, stream);
}

int IXDataArray2Stream(IXDataArray* p, CStringA& stream)
{
    return NodeToStream(p, stream);
}

int Stream2IXData(CStringA& stream, IXData* p)
{
    if (!p)
        return 0;
    // From_Stream takes the length by pointer, so it gets a local; whatever it writes back there
    // is dropped. stream is only read, though it comes in as a non-const reference.
    uint32_t len = static_cast<uint32_t>(stream.GetLength());
    return SUCCEEDED(p->From_Stream(&len, reinterpret_cast<const uint8_t*>(stream.GetString()))) ? 1 : 0;
}

int Stream2IXDataArray(uint32_t length, const uint8_t* bytes, IXDataArray* p)
{
    if (!p)
        return 0;
    // A copy for the same reason as in Stream2IXData. The array variant takes raw bytes and a
    // length rather than a CStringA.
    uint32_t len = length;
    return SUCCEEDED(p->From_Stream(&len, bytes)) ? 1 : 0;
}

} // namespace Util::XData
