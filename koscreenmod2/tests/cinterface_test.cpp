// The C interface against the real screen dialog, offscreen.

#include "framemaker.h"
#include "personinfo.h"
#include "screenfixture.h"

#include <KOScreenMod2/koscreenmodextscreen.h>

#include <QSignalSpy>

#include <functional>

TEST_F(ScreenTest, AddPersonReportsItsHandleInsideTheCall)
{
    void* h = add("u1", 10, 0xABC);
    ASSERT_NE(h, nullptr);
    // No event processing stands between adding the person and this check. The host gets the
    // handle in wParam and the value given to add as 0xABC in lParam.
    const auto info = notesWithCode(SCREEN_NOTIFY_USER_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].wParam, reinterpret_cast<uintptr_t>(h));
    EXPECT_EQ(info[0].lParam, 0xABCu);
    ASSERT_EQ(persons().size(), 1);
    EXPECT_EQ(persons()[0]->userName, QStringLiteral("name-u1"));
}

TEST_F(ScreenTest, InvalidHandlesAreRefused)
{
    int stackByte = 0;
    // The address of a local is non-null but was never registered, so it tests the lookup and not
    // just the null check.
    void* bogus = &stackByte;
    EXPECT_EQ(KOScreen_GetCurMode(bogus), 0);
    EXPECT_EQ(KOScreen_GetCurMode(nullptr), 0);
    EXPECT_EQ(KOScreen_AddPerson(bogus, const_cast<char*>("x"), nullptr, nullptr, 0, 0, nullptr, 1), nullptr);
    EXPECT_EQ(KOScreen_GetPicInPicWidgetPtr(nullptr), nullptr);
    const KORect rc = KOScreen_GetShareWgtPos(nullptr);
    // Or-ing the four edges gives 0 only if each of them is 0.
    EXPECT_EQ(rc.left | rc.top | rc.right | rc.bottom, 0);
    EXPECT_EQ(KOScreen_SetCurSpeakPerson(screen, nullptr), 0);
    EXPECT_EQ(KOScreen_SetMute(screen, bogus, 1), 0);
    EXPECT_TRUE(KOScreen_GetShareUserID(screen).isEmpty());
    // The refused calls have left the real module in its starting mode.
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
}

TEST_F(ScreenTest, InsertionOrderWithALoneSelf)
{
    void* me = add("me", 50);
    // Marks this person as the local user. From here its join time of 50 no longer decides its
    // place: a joined at 100 and still goes before it.
    KOScreen_SetPersonInfo(screen, me, true, 0, const_cast<char*>("me"));
    add("a", 100);
    EXPECT_EQ(order(), "a me");   // a lone local user goes second
    add("b", 10);
    EXPECT_EQ(order(), "b a me");
    add("c", 20);
    // The remote persons are sorted by join time, 10, 20 and 100, and the local user stays behind
    // them.
    EXPECT_EQ(order(), "b c a me");
    add("d", 20);   // equal join time: after the existing one
    EXPECT_EQ(order(), "b c d a me");
}

TEST_F(ScreenTest, InsertionOrderKeepsSelfAndHostInPlace)
{
    add("x", 100);
    add("y", 1);
    EXPECT_EQ(order(), "x y");   // one remote listed: second whatever the join time
    void* host = add("host", 500);
    // The mark for the host moves this person to the front, although 500 is the latest join time
    // here.
    KOScreen_SetPersonInfo(screen, host, false, 1, const_cast<char*>("host"));
    EXPECT_EQ(order(), "host x y");
    add("z", 50);
    // z (50) goes in before x (100). y stays last with its time of 1, so an insertion does not
    // sort the persons already listed again.
    EXPECT_EQ(order(), "host z x y");
}

