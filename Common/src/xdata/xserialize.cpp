#include "xserialize.h"

#include "platform/text.h"
#include "xdataimpl.h"

#include <Common/xdata/byteios.h>
#include <Common/xdata/xnametable.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kObjectMagic[4] = {'E', 'C', 'X', 'D'};
constexpr uint8_t kArrayMagic[4] = {'E', 'C', 'X', 'A'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kObjectFrame = 22;  // magic, version, L, N, N, L
constexpr uint32_t kArrayFrame = 23;   // the same plus the element type byte
constexpr uint32_t kRecordFrame = 13;  // R, type, B, B, R

// Bytes of a fixed-width value with its two size bytes; 0 for other types.
uint32_t FixedWidth(IXDATA_TYPE t)
{
    switch (t) {
    case IXDATA_TYPE_UI8:
    case IXDATA_TYPE_I8: return 1;
    case IXDATA_TYPE_UI16:
    case IXDATA_TYPE_I16: return 2;
    case IXDATA_TYPE_BOOL:
    case IXDATA_TYPE_UI32:
    case IXDATA_TYPE_I32:
    case IXDATA_TYPE_FLOAT: return 4;
    case IXDATA_TYPE_UI64:
    case IXDATA_TYPE_I64:
    case IXDATA_TYPE_DOUBLE: return 8;
    default: return 0;
    }
}

bool IsKnownType(uint8_t t)
{
    switch (t) {
    case IXDATA_TYPE_NONE:
    case IXDATA_TYPE_STRING:
    case IXDATA_TYPE_BUFFER:
    case IXDATA_TYPE_UNIQUEBUFFER:
    case IXDATA_TYPE_INTERFACE:
    case IXDATA_TYPE_IXDATA:
    case IXDATA_TYPE_IXDATAARRAY: return true;
    default: return t >= IXDATA_TYPE_BOOL && t <= IXDATA_TYPE_DOUBLE;
    }
}

// Smallest encoded size of one array element of type t; 0 when the type has
// no element encoding.
uint32_t MinElementSize(IXDATA_TYPE t)
{
    if (const uint32_t w = FixedWidth(t))
        return w + 2;
    switch (t) {
    case IXDATA_TYPE_STRING:
    case IXDATA_TYPE_BUFFER: return 8;
    case IXDATA_TYPE_IXDATA: return kObjectFrame + 8;
    case IXDATA_TYPE_IXDATAARRAY: return kArrayFrame + 8;
    default: return 0;
    }
}

uint32_t TextUnits(const wchar_t* text)
{
    return text ? static_cast<uint32_t>(platform::Utf16Length(text, std::wcslen(text))) : 0;
}

std::wstring FromUtf16Le(const unsigned char* bytes, size_t count)
{
    std::u16string units(count, u'\0');
    std::memcpy(units.data(), bytes, count * 2);
    return platform::Utf16ToWide(units);
}

void WriteUtf16(byteios& bs, const wchar_t* text)
{
    if (!text)
        return;
    uint8_t chunk[512];
    size_t used = 0;
    platform::ForEachUtf16Unit(text, std::wcslen(text), [&](char16_t u) {
        chunk[used++] = static_cast<uint8_t>(u & 0xFF);
        chunk[used++] = static_cast<uint8_t>(u >> 8);
        if (used == sizeof(chunk)) {
            bs.write(static_cast<unsigned>(used), chunk);
            used = 0;
        }
    });
    if (used)
        bs.write(static_cast<unsigned>(used), chunk);
}

// Encoded size of a non-nested value of type t held in c.
bool PlainValueSize(const CXThunk& c, IXDATA_TYPE t, uint64_t* size)
{
    if (const uint32_t w = FixedWidth(t)) {
        *size = w + 2;
        return true;
    }
    switch (t) {
    case IXDATA_TYPE_STRING: *size = uint64_t(TextUnits(c.String())) * 2 + 8; return true;
    case IXDATA_TYPE_BUFFER: *size = uint64_t(c.BufferLength()) + 8; return true;
    case IXDATA_TYPE_UNIQUEBUFFER: *size = 0; return true;
    default: return false;
    }
}

// Levels of nested containers being written on this thread (a child writes
// itself through its own interface, so the count cannot travel as an
// argument). Deeper than the reader reads is refused, which also ends a
// cycle made behind the containers' backs.
thread_local int t_writeDepth = 0;

class WriteLevel {
public:
    WriteLevel() : m_ok(++t_writeDepth <= CXBaseSerialize::kMaxDepth) {}
    ~WriteLevel() { --t_writeDepth; }
    WriteLevel(const WriteLevel&) = delete;
    WriteLevel& operator=(const WriteLevel&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

bool ChildLength(const CXThunk& c, IXDATA_TYPE t, uint32_t* len)
{
    IUnknown* o = c.Object();
    const WriteLevel level;
    if (!o || !level.ok())
        return false;
    HRESULT hr = t == IXDATA_TYPE_IXDATA ? static_cast<IXData*>(o)->To_StreamLen(len)
                                         : static_cast<IXDataArray*>(o)->To_StreamLen(len);
    return SUCCEEDED(hr);
}

bool WritePlainValue(byteios& bs, const CXThunk& c, IXDATA_TYPE t)
{
    if (const uint32_t w = FixedWidth(t)) {
        const uint8_t size = static_cast<uint8_t>(w);
        bs.write_u8(size);
        switch (w) {
        case 1: { const uint8_t v = c.Scalar<uint8_t>(); bs.write_u8(v); break; }
        case 2: { const uint16_t v = c.Scalar<uint16_t>(); bs.write_u16(v); break; }
        case 4: { const uint32_t v = c.Scalar<uint32_t>(); bs.write_u32(v); break; }
        default: { const uint64_t v = c.Scalar<uint64_t>(); bs.write_u64(v); break; }
        }
        bs.write_u8(size);
        return bs.good();
    }
    switch (t) {
    case IXDATA_TYPE_STRING: {
        const uint32_t s = TextUnits(c.String()) * 2;
        bs.write_u32(s);
        WriteUtf16(bs, c.String());
        bs.write_u32(s);
        return bs.good();
    }
    case IXDATA_TYPE_BUFFER: {
        const uint32_t n = c.BufferLength();
        bs.write_u32(n);
        bs.write(n, c.BufferBytes());
        bs.write_u32(n);
        return bs.good();
    }
    case IXDATA_TYPE_UNIQUEBUFFER:
        return true; // name and type only
    default:
        return false;
    }
}

// Lets the child write its whole stream at the write position; returns its length.
bool WriteChild(byteios& bs, const CXThunk& c, IXDATA_TYPE t, uint32_t capacity, uint32_t roomFrom, uint32_t* len)
{
    IUnknown* o = c.Object();
    const WriteLevel level;
    // The parent still writes at least its trailing lengths behind the child.
    if (!o || !level.ok() || bs.wpos() >= capacity || capacity - roomFrom < 10)
        return false;
    uint32_t room = capacity - roomFrom - 10;
    uint8_t* at = bs.data() + bs.wpos();
    HRESULT hr = t == IXDATA_TYPE_IXDATA ? static_cast<IXData*>(o)->To_Stream(&room, at)
                                         : static_cast<IXDataArray*>(o)->To_Stream(&room, at);
    if (FAILED(hr))
        return false;
    bs.write(room);
    *len = room;
    return bs.good();
}

// Closes a frame opened at start: the length between the copies, written at
// start and again at the write position.
bool CloseFrame(byteios& bs, uint32_t start)
{
    const uint32_t end = bs.wpos();
    const uint32_t x = end - start - 4;
    bs.wpos(start);
    bs.write_u32(x);
    bs.write(x);
    bs.write_u32(x);
    return bs.good();
}

// Writes the body's closing count and closes the body frame opened at bodyAt;
// *written becomes the stream's whole length.
bool WriteTrailer(byteios& bs, uint32_t count, uint32_t bodyAt, uint32_t* written)
{
    bs.write_u32(count);
    if (!bs.good() || !CloseFrame(bs, bodyAt))
        return false;
    *written = bs.wpos();
    return true;
}

// Reads a length X (32-bit, or 16-bit for names) and checks its trailing copy
// X bytes further on; the read position ends just behind the leading X.
template <class T>
bool VerifyFrameOf(byteios& bs, uint32_t* x)
{
    T v = 0;
    if (!bs.read(sizeof(T), &v).good())
        return false;
    const uint32_t behind = bs.rpos();
    if (v > bs.available())
        return false;
    T trailing = 0;
    bs.read(v).read(sizeof(T), &trailing);
    if (!bs.good() || trailing != v)
        return false;
    bs.rpos(behind);
    *x = v;
    return true;
}

bool VerifyFrame(byteios& bs, uint32_t* x)
{
    return VerifyFrameOf<uint32_t>(bs, x);
}

bool ReadObjectStream(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth);
bool ReadArrayStream(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth);

// Reads one value of type t into cell. Members carry a name; array elements
// (name null) frame their nested streams with their length.
bool ReadValue(byteios& bs, CXThunk& cell, IXDATA_TYPE t, const wchar_t* name, int depth)
{
    const bool member = name != nullptr;
    if (const uint32_t w = FixedWidth(t)) {
        uint8_t lead = 0, trail = 0;
        uint64_t v = 0;
        bs.read_u8(lead);
        bs.read(w, &v);
        bs.read_u8(trail);
        if (!bs.good() || lead != trail)
            return false;
        return cell.StoreScalar(t, name, member, &v, w);
    }
    switch (t) {
    case IXDATA_TYPE_STRING: {
        uint32_t s = 0;
        if (!VerifyFrame(bs, &s))
            return false;
        // Text is whole UTF-16 units; an odd last byte has no unit to go in.
        const std::wstring text = FromUtf16Le(bs.data() + bs.rpos(), s / 2);
        BSTR value = SysAllocStringLen(text.data(), static_cast<uint32_t>(text.size()));
        if (!value)
            return false;
        if (!cell.StoreString(name, member, value, true)) {
            SysFreeString(value);
            return false;
        }
        bs.read(s).read(4);
        return bs.good();
    }
    case IXDATA_TYPE_BUFFER: {
        uint32_t n = 0;
        if (!VerifyFrame(bs, &n))
            return false;
        if (!cell.StoreBuffer(name, member, n, bs.data() + bs.rpos()))
            return false;
        bs.read(n).read(4);
        return bs.good();
    }
    case IXDATA_TYPE_IXDATA:
    case IXDATA_TYPE_IXDATAARRAY: {
        uint32_t room = 0;
        if (member) {
            room = bs.available();
        } else if (!VerifyFrame(bs, &room)) {
            return false;
        }
        const uint8_t* at = bs.data() + bs.rpos();
        CXCells cells;
        uint32_t used = 0;
        platform::com::ComPtr<IUnknown> child;
        if (t == IXDATA_TYPE_IXDATA) {
            if (!ReadObjectStream(at, room, &used, cells, depth + 1))
                return false;
            IXData* object = NewXData();
            if (!object)
                return false;
            static_cast<CXData*>(object)->AdoptCells(cells);
            child.attach(object);
        } else {
            if (!ReadArrayStream(at, room, &used, cells, depth + 1))
                return false;
            IXDataArray* array = NewXDataArray();
            if (!array)
                return false;
            static_cast<CXDataArray*>(array)->AdoptCells(cells);
            child.attach(array);
        }
        if (!cell.StoreReference(t, name, member, child))
            return false;
        if (member)
            bs.read(used);
        else
            bs.read(room).read(4);
        return bs.good();
    }
    case IXDATA_TYPE_UNIQUEBUFFER:
        // Carried with name and type only: it comes back as an empty block.
        return member && cell.StoreUniqueBuffer(name, true, 0, nullptr);
    default:
        return false;
    }
}

bool ReadHeader(byteios& bs, const uint8_t (&magic)[4], uint32_t available, uint32_t* body)
{
    uint8_t got[4] = {};
    bs.read(4, got);
    if (!bs.good() || std::memcmp(got, magic, 4) != 0)
        return false;
    bs.read(2); // version: any value reads
    uint32_t l = 0;
    if (!VerifyFrame(bs, &l))
        return false;
    if (uint64_t(l) + 14 > available)
        return false;
    *body = l;
    return true;
}

// The body's closing count (it must repeat n) and length; on success the
// read cells pass to out and *taken is the stream's whole length.
bool ReadTrailer(byteios& bs, uint32_t n, CXCells& cells, uint32_t* taken, CXCells& out)
{
    uint32_t n2 = 0;
    bs.read_u32(n2);
    if (!bs.good() || n2 != n || !bs.read(4).good())
        return false;
    *taken = bs.rpos();
    out.Adopt(cells);
    return true;
}

// Where one member record of an object's stream sits.
struct MemberAt {
    uint32_t valueAt; // first byte behind the name's trailing length
    uint32_t end;     // the record's trailing length
    uint8_t type;
};

// The hash of the name's units up to the first NUL (a NUL inside ends the
// name, as it always has) and that count.
uint32_t StreamNameUnits(const unsigned char* bytes, uint32_t count, uint32_t* hash)
{
    uint32_t h = 0;
    uint32_t i = 0;
    for (; i < count; ++i) {
        const char16_t c = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        if (c == 0)
            break;
        h = ((h >> 13) | (h << 19)) + c;
    }
    *hash = h;
    return i;
}

bool ReadObjectStream(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth)
{
    if (depth > CXBaseSerialize::kMaxDepth || !buffer)
        return false;
    byteios bs(available, const_cast<uint8_t*>(buffer));
    uint32_t l = 0, n = 0;
    if (!ReadHeader(bs, kObjectMagic, available, &l) || l < 8)
        return false;
    if (!bs.read_u32(n).good())
        return false;
    // Every member record takes at least 13 bytes of the body: a count that
    // cannot fit is refused before anything is allocated for it.
    if (n > (l - 8) / kRecordFrame)
        return false;
    // First the records' frames and names: all names are interned (and a
    // repeated one refused) under one hold of the name table, before any
    // nested container is read.
    std::vector<CXNameTable::StreamName> names;
    std::vector<MemberAt> members;
    try {
        names.resize(n);
        members.resize(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t r = 0, b = 0;
        uint8_t type = 0;
        if (!VerifyFrame(bs, &r))
            return false;
        const uint32_t end = bs.rpos() + r;
        if (!bs.read_u8(type).good() || !IsKnownType(type) || type == IXDATA_TYPE_NONE ||
            !VerifyFrameOf<uint16_t>(bs, &b))
            return false;
        // The name and its trailing length lie within the record.
        if (uint64_t(bs.rpos()) + b + 2 > end)
            return false;
        CXNameTable::StreamName& name = names[i];
        name.bytes = bs.data() + bs.rpos();
        name.units = StreamNameUnits(name.bytes, b / 2, &name.hash);
        name.interned = nullptr;
        members[i] = MemberAt{bs.rpos() + b + 2, end, type};
        bs.rpos(end);
        if (!bs.read(4).good())
            return false;
    }
    const uint32_t trailerAt = bs.rpos();
    if (!CXNameTable::GetInstance().InternStream(names.data(), names.size()))
        return false;
    CXCells cells;
    if (!CXCells::Allocate(n, cells))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        // The value is read within its record and fills it.
        byteios record(members[i].end, const_cast<uint8_t*>(buffer));
        record.rpos(members[i].valueAt);
        CXThunk& cell = cells.Next();
        if (!ReadValue(record, cell, static_cast<IXDATA_TYPE>(members[i].type), names[i].interned, depth) ||
            record.rpos() != members[i].end)
            return false;
    }
    bs.rpos(trailerAt);
    return ReadTrailer(bs, n, cells, taken, out);
}

bool ReadArrayStream(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth)
{
    if (depth > CXBaseSerialize::kMaxDepth || !buffer)
        return false;
    byteios bs(available, const_cast<uint8_t*>(buffer));
    uint32_t l = 0, n = 0;
    uint8_t type = 0;
    if (!ReadHeader(bs, kArrayMagic, available, &l) || l < 9)
        return false;
    bs.read_u8(type).read_u32(n);
    if (!bs.good() || !IsKnownType(type))
        return false;
    const auto t = static_cast<IXDATA_TYPE>(type);
    if (n) {
        const uint32_t least = MinElementSize(t);
        if (!least || n > (l - 9) / least)
            return false;
    }
    CXCells cells;
    if (const uint32_t w = FixedWidth(t)) {
        // Every element is its width between two equal size bytes: the whole
        // run is checked to fit once, then taken element by element.
        if (uint64_t(n) * (w + 2) > bs.available() || !CXCells::Allocate(n, cells))
            return false;
        const uint8_t* p = bs.data() + bs.rpos();
        for (uint32_t i = 0; i < n; ++i, p += w + 2) {
            if (p[0] != p[w + 1])
                return false;
            cells.Next().StoreElementScalar(t, p + 1, w);
        }
        bs.read(n * (w + 2));
        return ReadTrailer(bs, n, cells, taken, out);
    }
    if (!CXCells::Allocate(n, cells))
        return false;
    for (uint32_t i = 0; i < n; ++i) {
        CXThunk& cell = cells.Next();
        if (!ReadValue(bs, cell, t, nullptr, depth) || !bs.good())
            return false;
    }
    return ReadTrailer(bs, n, cells, taken, out);
}

bool Fits32(uint64_t v, uint32_t* out)
{
    if (v > UINT32_MAX)
        return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

} // namespace

bool CXDataSerialize::Measure(const CXCells& cells, uint32_t* length)
{
    uint64_t total = kObjectFrame;
    for (uint32_t i = 0; i < cells.count; ++i) {
        const CXThunk& c = cells.cells[i];
        const uint32_t units = TextUnits(c.Name());
        if (units > kMaxNameUnits)
            return false;
        uint64_t v = 0;
        if (c.Type() == IXDATA_TYPE_IXDATA || c.Type() == IXDATA_TYPE_IXDATAARRAY) {
            uint32_t child = 0;
            if (!ChildLength(c, c.Type(), &child))
                return false;
            v = child;
        } else if (!PlainValueSize(c, c.Type(), &v)) {
            return false;
        }
        total += uint64_t(units) * 2 + kRecordFrame + v;
        if (total > UINT32_MAX)
            return false;
    }
    return Fits32(total, length);
}

bool CXDataSerialize::Write(const CXCells& cells, uint32_t capacity, uint8_t* buffer, uint32_t* written)
{
    byteios bs(capacity, buffer);
    bs.write(4, kObjectMagic).write_u16(kVersion);
    const uint32_t bodyAt = bs.wpos();
    bs.write_u32(0).write_u32(cells.count);
    if (!bs.good())
        return false;
    for (uint32_t i = 0; i < cells.count; ++i) {
        const CXThunk& c = cells.cells[i];
        const uint32_t units = TextUnits(c.Name());
        if (units > kMaxNameUnits)
            return false;
        const uint32_t recordAt = bs.wpos();
        const uint8_t type = static_cast<uint8_t>(c.Type());
        const uint16_t b = static_cast<uint16_t>(units * 2);
        bs.write_u32(0).write_u8(type).write_u16(b);
        WriteUtf16(bs, c.Name());
        bs.write_u16(b);
        if (!bs.good())
            return false;
        if (c.Type() == IXDATA_TYPE_IXDATA || c.Type() == IXDATA_TYPE_IXDATAARRAY) {
            uint32_t len = 0;
            if (!WriteChild(bs, c, c.Type(), capacity, bs.wpos(), &len))
                return false;
        } else if (!WritePlainValue(bs, c, c.Type())) {
            return false;
        }
        if (!CloseFrame(bs, recordAt))
            return false;
    }
    return WriteTrailer(bs, cells.count, bodyAt, written);
}

bool CXDataSerialize::Read(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth)
{
    return ReadObjectStream(buffer, available, taken, out, depth);
}

bool CXDataArraySerialize::Measure(const CXCells& cells, IXDATA_TYPE type, uint32_t* length)
{
    uint64_t total = kArrayFrame;
    for (uint32_t i = 0; i < cells.count; ++i) {
        const CXThunk& c = cells.cells[i];
        uint64_t v = 0;
        if (type == IXDATA_TYPE_IXDATA || type == IXDATA_TYPE_IXDATAARRAY) {
            uint32_t child = 0;
            if (!ChildLength(c, type, &child))
                return false;
            v = uint64_t(child) + 8;
        } else if (type == IXDATA_TYPE_NONE) {
            v = 0;
        } else if (type == IXDATA_TYPE_UNIQUEBUFFER || !PlainValueSize(c, type, &v)) {
            return false;
        }
        total += v;
        if (total > UINT32_MAX)
            return false;
    }
    return Fits32(total, length);
}

bool CXDataArraySerialize::Write(const CXCells& cells, IXDATA_TYPE type, uint32_t capacity, uint8_t* buffer,
                                 uint32_t* written)
{
    byteios bs(capacity, buffer);
    bs.write(4, kArrayMagic).write_u16(kVersion);
    const uint32_t bodyAt = bs.wpos();
    const uint8_t t = static_cast<uint8_t>(type);
    bs.write_u32(0).write_u8(t).write_u32(cells.count);
    if (!bs.good())
        return false;
    for (uint32_t i = 0; i < cells.count; ++i) {
        const CXThunk& c = cells.cells[i];
        if (type == IXDATA_TYPE_IXDATA || type == IXDATA_TYPE_IXDATAARRAY) {
            const uint32_t frameAt = bs.wpos();
            bs.write(4);
            uint32_t len = 0;
            if (!bs.good() || !WriteChild(bs, c, type, capacity, frameAt, &len))
                return false;
            // The child's len bytes now sit between the reserved slot and
            // the write position: frame them with len on both sides.
            if (!CloseFrame(bs, frameAt))
                return false;
        } else if (type == IXDATA_TYPE_NONE) {
            continue;
        } else if (type == IXDATA_TYPE_UNIQUEBUFFER || !WritePlainValue(bs, c, type)) {
            return false;
        }
    }
    return WriteTrailer(bs, cells.count, bodyAt, written);
}

bool CXDataArraySerialize::Read(const uint8_t* buffer, uint32_t available, uint32_t* taken, CXCells& out, int depth)
{
    return ReadArrayStream(buffer, available, taken, out, depth);
}
