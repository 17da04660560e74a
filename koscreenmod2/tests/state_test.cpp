// Tile state updates, share mode changes and the check timer.

#include "framemaker.h"
#include "personinfo.h"
#include "screenfixture.h"

#include <KOScreenMod2/koscreenmodextscreen.h>

namespace {
tagPersonInfo* byID(QDlgScreen* dlg, const char* id)
{
    for (tagPersonInfo* p : QDlgScreenTestAccess::persons(dlg)) {
        if (p->userID == QLatin1String(id))
            return p;
    }
    return nullptr;
}
} // namespace

TEST_F(ScreenTest, NetworkMarksFollowTheReportsAndTheTimeout)
{
    add("a", 10);
    tagPersonInfo* a = byID(dlg, "a");
    ASSERT_NE(a, nullptr);
    struct Step {
        bool weak;
        int level;
        bool preview;
        bool mute;
        bool timedOut;
        int expected;
    } steps[] = {
        {false, 3, true, true, false, 3},
        {false, 0, true, true, false, 5},    // 0 reads as 5
        {true, 4, true, false, false, 1},    // weak with the microphone open
        {true, 4, false, true, false, 4},    // weak, camera off and muted: the given level
        {true, 2, true, false, true, 4},     // timed out: unchanged
    };
    for (const Step& s : steps) {
        a->bPreview = s.preview;
        a->bMute = s.mute;
        a->bNetLoadTimeout = s.timedOut;
        KOScreen_UpdateNetWeak(screen, "a", s.weak, s.level);
        EXPECT_EQ(a->iNetLevel, s.expected) << s.weak << " " << s.level;
    }
    // A good report clears the time-out; an unknown id changes nothing.
    KOScreen_UpdateNetWeak(screen, "a", false, 2);
    EXPECT_FALSE(a->bNetLoadTimeout);
    KOScreen_UpdateNetWeak(screen, "nobody", false, 1);
    EXPECT_EQ(a->iNetLevel, 2);
}

TEST_F(ScreenTest, CameraChangesMarkTheOrderAndStopHiddenVideo)
{
    KOScreen_JoinMeetingFinish(screen);
    std::vector<void*> hs;
    for (int i = 0; i < 7; ++i)
        hs.push_back(add(("p" + std::to_string(i)).c_str(), 10 + i));
    tagPersonInfo* last = persons().back();
    ASSERT_EQ(last->pWidget.load(), nullptr);   // page 0 shows six
    void* lastHandle = nullptr;
    for (size_t i = 0; i < hs.size(); ++i) {
        if (persons().back()->userID == QStringLiteral("p%1").arg(i))
            lastHandle = hs[i];
    }
    ASSERT_NE(lastHandle, nullptr);
    KOScreen_Preview(screen, lastHandle, false);
    EXPECT_EQ(last->eStreamStatus, 1);
    notes().clear();
    KOScreen_Preview(screen, lastHandle, true);
    // Camera on without a tile: the host may stop receiving it at once.
    const auto stop = notesWithCode(SCREEN_NOTIFY_REMOTE_STOP);
    ASSERT_EQ(stop.size(), 1u);
    EXPECT_EQ(stop[0].wParam, reinterpret_cast<uintptr_t>(last));
}

TEST_F(ScreenTest, MoreMenuIsClosedWhenItsTileMoves)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10, 0xA);
    add("b", 20, 0xB);
    tagPersonInfo* b = byID(dlg, "b");
    ASSERT_TRUE(b && b->pWidget);
    notes().clear();
    emit QKOScreenConfig::GetInstance()->notifyClickMore(b, 500);
    const auto more = notesWithCode(SCREEN_NOTIFY_CLICK_MORE);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0].wParam, 500u);
    EXPECT_EQ(more[0].lParam, 0xBu);
    // The same layout again: the tile stays, no code 19.
    notes().clear();
    KOScreen_SetCurMode(screen, 1);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_MORE_HIDDEN).empty());
    // A third person moves the tiles: code 19 once.
    add("c", 30);
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_MORE_HIDDEN).size(), 1u);
    notes().clear();
    KOScreen_SetCurMode(screen, 3);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_MORE_HIDDEN).empty());
}