TEST_F(ScreenTest, FramesForRemovedOrRecycledHandlesAreRefused)
{
    KOScreen_JoinMeetingFinish(screen);
    SolidFrame frame(64, 36, 235, 128, 128);
    void* first = add("u1", 10);
    // A second person stays in the list, so deleting the first does not empty it and reset the
    // screen.
    add("u2", 20);
    EXPECT_EQ(KOScreen_PlayFrame(screen, first, &frame.rec), 1);
    ASSERT_EQ(KOScreen_DelPerson(screen, first), 1);
    EXPECT_EQ(KOScreen_PlayFrame(screen, first, &frame.rec), 0);
    // Deleting twice is harmless: the first call used up the handle, and the second reports 0.
    EXPECT_EQ(KOScreen_DelPerson(screen, first), 0);
    // Whatever address the allocator hands out next, the old handle stays dead.
    void* next = add("u3", 30);
    EXPECT_NE(next, first);
    EXPECT_EQ(KOScreen_PlayFrame(screen, first, &frame.rec), 0);
    EXPECT_EQ(KOScreen_PlayFrame(screen, next, &frame.rec), 1);
    EXPECT_EQ(KOScreen_Preview(screen, first, true), 0);
    // A live handle without a frame and a frame without a handle are each refused.
    EXPECT_EQ(KOScreen_PlayFrame(screen, next, nullptr), 0);
    EXPECT_EQ(KOScreen_PlayFrame(screen, nullptr, &frame.rec), 0);
}

TEST_F(ScreenTest, FramesOfAPersonWithCameraOffAreDroppedSilently)
{
    KOScreen_JoinMeetingFinish(screen);
    SolidFrame frame(64, 36, 16, 128, 128);
    void* h = add("u1", 10);
    add("u2", 20);
    notes().clear();
    KOScreen_Preview(screen, h, false);
    // Drops whatever switching the camera off reported, so the final check judges the frame alone.
    notes().clear();
    // The handle is still live; the 0 comes from the camera state, and the host is told nothing
    // about it.
    EXPECT_EQ(KOScreen_PlayFrame(screen, h, &frame.rec), 0);
    EXPECT_TRUE(notes().empty());
}

TEST_F(ScreenTest, StreamLevelsFollowTheEqualSplit)
{
    KOScreen_JoinMeetingFinish(screen);
    SolidFrame frame(64, 36, 16, 128, 128);
    void* a = add("a", 10, 0xA);
    void* b = add("b", 20, 0xB);
    // Removes what adding the persons caused, so the two levels counted below are sent while the
    // frames are played.
    notes().clear();
    KOScreen_PlayFrame(screen, a, &frame.rec);
    KOScreen_PlayFrame(screen, b, &frame.rec);
    auto lvl4 = notesWithCode(SCREEN_NOTIFY_STREAM_TYPE2);
    ASSERT_EQ(lvl4.size(), 2u);
    EXPECT_EQ(lvl4[0].lParam, 0xAu);
    // A frame with no relayout since the last one sends nothing.
    KOScreen_PlayFrame(screen, a, &frame.rec);
    // The frame just played uses up anything still pending for a, so the next one has nothing left
    // to send.
    notes().clear();
    KOScreen_PlayFrame(screen, a, &frame.rec);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_STREAM_TYPE2).empty());
    void* c = add("c", 30, 0xC);
    notes().clear();
    // A third person changes the layout for the whole page, so a and b have to report a level
    // again along with c, now as TYPE1 instead of TYPE2.
    for (void* h : {a, b, c})
        KOScreen_PlayFrame(screen, h, &frame.rec);
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_STREAM_TYPE1).size(), 3u);
}

TEST_F(ScreenTest, ALevelNeverSetSendsNothing)
{
    // Before joining has finished no layout asks for a level.
    SolidFrame frame(64, 36, 16, 128, 128);
    void* a = add("a", 10, 0xA);
    notes().clear();
    // Sets the level to 0 and runs the interface update directly, as a played frame would. If that
    // 0 were passed on as a notification code, the loop below would find it.
    QDlgScreenTestAccess::setPersonStreamType(dlg, persons()[0], 0);
    static_cast<QDlgScreen*>(dlg)->onPlayFrameUpdateUI(persons()[0], 64, 36);
    (void)a;
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_CLICK_MIC).empty());
    for (const Note& n : notes())
        EXPECT_NE(n.code, 0u);
}

