// The older board window's notices: the window library's single "toast"
// export or, without it, the board's own toast windows; a clear by another
// participant named after that participant, sent to the meeting room as a
// toast record when the settings name the room's window.
#include "model/elementbase.h"
#include "model/peernick.h"
#include "popups/sketchpadtoastwnd.h"
#include "popups/texttoolbar.h"
#include "sketchpad/sketchpadhostwnd.h"

#include <Inkwell/meetinghub.h>
#include <Service/userconfig.h>
#include <Slatehost/roomprotocol.h>

#include <Common/path.h>
#include <Common/wformat.h>
#include <platform/msgbus.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr uint32_t kMe = 7;

class HostNoticesV1 : public ::testing::Test {
protected:
    // The settings are emptied before the window is made, so each test starts as a plain
    // whiteboard with no room window. A test that needs something else calls Settings afterwards.
    void SetUp() override
    {
        Util::Path::SetCurrentUIDInt(kMe);
        Settings(false, nullptr);
        wnd = std::make_unique<CSketchpadHostWnd>(0);
        wnd->Create(nullptr, RECT{0, 0, 400, 300}, L"board");
    }
    // One test also calls this by hand between its cases, and the framework calls it once more at
    // the end. It must therefore leave everything ready for another SetUp.
    void TearDown() override
    {
        wnd.reset();
        Settings(false, nullptr);
        SetApplyingRealActions(false);
    }
    // Hands in a whole new record, so the fields not set here fall back to their defaults instead
    // of keeping what an earlier test chose.
    static void Settings(bool layer, HWND meeting)
    {
        _WhiteboardSettings_ s;
        s.bIsLayer = layer;
        s.hWndMeeting = meeting;
        CMeetingHub::SetWhiteboardSettings(s);
    }

    std::unique_ptr<CSketchpadHostWnd> wnd;
};

} // namespace

TEST_F(HostNoticesV1, ToastsFallBackToTheBoardsOwnWindowsPerPeer)
{
    const std::wstring path = HostToast::LibraryPath();
    // 21 is the length of the expected file name with its leading slash, so only the end of the
    // path is compared and the directory may be anything.
    EXPECT_EQ(path.substr(path.size() - 21), L"/libKoWhiteBoardV1.so");
    EXPECT_EQ(HostToast::FindExport(HostToast::kToastSymbol), nullptr) << "no window library beside the program";
    // Ann takes window 0 and Bob window 1, the second Ann finds window 0 again, and Cem takes
    // window 2. With three peers seated, Dao goes to window 3, the common one.
    for (const wchar_t* peer : {L"Ann", L"Bob", L"Ann", L"Cem", L"Dao"})
        wnd->ToastWithPeerName(peer, L" drew", 10, 10, 1000);
    EXPECT_EQ(wnd->GetToastWnd(0)->GetPeerName(), L"Ann");
    EXPECT_EQ(wnd->GetToastWnd(1)->GetPeerName(), L"Bob");
    EXPECT_EQ(wnd->GetToastWnd(2)->GetPeerName(), L"Cem");
    EXPECT_EQ(wnd->GetToastWnd(0)->GetText(), L"Ann drew") << "a peer keeps its window";
    EXPECT_EQ(wnd->GetToastWnd(3)->GetText(), L"Dao drew") << "a fourth peer uses the common window";
}