TEST_F(ScreenTest, ShareModeChangesRememberTheModeToReturnTo)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    // Whiteboard share on and off.
    KOScreen_SetCurMode(screen, 3);
    KOScreen_ShareWhiteBoard(screen, "a", true, false);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    EXPECT_EQ(c->m_iPreScreenMode, 3);
    KOScreen_ShareWhiteBoard(screen, "a", false, false);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 3);
    // Own share started in mode 4 saves 4, so stopping stays in 4.
    KOScreen_SetCurMode(screen, 4);
    KOScreen_StartLocalShare(screen, 1, false);
    EXPECT_EQ(c->m_iPreScreenMode, 4);
    KOScreen_StopLocalShare(screen);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    // A remote share arriving in mode 9 keeps the mode before 9.
    KOScreen_SetCurMode(screen, 6);
    CPlayWidget* tile = persons()[0]->pWidget;
    ASSERT_NE(tile, nullptr);
    emit tile->mouseLDClick(tile);
    ASSERT_EQ(KOScreen_GetCurMode(screen), 9);
    void* share = add("x_sharescreen_a", 30);   // the mark anywhere in the id
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    EXPECT_EQ(c->m_iPreScreenMode, 6);
    // Ending a whiteboard share while a remote share is shown keeps mode 4.
    KOScreen_ShareWhiteBoard(screen, "b", true, false);
    KOScreen_ShareWhiteBoard(screen, "b", false, false);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    KOScreen_DelPerson(screen, share);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 6);
}

TEST_F(ScreenTest, DualScreenSwitchMovesTheShareOutAndBack)
{
    KOScreen_JoinMeetingFinish(screen);
    QWidget extHost;
    void* ext = KOScreenExt_Init(&extHost);
    add("a", 10);
    add("b", 20);
    add("sharescreen_a", 30);
    ASSERT_EQ(KOScreen_GetCurMode(screen), 4);
    int ud = 1;
    KOScreenExt_SetPersonInfo(ext, &ud, "sharescreen_a", false, 0, "share", 0);
    KOScreen_ChangePrimaryScreen(screen, true);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
    EXPECT_EQ(byID(dlg, "sharescreen_a"), nullptr);
    EXPECT_EQ(QDlgScreenTestAccess::extShareCount(dlg), 1);
    KOScreen_ChangePrimaryScreen(screen, false);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    EXPECT_NE(byID(dlg, "sharescreen_a"), nullptr);
    EXPECT_EQ(QDlgScreenTestAccess::extShareCount(dlg), 0);
    KOScreenExt_Release(ext);
}

TEST_F(ScreenTest, CheckTimerReordersAPersonWithoutVideoAfter10s)
{
    KOScreen_JoinMeetingFinish(screen);
    void* quiet = add("quiet", 10);
    void* loud = add("loud", 20);
    SolidFrame frame(64, 36, 16, 128, 128);
    KOScreen_PlayFrame(screen, loud, &frame.rec);
    KOScreen_Preview(screen, quiet, false);
    KOScreen_SetCurMode(screen, 1);
    // The display order already moved the camera-less person behind; put it
    // back in front to see the timer's reorder.
    ASSERT_EQ(order(), "loud quiet");
    QDlgScreenTestAccess::reorderForTest(dlg, {"quiet", "loud"});
    clock.advance(10000);
    QDlgScreenTestAccess::checkTimer(dlg);
    EXPECT_EQ(order(), "quiet loud");   // exactly 10 s: not yet
    clock.advance(1);
    QDlgScreenTestAccess::checkTimer(dlg);
    EXPECT_EQ(order(), "loud quiet");
}