TEST_F(ScreenTest, VideoOfHiddenTilesStopsAfterTheMuteTimer)
{
    KOScreen_JoinMeetingFinish(screen);
    // Eight persons are two more than a page holds, so exactly two tiles are hidden on page 0.
    std::vector<void*> hs;
    for (int i = 0; i < 8; ++i)
        hs.push_back(add(("p" + std::to_string(i)).c_str(), 10 + i));
    KOScreen_SetCurMode(screen, 1);
    notes().clear();
    // Calls the timer's handler directly, so the test does not wait for real time to pass.
    QDlgScreenTestAccess::videoMuteTimer(dlg);
    // Six tiles on page 0; the two others are asked to stop.
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_REMOTE_STOP).size(), 2u);
    notes().clear();
    // Moves the test clock past the 80 ms in which another page turn is refused.
    clock.advance(100);
    ASSERT_TRUE(QDlgScreenTestAccess::nextPage(dlg));
    // Page 1 shows the last two persons, the ones asked to stop above, and their video is
    // requested again.
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_REMOTE_PLAY).size(), 2u);
}

TEST_F(ScreenTest, PageTurnsAreDebouncedBy80ms)
{
    KOScreen_JoinMeetingFinish(screen);
    // Seven persons are the smallest number that gives a second page in equal split.
    for (int i = 0; i < 7; ++i)
        add(("p" + std::to_string(i)).c_str(), 10 + i);
    // Puts the first turn well clear of any earlier time the dialog may have stored.
    clock.advance(1000);
    EXPECT_TRUE(QDlgScreenTestAccess::nextPage(dlg));
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 1);
    // 79 and then 80 ms test both sides of the limit. The refused turn does not restart the wait,
    // otherwise the one a millisecond later would be refused too.
    clock.advance(79);
    EXPECT_FALSE(QDlgScreenTestAccess::prevPage(dlg));
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 1);
    clock.advance(1);
    EXPECT_TRUE(QDlgScreenTestAccess::prevPage(dlg));
    EXPECT_EQ(QDlgScreenTestAccess::pageIdx(dlg), 0);
    // Six and eight split refuse paging.
    KOScreen_SetCurMode(screen, 2);
    // The wait is long over, so the refusal below comes from the mode.
    clock.advance(100);
    EXPECT_FALSE(QDlgScreenTestAccess::nextPage(dlg));
}

TEST_F(ScreenTest, SubtitleStoreKeepsTheNewest64AndReplacesById)
{
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    // One sentence more than the store holds: adding id 65 pushes out id 1, the lowest.
    for (int id = 1; id <= 65; ++id)
        KOScreen_AddSentence(screen, id, id * 10, const_cast<char*>("name"), const_cast<char*>("text"));
    ASSERT_EQ(c->m_mapSubtitle.size(), 64u);
    EXPECT_EQ(c->m_mapSubtitle.begin()->first, 2);
    EXPECT_EQ(c->m_mapSubtitle.rbegin()->first, 65);
    // Id 30 is still stored, so its entry is overwritten and nothing is pushed out, even though
    // the store is full.
    KOScreen_AddSentence(screen, 30, 7, const_cast<char*>("n2"), const_cast<char*>("replaced"));
    EXPECT_EQ(c->m_mapSubtitle.size(), 64u);
    EXPECT_EQ(c->m_mapSubtitle[30].qstrText2, QStringLiteral("replaced"));
    EXPECT_EQ(c->m_mapSubtitle[30].iValue, 7);
    // Switching subtitles on starts with an empty store; the end of this test expects the same
    // when they are switched off.
    KOScreen_OpenSubtitle(screen, true);
    EXPECT_TRUE(c->m_mapSubtitle.empty());
    EXPECT_TRUE(c->m_bOpenSubtitle);
    // The dialog's own entry repaints twice.
    QSignalSpy added(c, &QKOScreenConfig::modSignalAddSubtitle);
    dlg->addOnSubitleContent(7, 1, QStringLiteral("Ann"), QStringLiteral("hello"));
    EXPECT_EQ(added.count(), 2);
    EXPECT_EQ(c->m_mapSubtitle.size(), 1u);
    dlg->openSubtitle(false);
    EXPECT_TRUE(c->m_mapSubtitle.empty());
    EXPECT_FALSE(c->m_bOpenSubtitle);
}