TEST_F(HostNoticesV1, AClearNamesTheUserWhoCleared)
{
    PeerNick::Set("Bob", 12);
    PeerNick::Set("Cem", 13); // the last one to speak is not the one who cleared
    SetApplyingRealActions(true);
    // The layer flag picks the wording, and the id in the notice picks the name. The last case
    // clears as kMe, the current user, and expects no text at all.
    const struct {
        const char* what;
        bool layer;
        uint32_t by;
        std::wstring shown;
    } cases[] = {
        {"a whiteboard", false, 12, L"Bob清空白板"},
        {"an annotation layer", true, 12, L"Bob清空批注"},
        {"the other peer", false, 13, L"Cem清空白板"},
        {"the local user's own clear shows nothing", false, kMe, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case starts with an empty common toast; without it the last case
        // would still read the text left by Cem's clear. The round trip also resets the live flag
        // and the settings, so both are set again below. The nicknames are not touched by it and
        // need no second Set.
        TearDown();
        SetUp();
        SetApplyingRealActions(true);
        Settings(c.layer, nullptr);
        wnd->ShowClearNotice(c.by, 0);
        EXPECT_EQ(wnd->GetToastWnd(3)->GetText(), c.shown);
    }
}

TEST_F(HostNoticesV1, WithTheRoomsWindowTheClearNoticeGoesThereAsAToastRecord)
{
    PeerNick::Set("Bob", 12);
    PeerNick::Set("Cem", 13);
    std::vector<std::pair<uint64_t, std::u16string>> got;
    WPARAM from = 0;
    HWND room = platform::RegisterMessageWindow(L"InkwellV1TestRoom", L"room", [&](HWND, UINT msg, WPARAM wp, LPARAM lp) {
        if (msg == WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
            // Decoded inside the callback, since the data of a WM_COPYDATA message may be read
            // only while that message is being handled.
            got.emplace_back(cds->dwData, slatehost::room::DecodeToastText(cds->lpData, cds->cbData));
            from = wp;
        }
        return LRESULT(1);
    });
    ASSERT_NE(room, nullptr);
    // The room is named only after the board window was created, so the notice has to find it in
    // the settings at the time it is shown.
    Settings(false, room);
    SetApplyingRealActions(true);
    wnd->ShowClearNotice(12, 0);
    platform::PumpMessages(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, uint64_t(slatehost::room::CPDATA_TOAST_TEXT));
    EXPECT_EQ(got[0].second, Util::Format::WideToUtf16(L"Bob清空白板"));
    // By the convention of WM_COPYDATA, wParam carries the window that sends the data, here the
    // board.
    EXPECT_EQ(from, reinterpret_cast<WPARAM>(wnd->GetHwnd()));
    EXPECT_EQ(wnd->GetToastWnd(3)->GetText(), L"") << "not shown on the board as well";
    DestroyWindow(room);
}

TEST_F(HostNoticesV1, TheAuthorTipNamesWhoDrewNotWhoSpokeLast)
{
    PeerNick::Set("Bob", 12);
    PeerNick::Set("Cem", 13);
    // The id's user part is 12, which is Bob, while Cem's nickname was set last. This first call
    // runs with the live flag off and must leave the toast without a name.
    wnd->ShowAuthorTip(Point3D(0, 0, 0), IntermediateObjectID(12, 5));
    EXPECT_EQ(wnd->GetToastWnd(0)->GetPeerName(), L"") << "only while others' live actions are applied";
    SetApplyingRealActions(true);
    wnd->ShowAuthorTip(Point3D(0, 0, 0), IntermediateObjectID(12, 5));
    EXPECT_EQ(wnd->GetToastWnd(0)->GetPeerName(), L"Bob");
    EXPECT_EQ(wnd->GetToastWnd(0)->GetText(), L"Bob");
}

TEST(PopupsV1, TheTextToolBarNeverAsksTheRoomToLeaveItOutOfTheShare)
{
    std::vector<std::pair<WPARAM, LPARAM>> got;
    platform::SetMessagePumpThread();
    HWND meeting = platform::RegisterMessageWindow(L"InkwellV1ToolBarTest", L"", [&](HWND, UINT msg, WPARAM w, LPARAM l) {
        got.emplace_back(msg, w);
        (void)l;
        return LRESULT(0);
    });
    ASSERT_NE(meeting, nullptr);
    _WhiteboardSettings_ settings;
    // With a room window named and layer mode on, a request from the bar would have somewhere to
    // go, so silence here means that it made none.
    settings.hWndMeeting = meeting;
    settings.bIsLayer = true;
    CMeetingHub::SetWhiteboardSettings(settings);
    {
        CSketchpadTextToolBar bar;
        bar.Create(nullptr);
        ASSERT_NE(bar.Window(), nullptr);
        // Something posted afterwards arrives: whatever the bar had posted
        // would have arrived before it.
        PostMessageW(meeting, WM_USER + 1, 0, 0);
        // Stops at the first message, whichever it is, and gives up after 40 rounds so that a lost
        // message fails the count below instead of hanging the test.
        for (int i = 0; i < 40 && got.empty(); ++i)
            platform::PumpMessages(50);
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WPARAM(WM_USER + 1)) << "the only message is the test's own";
    // There is no fixture here to reset the settings, and they must not go on naming a window that
    // is destroyed next.
    CMeetingHub::SetWhiteboardSettings(_WhiteboardSettings_());
    DestroyWindow(meeting);
}

TEST_F(HostNoticesV1, AChosenFontSizeIsNotStoredInTheUserSettings)
{
    const int before = Aux::UserConfig::GetWbTextFontSize(false);
    // Always differs from the stored size: 36 becomes 48, and any other size becomes 36. An
    // unchanged reading afterwards therefore shows that the choice was not written.
    const int chosen = before == 36 ? 48 : 36;
    wnd->OnTextFontSizeChanged(static_cast<uint32_t>(chosen));
    EXPECT_EQ(Aux::UserConfig::GetWbTextFontSize(false), before);
    // The store itself works: what is written there reads back.
    Aux::UserConfig::SetWbTextFontSize(chosen, false);
    EXPECT_EQ(Aux::UserConfig::GetWbTextFontSize(false), chosen);
    // Puts the earlier size back, so that later tests read what they would have read without this
    // one.
    Aux::UserConfig::SetWbTextFontSize(before, false);
}
