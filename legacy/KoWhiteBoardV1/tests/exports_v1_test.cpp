// The older window library's dynamic symbols are exactly its interface: the
// singleton's instance, setNotify, start, stop and update, its per-peer
// toast and toast-window count, and the free toast the older engine looks up.
#include <KoWhiteBoard/kowhiteboard.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

const char* const kInterface[] = {
    "_ZN12KoWhiteBoard8instanceEv",
    "_ZN12KoWhiteBoard9setNotifyEPFvR17OnBoardNotifyParmE",
    "_ZN12KoWhiteBoard5startERK16KoBoardStartParm",
    "_ZN12KoWhiteBoard4stopERK15KoBoardStopParm",
    "_ZN12KoWhiteBoard6updateERK17KoBoardUpdateParm",
    "_ZN12KoWhiteBoard5toastERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES7_iii",
    "_ZN12KoWhiteBoard12TOASTWND_NUME",
    "_Z5toastRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_iii",
};

std::string LibraryPath()
{
    Dl_info info{};
    void* fn = dlsym(RTLD_DEFAULT, "_ZN12KoWhiteBoard8instanceEv");
    if (!fn || !dladdr(fn, &info) || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

// The defined dynamic symbols of a file, as the binary tools list them.
std::set<std::string> DefinedDynamicSymbols(const std::string& file)
{
    std::set<std::string> out;
    const std::string cmd = "nm -D --defined-only '" + file + "'";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return out;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        const size_t last = text.rfind(' ');
        if (last == std::string::npos)
            continue;
        std::string name = text.substr(last + 1);
        // A versioned name ends in "@@<version>"; the library has none.
        const size_t at = name.find('@');
        if (at != std::string::npos)
            name.resize(at);
        out.insert(name);
    }
    pclose(pipe);
    return out;
}

} // namespace

TEST(KoWhiteBoardV1Exports, ExactlyTheOlderInterface)
{
    const std::string path = LibraryPath();
    ASSERT_FALSE(path.empty()) << "the library is linked in";
    EXPECT_NE(path.find("libKoWhiteBoardV1.so"), std::string::npos) << path;
    const std::set<std::string> symbols = DefinedDynamicSymbols(path);
    ASSERT_FALSE(symbols.empty()) << "nm read nothing from " << path;
    const std::set<std::string> expected(std::begin(kInterface), std::end(kInterface));
    for (const std::string& name : expected)
        EXPECT_TRUE(symbols.count(name)) << "missing export " << name;
    for (const std::string& name : symbols) {
        // The linker's own section markers carry no code of the library.
        if (name == "_init" || name == "_fini")
            continue;
        EXPECT_TRUE(expected.count(name)) << "extra export " << name;
    }
}

TEST(KoWhiteBoardV1Exports, NewerMembersAndToastsAreNotReachable)
{
    void* self = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr) << dlerror();
    for (const char* name : {"toast_common_wb", "toast_common", "toast_with_peername",
                             "_ZN12KoWhiteBoard14ContinueSignalEPKw", "_ZN12KoWhiteBoard18IsMainControlEmptyEv",
                             "_ZN12KoWhiteBoard14getToastHandleEv", "_ZN12KoWhiteBoard15setToastTopmostEv",
                             "_ZN12KoWhiteBoard14updateNickNameENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE",
                             "_ZN12KoWhiteBoard23SetWhiteboardStartParamERK16KoBoardStartParm",
                             "_ZN12KoWhiteBoard23GetWhiteboardStartParamEv", "_ZN7Startup8InstanceEv"}) {
        dlerror();
        EXPECT_EQ(dlsym(self, name), nullptr) << name;
    }
    dlclose(self);
}

TEST(KoWhiteBoardV1Exports, FreeToastIsTheSingletonsPerPeerToast)
{
    EXPECT_EQ(KoWhiteBoard::TOASTWND_NUM, 4);
    using ToastFn = void (*)(const std::string&, const std::string&, int, int, int);
    auto fn = reinterpret_cast<ToastFn>(
        dlsym(RTLD_DEFAULT, "_Z5toastRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_iii"));
    ASSERT_NE(fn, nullptr);
    // No board window yet, so no toast windows: the call must return quietly.
    fn("Ann", "drew", 10, 10, 100);
    EXPECT_EQ(KoWhiteBoard::instance().stop(KoBoardStopParm()), 0);
}