namespace {

// Plays a share's pictures through `play`: its first 16:9 picture, the same
// again, a 4:3 one, the same again. The share's place (`place`) must take each
// picture's shape, and only the two changes may be reported, with wParam 0.
void ExpectEachPlaceChangeReportedOnce(const std::function<int(KoCloudRTCVideoFrameQT*)>& play,
                                       const std::function<KORect()>& place)
{
    struct Step {
        int width, height;
        size_t reports;
    };
    // The second picture of each shape must stay silent: a report follows a change of place, not
    // the arrival of a frame.
    for (const Step& step : {Step{64, 36, 1}, Step{64, 36, 0}, Step{48, 36, 1}, Step{48, 36, 0}}) {
        // Cleared for each step, so reports are counted for one picture at a time.
        notes().clear();
        SolidFrame frame(step.width, step.height, 16, 128, 128);
        EXPECT_EQ(play(&frame.rec), 1) << step.width << "x" << step.height;
        const KORect rc = place();
        EXPECT_GT(rc.right - rc.left, 0) << step.width << "x" << step.height;
        // The shapes are 1.78 and 1.33, so a tolerance of 0.05 allows for whole-pixel rounding but
        // still fails if the place keeps the previous shape.
        EXPECT_NEAR(double(rc.right - rc.left) / (rc.bottom - rc.top), double(step.width) / step.height, 0.05);
        const auto told = notesWithCode(SCREEN_NOTIFY_SHARE_SMALL_WND);
        EXPECT_EQ(told.size(), step.reports) << step.width << "x" << step.height;
        for (const Note& n : told)
            EXPECT_EQ(n.wParam, 0u);
    }
}

} // namespace

TEST_F(ScreenTest, ShareGeometryIsReportedOncePerChange)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    notes().clear();
    // The prefix of the id makes this person a share, and adding it alone moves the screen to mode
    // 4.
    void* share = add("sharescreen_a", 30);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 4);
    EXPECT_EQ(KOScreen_IsUserShare(screen), 1);
    const auto first = notesWithCode(SCREEN_NOTIFY_SHARE_SMALL_WND);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].wParam, 0u);
    // A relayout that leaves the share tile in place reports nothing.
    notes().clear();
    // Sets the mode that is already in force, which runs the layout again without moving anything.
    KOScreen_SetCurMode(screen, 4);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_SHARE_SMALL_WND).empty());
    // Before its first picture the share has no place; the picture gives
    // it one, which is reported (the room lays its annotation layer there),
    // as is a picture of another shape that moves the picture in its tile.
    const KORect none = KOScreen_GetShareWgtPos(screen);
    EXPECT_EQ(none.right - none.left, 0);
    ExpectEachPlaceChangeReportedOnce([&](KoCloudRTCVideoFrameQT* f) { return KOScreen_PlayFrame(screen, share, f); },
                                      [&] { return KOScreen_GetShareWgtPos(screen); });
    // The share leaves: one more report with wParam 0.
    notes().clear();
    // The removal itself is the change of place, so it is reported without another frame or mode
    // call.
    KOScreen_DelPerson(screen, share);
    const auto gone = notesWithCode(SCREEN_NOTIFY_SHARE_SMALL_WND);
    ASSERT_EQ(gone.size(), 1u);
    EXPECT_EQ(gone[0].wParam, 0u);
    EXPECT_EQ(KOScreen_IsUserShare(screen), 0);
}

