// The server exports: class factories, unload rule, registration and creation
// by class id through the registry stand-in.
#include "xdata_test_util.h"

#include <Common/xdata/comserver.h>

#include <testsupport/temphome.h>

#include <gtest/gtest.h>

using namespace xt;
using platform::com::RegistryRoot;

namespace {

TEST(XDataServer, FactoriesMakeTheTwoClassesOnly)
{
    IClassFactory* f = nullptr;
    ASSERT_EQ(DllGetClassObject(CLSID_XData, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
    IXData* o = nullptr;
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IXData, reinterpret_cast<void**>(&o)), S_OK);
    EXPECT_EQ(o->Set_Int32(L"a", 1), S_OK);
    void* none = nullptr;
    EXPECT_EQ(f->CreateInstance(nullptr, IID_IXDataArray, &none), E_NOINTERFACE);
    EXPECT_EQ(f->CreateInstance(o, IID_IXData, &none), CLASS_E_NOAGGREGATION);
    o->Release();
    f->Release();

    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(DllGetClassObject(IID_IXData, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(p, nullptr);
}

TEST(XDataServer, CanUnloadOnlyWhenNothingIsAlive)
{
    // Other tests in this process may hold objects; count relative to now.
    XPtr held = NewObject();
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    held.reset();
    IClassFactory* f = nullptr;
    DllGetClassObject(CLSID_XDataArray, IID_IClassFactory, reinterpret_cast<void**>(&f));
    f->LockServer(1);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    f->LockServer(0);
    f->Release();
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
}

TEST(XDataServer, RegistrationEnablesCreationByProgId)
{
    km::test::TempHome home;
    using namespace platform::com;
    ASSERT_EQ(DllRegisterServer(), S_OK);
    const std::wstring key = L"CLSID\\" + GuidToString(CLSID_XData);
    std::wstring v;
    ASSERT_TRUE(RegistryGetValue(RegistryRoot::ClassesRoot, key + L"\\InprocServer32", L"ThreadingModel", &v));
    EXPECT_EQ(v, L"Apartment");
    ASSERT_TRUE(RegistryGetValue(RegistryRoot::ClassesRoot, L"XDataArray.ProgID.1\\CurVer", L"", &v));
    EXPECT_EQ(v, L"XDataArray.ProgID.1.1");
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key + L"\\Programmable"));

    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(L"XData.ProgID.1", &clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_XData));
    IXData* o = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IXData, reinterpret_cast<void**>(&o)), S_OK);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Set_String(L"s", Bstr(L"x")), S_OK);
    BSTR s = nullptr;
    EXPECT_EQ(o->Get_String(L"s", &s), S_OK);
    EXPECT_EQ(TakeString(s), L"x");
    o->Release();

    RegistrySetValue(RegistryRoot::ClassesRoot, L"CLSID\\{OTHER}", L"", L"kept");
    ASSERT_EQ(DllUnregisterServer(), S_OK);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, key));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID\\" + GuidToString(CLSID_XDataArray)));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"XData.ProgID.1"));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, L"CLSID")) << "the CLSID root stays";
}

TEST(XDataServer, InstallForTheUserOnlyWithTheExactWord)
{
    km::test::TempHome home;
    using namespace platform::com;
    const std::wstring key = L"CLSID\\" + GuidToString(CLSID_XData);
    ASSERT_EQ(DllInstall(1, L"USER"), S_OK);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUserClasses, key));
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::ClassesRoot, key));
    ASSERT_EQ(DllInstall(1, L"users"), S_OK);
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key));
    ASSERT_EQ(DllInstall(0, L"user"), S_OK);
    EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUserClasses, key));
    EXPECT_TRUE(RegistryKeyExists(RegistryRoot::ClassesRoot, key));
}

} // namespace
