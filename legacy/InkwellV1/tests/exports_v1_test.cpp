// The older engine's library exports its own interface: the forwarding
// members, the id maker and the changed signatures; the newer build's extra
// operations and the parts it keeps for itself stay inside.
#include <Inkwell/meetinghub.h>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>

namespace {

void* Library()
{
    static void* handle = dlopen("libInkwellV1.so", RTLD_NOW | RTLD_NOLOAD);
    return handle;
}

} // namespace

TEST(InkwellV1Exports, OlderInterfaceOutNewerOperationsAndInsidesHidden)
{
    // Linked through this call: the loader has the library already.
    EXPECT_EQ(CMeetingHub::Instance(), nullptr);
    ASSERT_NE(Library(), nullptr) << dlerror();
    struct Case {
        const char* symbol;
        bool exported;
    } const cases[] = {
        {"_Z13GetAutoIncrIDv", true},
        {"_ZN11CMeetingHub13SetDeleteFlagEv", true},
        {"_ZN11CMeetingHub13OnErrorNotifyERKlPKw", true},
        {"_ZN11CMeetingHub21OnNotifyWindowMessageEjyx", true},
        {"_ZN11CMeetingHub14OnPageSwitchedEyj", true},
        {"_ZN11CMeetingHub12SetPresenterERKyRK20_WhiteboardSettings_", true},
        {"_ZN11CMeetingHub12ClearContentEv", true},
        {"_ZN11CMeetingHub8InstanceEv", true},
        {"_ZN11CMeetingHub4UndoEv", true},
        // The newer build's forms and extra operations.
        {"_ZN11CMeetingHub12SetPresenterERKy", false},
        {"_ZN11CMeetingHub12ClearContentEi", false},
        {"_ZN11CMeetingHub13GetAutoIncrIDEv", false},
        {"_ZN11CMeetingHub12GetDataCacheEv", false},
        {"_ZN11CMeetingHub17GetMeetingHandlerEv", false},
        {"_ZN11CMeetingHub17SetMeetingHandlerEP15CMeetingHandler", false},
        {"_ZN11CMeetingHub21GetWhiteboardSettingsEv", false},
        {"_ZN11CMeetingHub21SetWhiteboardSettingsERK20_WhiteboardSettings_", false},
        {"_ZN11CMeetingHub24SetStartBoardIdAndPageNoEii", false},
        {"_ZN11CMeetingHub18SendPageGetRequestEv", false},
        {"_ZN11CMeetingHub19StartVertorGetTimerEii", false},
        {"_ZN11CMeetingHub21OperateUnderlayWindowEb", false},
        // What the engine holds because the older common library keeps it to
        // itself must not leak out of the engine either.
        {"_Z12GetAxisWidthv", false},
        {"_ZN4Util4Path16GetIsKoIMChannelEv", false},
        {"_Z18IntermediateAssignP24IntermediateActionStroke", false},
        {"_Z18GetCurGraphContextv", false},
    };
    for (const auto& c : cases) {
        dlerror();
        const bool found = dlsym(Library(), c.symbol) != nullptr;
        EXPECT_EQ(c.exported, found) << c.symbol;
    }
}

TEST(InkwellV1Exports, SettingsRecordIsTheOlderSmallOne)
{
    _WhiteboardSettings_ s;
    EXPECT_FALSE(s.bIsLayer || s.bStartOption || s.bIsTV || s.bIsInitiator || s.bIsKochat);
    EXPECT_EQ(s.hWndMeeting, nullptr);
    EXPECT_EQ(sizeof(_WhiteboardSettings_), 24u);
}