TEST_F(ScreenTest, DoubleClickSwitchesToSingleFullAndBack)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    add("c", 30);
    KOScreen_SetCurMode(screen, 1);
    // Takes the second person, so the test cannot pass merely because the first tile is the one
    // shown full.
    CPlayWidget* tile = persons()[1]->pWidget;
    ASSERT_NE(tile, nullptr);
    notes().clear();
    // Emits the tile's signal directly, so no mouse events or timing are involved.
    emit tile->mouseLDClick(tile);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 9);
    auto n8 = notesWithCode(SCREEN_NOTIFY_MODE_CHANGED);
    ASSERT_EQ(n8.size(), 1u);
    // modeChangedParam gives 7 for mode 9, and 5 for the equal split restored by the second double
    // click.
    EXPECT_EQ(n8[0].wParam, 7u);
    EXPECT_TRUE(tile->isVisible());
    // The other two tiles have to be hidden, not just covered.
    EXPECT_EQ(QDlgScreenTestAccess::visibleTiles(dlg).size(), 1);
    notes().clear();
    emit tile->mouseLDClick(tile);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
    n8 = notesWithCode(SCREEN_NOTIFY_MODE_CHANGED);
    ASSERT_EQ(n8.size(), 1u);
    EXPECT_EQ(n8[0].wParam, 5u);
}

TEST_F(ScreenTest, DoubleClickOnTheFocusTileInSpeakerModeReturnsWithParam6)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    // Mode 5 is set so that the way back can be told apart from a fall back to the default mode 1.
    KOScreen_SetCurMode(screen, 5);
    CPlayWidget* focusTile = QDlgScreenTestAccess::focusTile(dlg);
    notes().clear();
    emit focusTile->mouseLDClick(focusTile);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 9);
    emit focusTile->mouseLDClick(focusTile);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 5);
    const auto n8 = notesWithCode(SCREEN_NOTIFY_MODE_CHANGED);
    // The notes are not cleared between the two clicks, so both changes are here in order: 7 on
    // entering mode 9, then 6 on returning to a focus mode.
    ASSERT_EQ(n8.size(), 2u);
    EXPECT_EQ(n8[0].wParam, 7u);
    EXPECT_EQ(n8[1].wParam, 6u);
}

TEST_F(ScreenTest, DoubleClickWithOnePersonDoesNothing)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    CPlayWidget* tile = persons()[0]->pWidget;
    ASSERT_NE(tile, nullptr);
    notes().clear();
    // With a single person the double click must neither change the mode nor tell the host of a
    // change.
    emit tile->mouseLDClick(tile);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_MODE_CHANGED).empty());
}

TEST_F(ScreenTest, ReleasedModuleHearsNothingWhileAnotherDoes)
{
    QWidget otherHost;
    otherHost.resize(640, 360);
    // Static because the lambda below has to become a plain function pointer, which rules out
    // captures.
    static std::vector<Note> otherNotes;
    otherNotes.clear();
    void* other = KOScreen_Init(&otherHost, dir.path().c_str(),
                                [](uint32_t c, uint64_t w, uint64_t l) {
                                    otherNotes.push_back({c, w, l});
                                    return 0;
                                });
    add("a", 10);
    // Every module's host hears every notification.
    EXPECT_EQ(otherNotes.size(), notesWithCode(SCREEN_NOTIFY_USER_INFO).size());
    KOScreen_Release(other);
    // Drops what the release itself may have sent, so anything found later arrived after it.
    otherNotes.clear();
    add("b", 20);
    EXPECT_TRUE(otherNotes.empty());
    // Counts both a and b: the remaining module goes on hearing after the other has been released.
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_USER_INFO).size(), 2u);
}

