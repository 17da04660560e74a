/*
 * Exercises the COM base through its public calls: GUID text, result codes, counted strings,
 * reference counting, variants, the registry and class lookup. The object and variant tests share
 * Probe, whose constructor and destructor keep g_probesAlive, so each of them has to drop its last
 * reference or the zero checks of later tests fail. Each registry test opens its own TempHome
 * before it writes a key.
 */
#include <platform/com.h>

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace {

const GUID kSample = {0x2C894334, 0x83B6, 0x4924, {0x8F, 0x6A, 0x1B, 0x32, 0xF2, 0xDD, 0x68, 0xBF}};

TEST(ComGuid, TextFormRoundTripsInUpperCase)
{
    EXPECT_EQ(platform::com::GuidToString(kSample), L"{2C894334-83B6-4924-8F6A-1B32F2DD68BF}");
    GUID back{};
    ASSERT_EQ(CLSIDFromString(L"{2c894334-83b6-4924-8f6a-1b32f2dd68bf}", &back), S_OK);
    EXPECT_TRUE(IsEqualGUID(back, kSample));

    wchar_t buf[39];
    EXPECT_EQ(StringFromGUID2(kSample, buf, 39), 39);
    EXPECT_STREQ(buf, L"{2C894334-83B6-4924-8F6A-1B32F2DD68BF}");
    // The text has 32 digits, 4 hyphens and 2 braces, 38 characters in all, so 39 with the
    // terminator is the smallest buffer that works.
    EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0) << "no room for the terminator";
}

TEST(ComGuid, MalformedTextsAreRefused)
{
    // Each text breaks one rule: empty, no braces, one digit short, one digit too many, a wrong
    // separator, and a letter that is no hex digit.
    const wchar_t* bad[] = {
        L"",
        L"2C894334-83B6-4924-8F6A-1B32F2DD68BF",
        L"{2C894334-83B6-4924-8F6A-1B32F2DD68B}",
        L"{2C894334-83B6-4924-8F6A-1B32F2DD68BFF}",
        L"{2C894334_83B6-4924-8F6A-1B32F2DD68BF}",
        L"{2C89433G-83B6-4924-8F6A-1B32F2DD68BF}",
    };
    for (const wchar_t* text : bad) {
        // Starts from a known value, so that a parser writing its partial result before it fails
        // would be noticed.
        GUID g = kSample;
        EXPECT_EQ(CLSIDFromString(text, &g), CO_E_CLASSSTRING) << std::wstring(text).size();
        EXPECT_TRUE(IsEqualGUID(g, kSample)) << "target untouched";
    }
    EXPECT_EQ(CLSIDFromString(nullptr, nullptr), E_INVALIDARG);
}

TEST(ComResults, SuccessAndFailureFollowTheSign)
{
    struct Case {
        HRESULT hr;
        bool ok;
    } cases[] = {{S_OK, true}, {S_FALSE, true}, {E_FAIL, false}, {E_OUTOFMEMORY, false}, {E_INVALIDARG, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(SUCCEEDED(c.hr), c.ok) << std::hex << c.hr;
        EXPECT_EQ(FAILED(c.hr), !c.ok) << std::hex << c.hr;
    }
    EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80070057u);
    EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
}

TEST(ComBstr, CountsUnitsAndStopsCopyAtNul)
{
    // The length is found by scanning to the first NUL, so "cd" is dropped and the count is 2.
    BSTR a = SysAllocString(L"ab\0cd");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(SysStringLen(a), 2u);
    EXPECT_EQ(SysStringByteLen(a), 2u * sizeof(wchar_t));
    EXPECT_STREQ(a, L"ab");

    const wchar_t withNul[] = {L'x', L'\0', L'y'};
    // With an explicit length the NUL in the middle is data: all 3 units are copied and a
    // terminator is added behind them at index 3.
    BSTR b = SysAllocStringLen(withNul, 3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[2], L'y');
    EXPECT_EQ(b[3], L'\0');

    BSTR empty = SysAllocString(L"");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);

    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
    SysFreeString(a);
    SysFreeString(b);
    SysFreeString(empty);
}

