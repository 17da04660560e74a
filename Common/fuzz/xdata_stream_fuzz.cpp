// Fuzz entry for the XData stream reader: whatever reads must measure, write
// and read again, and a second round trip must give the same bytes.
#include <Common/xdata/ixdata.h>
#include <Common/xdata/xdatautil.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using XPtr = platform::com::ComPtr<IXData>;
using APtr = platform::com::ComPtr<IXDataArray>;

// Measures, then writes into a buffer of exactly that size. False means the object could not be
// measured, and out is then untouched; once a length is given, To_Stream must succeed and report
// the same length back through cap.
bool Rewrite(IXData* o, std::vector<uint8_t>& out)
{
    uint32_t len = 0;
    if (FAILED(o->To_StreamLen(&len)))
        return false;
    out.assign(len, 0);
    uint32_t cap = len;
    if (FAILED(o->To_Stream(&cap, out.data())) || cap != len)
        __builtin_trap(); // measured but could not write
    return true;
}

// The same contract for arrays; Check reaches the right overload through its pointer type.
bool Rewrite(IXDataArray* a, std::vector<uint8_t>& out)
{
    uint32_t len = 0;
    if (FAILED(a->To_StreamLen(&len)))
        return false;
    out.assign(len, 0);
    uint32_t cap = len;
    if (FAILED(a->To_Stream(&cap, out.data())) || cap != len)
        __builtin_trap();
    return true;
}

// len goes in as the bytes available and comes back as the bytes used. The first read may leave a
// tail: 40 bytes in and 30 used is fine, 41 is a trap. The second read must use all of once. The
// comparison is between once and twice, not with data, so input that reads but is written in
// another form still passes.
template <class Ptr, class Make>
void Check(const uint8_t* data, size_t size, Make make)
{
    Ptr first = make();
    uint32_t len = static_cast<uint32_t>(size);
    if (FAILED(first->From_Stream(&len, data)))
        return;
    if (len > size)
        __builtin_trap();
    std::vector<uint8_t> once, twice;
    if (!Rewrite(first.get(), once))
        return;
    Ptr second = make();
    uint32_t len2 = static_cast<uint32_t>(once.size());
    if (FAILED(second->From_Stream(&len2, once.data())) || len2 != once.size())
        __builtin_trap(); // our own output must read
    if (!Rewrite(second.get(), twice) || twice != once)
        __builtin_trap(); // and be stable
}

// The raw pointer goes to r through attach and is not released here; r holds it from then on.
XPtr MakeObject()
{
    IXData* p = nullptr;
    Util::XData::CreateIXData(&p, 0);
    XPtr r;
    r.attach(p);
    return r;
}

APtr MakeArray()
{
    IXDataArray* p = nullptr;
    Util::XData::CreateIXDataArray(&p, 0);
    APtr r;
    r.attach(p);
    return r;
}

// Declared ahead because Fill and FillArray call each other.
void Fill(IXData* o, std::mt19937& rng, int depth);

void FillArray(IXDataArray* a, std::mt19937& rng, int depth)
{
    const int n = static_cast<int>(rng() % 5);
    // Drawn once per array, so all its elements are of one kind. Kinds 4 and 5 nest and are drawn
    // only below depth 3, which ends the recursion: a child made at depth 2 is filled at depth 3
    // with plain values only.
    const int kind = static_cast<int>(rng() % (depth < 3 ? 6 : 4));
    for (int i = 0; i < n; ++i) {
        switch (kind) {
        case 0: a->Add_Int32(static_cast<int32_t>(rng())); break;
        // Dividing by 7 gives mostly fractions with no exact binary form, so the full mantissa has
        // to survive the round trip.
        case 1: a->Add_Double(static_cast<double>(rng()) / 7.0); break;
        case 2: {
            BSTR s = SysAllocString((L"e" + std::to_wstring(rng() % 100)).c_str());
            a->Add_String(s);
            SysFreeString(s);
            break;
        }
        case 3: a->Add_uInt8(static_cast<uint8_t>(rng())); break;
        case 4: {
            XPtr child = MakeObject();
            // Filled before it is added, so the result does not depend on whether the array copies
            // or shares the child.
            Fill(child.get(), rng, depth + 1);
            a->Add_IXData(child.get());
            break;
        }
        default: {
            APtr child = MakeArray();
            FillArray(child.get(), rng, depth + 1);
            a->Add_IXDataArray(child.get());
            break;
        }
        }
    }
}

void Fill(IXData* o, std::mt19937& rng, int depth)
{
    const int n = static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
        // Names follow the index, m0 to m5 at most, so no member replaces another in the same
        // object.
        const std::wstring name = L"m" + std::to_wstring(i);
        switch (rng() % (depth < 3 ? 9 : 7)) {
        // Gives 0, 1 or 2, so a value other than plain false and true is stored too.
        case 0: o->Set_Bool(name.c_str(), static_cast<int32_t>(rng() % 3)); break;
        case 1: o->Set_Int16(name.c_str(), static_cast<int16_t>(rng())); break;
        case 2: o->Set_uInt64(name.c_str(), (uint64_t(rng()) << 32) | rng()); break;
        case 3: o->Set_Float(name.c_str(), static_cast<float>(rng() % 1000) / 8.0f); break;
        case 4: {
            // One accented letter and one character beyond the 16-bit range, which takes two units
            // where wchar_t is 16 bits wide.
            BSTR s = SysAllocString(L"t\u00e9xt\U0001F600");
            o->Set_String(name.c_str(), s);
            SysFreeString(s);
            break;
        }
        case 5: {
            const uint8_t bytes[5] = {1, 2, 3, 4, 5};
            // The length is 0 to 5, never more than bytes holds; 0 gives an empty buffer.
            o->Set_Buffer(name.c_str(), rng() % 6, bytes);
            break;
        }
        case 6: o->Set_Int8(name.c_str(), static_cast<int8_t>(rng())); break;
        case 7: {
            XPtr child = MakeObject();
            Fill(child.get(), rng, depth + 1);
            o->Set_IXData(name.c_str(), child.get());
            break;
        }
        default: {
            APtr child = MakeArray();
            FillArray(child.get(), rng, depth + 1);
            o->Set_IXDataArray(name.c_str(), child.get());
            break;
        }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > KM_FUZZ_MAX_LEN)
        return 0;
    // The same bytes go to both readers: a refusal returns from Check alone, so the array reader
    // still gets its turn.
    Check<XPtr>(data, size, MakeObject);
    Check<APtr>(data, size, MakeArray);
    return 0;
}

std::vector<uint8_t> FuzzSeedInput(std::mt19937& rng)
{
    std::vector<uint8_t> out;
    // About one seed in four is an array, the rest are objects. If Rewrite cannot measure the
    // value, the seed stays empty.
    if (rng() % 4 == 0) {
        APtr a = MakeArray();
        FillArray(a.get(), rng, 0);
        Rewrite(a.get(), out);
    } else {
        XPtr o = MakeObject();
        Fill(o.get(), rng, 0);
        Rewrite(o.get(), out);
    }
    return out;
}