TEST_F(ScreenTest, SecondShareRecordsInDualScreenModeAreKeptApart)
{
    QWidget extHost;
    void* ext = KOScreenExt_Init(&extHost);
    ASSERT_TRUE(KOScreen_ChangePrimaryScreen(screen, true));
    ASSERT_TRUE(QKOScreenConfig::GetInstance()->isExtPrimary());
    add("a", 10);
    void* s1 = add("sharescreen_a", 20);
    void* s2 = add("sharescreen_b", 30);
    // While the second screen is primary, shares are kept in a list of their own, and persons()
    // holds only a.
    EXPECT_EQ(QDlgScreenTestAccess::extShareCount(dlg), 2);
    EXPECT_EQ(persons().size(), 1);
    SolidFrame frame(64, 36, 16, 128, 128);
    EXPECT_EQ(KOScreen_DelPerson(screen, s1), 1);
    // Only the first share's record goes; the second must still be found by its own handle.
    EXPECT_EQ(QDlgScreenTestAccess::extShareCount(dlg), 1);
    // The second record lives on; its frames are refused for want of a tile, not written into freed memory.
    EXPECT_EQ(KOScreen_PlayFrame(screen, s2, &frame.rec), 0);
    EXPECT_EQ(KOScreen_DelPerson(screen, s2), 1);
    EXPECT_EQ(QDlgScreenTestAccess::extShareCount(dlg), 0);
    // The flag sits in the configuration reached through GetInstance, not in this test's objects,
    // so it is turned back before the second window goes.
    KOScreen_ChangePrimaryScreen(screen, false);
    KOScreenExt_Release(ext);
    EXPECT_FALSE(QKOScreenConfig::GetInstance()->isExtPrimary());
}

TEST_F(ScreenTest, SecondScreenWindowShowsOnePersonAndItsFlags)
{
    QWidget extHost;
    extHost.resize(640, 360);
    extHost.show();
    void* ext = KOScreenExt_Init(&extHost);
    QRect rc(0, 0, 640, 360);
    KOScreenExt_Move(ext, &rc, 0);
    SolidFrame frame(64, 36, 16, 128, 128);
    EXPECT_EQ(KOScreenExt_PlayFrame(ext, &frame.rec), 0);   // nobody set yet
    int ud = 0;
    ASSERT_EQ(KOScreenExt_SetPersonInfo(ext, &ud, "u1", false, 0, "One", 2), 1);
    // Setting the person also records the id in the shared configuration, where the main window's
    // side can read it.
    EXPECT_EQ(QKOScreenConfig::GetInstance()->m_qstrExtUserID, QStringLiteral("u1"));
    EXPECT_EQ(KOScreenExt_PlayFrame(ext, &frame.rec), 1);
    EXPECT_EQ(KOScreenExt_PlayFrame(ext, nullptr), 0);
    // The other arguments are the ones accepted above, so the null window alone causes the
    // refusal.
    EXPECT_EQ(KOScreenExt_SetPersonInfo(nullptr, &ud, "u1", false, 0, "One", 2), 0);
    EXPECT_EQ(KOScreenExt_SetLockLook(ext, true), 1);
    EXPECT_EQ(KOScreenExt_SetAllLook(ext, true), 1);
    KOScreenExt_Release(ext);
    // The configuration outlives the window, so a release has to put back the id for nobody and
    // clear the pointer, which would otherwise lead to a window that is gone.
    EXPECT_EQ(QKOScreenConfig::GetInstance()->m_qstrExtUserID, QStringLiteral("@"));
    EXPECT_EQ(QKOScreenConfig::GetInstance()->m_pDlgExtScreen, nullptr);
}