// The destructor is protected and not virtual, so deleting through an IProbe pointer does not
// compile; an object goes away through Release.
struct IProbe : IUnknown {
    virtual int Value() = 0;

protected:
    ~IProbe() = default;
};
const IID IID_IProbe = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
} // namespace

// A specialisation has to be declared in a namespace that encloses the template, so the unnamed
// namespace is closed before it and opened again after. It also has to come before the first use
// that would instantiate it for IProbe.
template <>
struct platform::com::InterfaceId<IProbe> {
    static const IID& get() { return IID_IProbe; }
};

namespace {
// Probes now in existence; the tests read it to see whether the last Release really destroyed the
// object.
int g_probesAlive = 0;
class Probe final : public platform::com::ObjectImpl<IProbe> {
public:
    Probe() { ++g_probesAlive; }
    ~Probe() override { --g_probesAlive; }
    int Value() override { return 42; }
};

TEST(ComObject, CountsReferencesAndAnswersItsInterfaces)
{
    Probe* p = new Probe;
    // A new object starts with no references, so the first AddRef returns 1. The two successful
    // queries below add one each, which the caller has to release.
    EXPECT_EQ(p->AddRef(), 1u);
    IUnknown* unk = nullptr;
    ASSERT_EQ(p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
    EXPECT_EQ(p->RefCount(), 2u);
    IProbe* probe = nullptr;
    ASSERT_EQ(unk->QueryInterface(IID_IProbe, reinterpret_cast<void**>(&probe)), S_OK);
    EXPECT_EQ(probe->Value(), 42);
    // A pointer that is not null beforehand shows that a refused query clears its output instead
    // of leaving it alone.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(p->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    probe->Release();
    unk->Release();
    EXPECT_EQ(g_probesAlive, 1);
    // This gives back the reference from the first AddRef, the last one left, and so destroys the
    // object.
    EXPECT_EQ(p->Release(), 0u);
    EXPECT_EQ(g_probesAlive, 0);
}

TEST(ComObject, ComPtrHoldsExactlyOneReference)
{
    Probe* p = new Probe;
    {
        // Wrapping a raw pointer adds a reference (0 to 1), so the test needs no AddRef or Release
        // of its own.
        platform::com::ComPtr<IProbe> a(p);
        EXPECT_EQ(p->RefCount(), 1u);
        platform::com::ComPtr<IProbe> b = a;
        EXPECT_EQ(p->RefCount(), 2u);
        // Assigning the pointer already held must leave the count unchanged: a and b still hold
        // one reference each.
        b = p; // the same pointer again
        EXPECT_EQ(p->RefCount(), 2u);
        // A move hands over b's reference without touching the count, and leaves b null so that it
        // releases nothing at the end of the block.
        platform::com::ComPtr<IProbe> c(std::move(b));
        EXPECT_EQ(p->RefCount(), 2u);
        EXPECT_EQ(b.get(), nullptr);
    }
    EXPECT_EQ(g_probesAlive, 0);
}

TEST(ComVariant, CopyDuplicatesStringsAndReferences)
{
    VARIANT a;
    VariantInit(&a);
    a.vt = VT_BSTR;
    a.bstrVal = SysAllocString(L"hello");
    VARIANT b;
    VariantInit(&b);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_NE(b.bstrVal, a.bstrVal);
    EXPECT_STREQ(b.bstrVal, L"hello");
    // Frees only a's string; b must still read "hello" afterwards, which a shared pointer would
    // not survive.
    VariantClear(&a);
    EXPECT_EQ(a.vt, VT_EMPTY);
    EXPECT_STREQ(b.bstrVal, L"hello");

    Probe* p = new Probe;
    // This reference belongs to u, because VariantClear releases whatever object the variant
    // holds. The count then goes 1, 2 after the copy, 1 after clearing b, and 0 after clearing u.
    p->AddRef();
    VARIANT u;
    VariantInit(&u);
    u.vt = VT_UNKNOWN;
    u.punkVal = p;
    ASSERT_EQ(VariantCopy(&b, &u), S_OK); // clears the string held before
    EXPECT_EQ(p->RefCount(), 2u);
    VariantClear(&b);
    VariantClear(&u);
    EXPECT_EQ(g_probesAlive, 0);
}

using platform::com::RegistryRoot;

TEST(ComRegistry, ValuesKeysAndTreesLiveInTheConfigFolder)
{
    // Has to exist before the first registry call, since the registry file is expected under this
    // folder.
    km::test::TempHome home;
    using namespace platform::com;
    EXPECT_NE(RegistryFile(RegistryRoot::ClassesRoot).find(home.path()), std::string::npos);

    ASSERT_TRUE(RegistrySetValue(RegistryRoot::ClassesRoot, L"CLSID\\{A}", L"", L"A Class"));
    ASSERT_TRUE(RegistrySetValue(RegistryRoot::ClassesRoot, L"CLSID\\{A}\\InprocServer32", L"ThreadingModel",
                                 L"Apartment"));
    ASSERT_TRUE(RegistryCreateKey(RegistryRoot::ClassesRoot, L"CLSID\\{A}\\Programmable"));
    ASSERT_TRUE(RegistrySetValue(RegistryRoot::ClassesRoot, L"CLSID\\{B}", L"", L"B Class"));

    std::wstring v;
    ASSERT_TRUE(RegistryGetValue(RegistryRoot::ClassesRoot, L"clsid\\{a}", L"", &v)) << "keys ignore case";
    EXPECT_EQ(v, L"A Class");
    ASSERT_TRUE(RegistryGetValue(RegistryRoot::ClassesRoot, L"CLSID\\{A}\\InprocServer32", L"threadingmodel", &v));
    EXPECT_EQ(v, L"Apartment");
    // Only ThreadingModel was set on this key, so its unnamed value is absent even though the key
    // exists.
    EXPECT_FALSE(RegistryGetValue(RegistryRoot::ClassesRoot, L"CLSID\\{A}\\InprocServer32", L"", &v));
    EXPECT_FALSE(RegistryGetValue(RegistryRoot::CurrentUserClasses, L"CLSID\\{A}", L"", &v)) << "roots are apart";

    auto subs = RegistrySubKeys(RegistryRoot::ClassesRoot, L"CLSID");
    // Only direct children count, {A} and {B}; InprocServer32 and Programmable lie one level
    // deeper.
    EXPECT_EQ(subs.size(), 2u);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID"));

    ASSERT_TRUE(RegistryDeleteTree(RegistryRoot::ClassesRoot, L"CLSID\\{A}"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID\\{A}"));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID\\{A}\\Programmable"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID\\{B}"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID"));

    // A value with a line break is refused.
    EXPECT_FALSE(RegistrySetValue(RegistryRoot::ClassesRoot, L"K", L"", L"two\nlines"));
}

TEST(ComRegistry, ProgIdFollowsCurVerAndUnknownClassesAreNotRegistered)
{
    km::test::TempHome home;
    using namespace platform::com;
    const std::wstring clsid = GuidToString(kSample);
    // The lookup takes two steps across both roots: Thing.1 names Thing.1.1 through CurVer under
    // ClassesRoot, and the CLSID of Thing.1.1 is found under CurrentUserClasses.
    ASSERT_TRUE(RegistrySetValue(RegistryRoot::CurrentUserClasses, L"Thing.1.1\\CLSID", L"", clsid));
    ASSERT_TRUE(RegistrySetValue(RegistryRoot::ClassesRoot, L"Thing.1\\CurVer", L"", L"Thing.1.1"));
    CLSID got{};
    ASSERT_EQ(CLSIDFromProgID(L"Thing.1", &got), S_OK);
    EXPECT_TRUE(IsEqualGUID(got, kSample));
    EXPECT_EQ(CLSIDFromProgID(L"Nothing.1", &got), CO_E_CLASSSTRING);

    void* obj = reinterpret_cast<void*>(1);
    // No CLSID key has been written for this class yet, so it counts as unregistered. Once
    // InprocServer32 names a library that does not exist, the same call reports the missing
    // library instead.
    EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(obj, nullptr);

    ASSERT_TRUE(RegistrySetValue(RegistryRoot::ClassesRoot, L"CLSID\\" + clsid + L"\\InprocServer32", L"",
                                 L"/nonexistent/libNothing.so"));
    EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &obj), CO_E_DLLNOTFOUND);
    EXPECT_EQ(CoCreateInstance(kSample, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, &obj), REGDB_E_CLASSNOTREG)
        << "no out-of-process servers here";
}

} // namespace