TEST_F(ScreenTest, SecondScreenShareGeometryIsReportedOncePerChange)
{
    // The second screen's window, shown with its host as the room shows it.
    QWidget extHost;
    extHost.resize(640, 360);
    void* ext = KOScreenExt_Init(&extHost);
    QRect whole(0, 0, 640, 360);
    KOScreenExt_Move(ext, &whole, 0);
    extHost.show();
    int ud = 0;
    ASSERT_EQ(KOScreenExt_SetPersonInfo(ext, &ud, "sharescreen_a", false, 0, "share", 0), 1);
    KOScreenExt_Preview(ext, true);
    // As in the main window, a share has an empty place until its first picture arrives.
    const KORect none = KOScreenExt_GetShareWgtPos(ext);
    EXPECT_EQ(none.right - none.left, 0);
    // Its first picture gives the share its place, and a picture of another
    // shape moves it: each is reported once, as the main window's share tile.
    ExpectEachPlaceChangeReportedOnce([&](KoCloudRTCVideoFrameQT* f) { return KOScreenExt_PlayFrame(ext, f); },
                                      [&] { return KOScreenExt_GetShareWgtPos(ext); });
    // A camera there is no share: its pictures report nothing.
    ASSERT_EQ(KOScreenExt_SetPersonInfo(ext, &ud, "u1", false, 0, "One", 2), 1);
    KOScreenExt_Preview(ext, true);
    notes().clear();
    // These are the two shapes that each caused a report for the share. The frames are asserted as
    // accepted, so the silence does not come from a refusal.
    for (int width : {64, 48}) {
        SolidFrame frame(width, 36, 16, 128, 128);
        ASSERT_EQ(KOScreenExt_PlayFrame(ext, &frame.rec), 1);
    }
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_SHARE_SMALL_WND).empty());
    KOScreenExt_Release(ext);
}

TEST_F(ScreenTest, RemovingTheLastPersonResetsTheScreen)
{
    KOScreen_JoinMeetingFinish(screen);
    void* a = add("a", 10);
    void* b = add("b", 20);
    // A mode other than 1, so that the reset after the last removal can be seen.
    KOScreen_SetCurMode(screen, 3);
    EXPECT_TRUE(QDlgScreenTestAccess::checkTimerRunning(dlg));
    KOScreen_DelPerson(screen, a);
    KOScreen_DelPerson(screen, b);
    // Emptying the list puts the mode back to 1 and stops the check timer; neither is asked for by
    // a separate call.
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
    EXPECT_FALSE(QDlgScreenTestAccess::checkTimerRunning(dlg));
    EXPECT_TRUE(persons().isEmpty());
    // The next person starts the timer again, so an emptied screen can be used without a new
    // KOScreen_Init.
    add("c", 30);
    EXPECT_TRUE(QDlgScreenTestAccess::checkTimerRunning(dlg));
}

TEST_F(ScreenTest, ClicksOnTheMicAndMoreButtonsReachTheHost)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10, 0xA);
    add("unjoined_b", 20, 0xB);
    add("sharescreen_a", 30, 0xC);
    QKOScreenConfig* c = QKOScreenConfig::GetInstance();
    tagPersonInfo* a = nullptr;
    tagPersonInfo* invited = nullptr;
    tagPersonInfo* share = nullptr;
    // Found by id and not by position, since the list order depends on join times and on the
    // share.
    for (tagPersonInfo* p : persons()) {
        if (p->userID == QLatin1String("a"))
            a = p;
        else if (p->userID.startsWith(QLatin1String("unjoined_")))
            invited = p;
        else
            share = p;
    }
    ASSERT_TRUE(a && invited && share);
    notes().clear();
    // Of the four signals only the first reaches the host: the invited person's microphone and
    // More clicks and the share's More click are swallowed.
    emit c->notifyClickAudioCtrl(a);
    emit c->notifyClickAudioCtrl(invited);
    emit c->notifyClickMore(invited, 100);
    emit c->notifyClickMore(share, 100);
    ASSERT_EQ(notes().size(), 1u);
    EXPECT_EQ(notes()[0].code, uint32_t(SCREEN_NOTIFY_CLICK_MIC));
    // 0xA is the value given when a was added, which tells the host whose microphone was clicked.
    EXPECT_EQ(notes()[0].lParam, 0xAu);
}
