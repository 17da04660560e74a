// The focus person of the focus layouts, looks and their refusals.

#include "personinfo.h"
#include "screenfixture.h"

namespace {
QString focusID(QDlgScreen* dlg)
{
    tagPersonInfo* p = QDlgScreenTestAccess::focusPerson(dlg);
    return p ? p->userID : QString();
}

// A listed person with a tile other than the one with this id.
tagPersonInfo* otherWithTile(QDlgScreen* dlg, const QString& notThis)
{
    tagPersonInfo* found = nullptr;
    for (tagPersonInfo* p : QDlgScreenTestAccess::persons(dlg)) {
        if (p->userID != notThis && p->pWidget)
            found = p;
    }
    return found;
}
} // namespace

TEST_F(ScreenTest, FocusChoiceByRuleOrder)
{
    KOScreen_JoinMeetingFinish(screen);
    void* a = add("a", 10);
    void* host = add("host", 20);
    void* me = add("me", 30);
    KOScreen_SetPersonInfo(screen, host, false, 1, const_cast<char*>("host"));
    KOScreen_SetPersonInfo(screen, me, true, 0, const_cast<char*>("me"));
    KOScreen_SetCurMode(screen, 5);
    EXPECT_EQ(focusID(dlg), QStringLiteral("host"));   // host before self
    // A lock-look beats the host; ending it gives the focus back.
    KOScreen_LockLook(screen, a, 1);
    EXPECT_EQ(focusID(dlg), QStringLiteral("a"));
    KOScreen_LockLook(screen, a, 0);
    EXPECT_EQ(focusID(dlg), QStringLiteral("host"));
    // A share beats everybody.
    add("sharescreen_a", 40);
    KOScreen_SetCurMode(screen, 5);
    EXPECT_EQ(focusID(dlg), QStringLiteral("sharescreen_a"));
}

TEST_F(ScreenTest, LocalHostFocusesTheOtherPersonInPictureInPicture)
{
    KOScreen_JoinMeetingFinish(screen);
    void* me = add("me", 10);
    add("b", 20);
    KOScreen_SetPersonInfo(screen, me, true, 1, const_cast<char*>("me"));
    KOScreen_SetCurMode(screen, 5);
    EXPECT_EQ(focusID(dlg), QStringLiteral("me"));
    KOScreen_SetCurMode(screen, 4);
    EXPECT_EQ(focusID(dlg), QStringLiteral("b"));
}

TEST_F(ScreenTest, ClickOnASmallTileMovesItIntoFocusUnlessALookHolds)
{
    KOScreen_JoinMeetingFinish(screen);
    void* a = add("a", 10);
    add("b", 20);
    add("c", 30);
    void* me = add("me", 40);
    KOScreen_SetPersonInfo(screen, me, true, 0, const_cast<char*>("me"));
    KOScreen_SetCurMode(screen, 5);
    const QString first = focusID(dlg);
    EXPECT_EQ(first, QStringLiteral("me"));
    tagPersonInfo* other = otherWithTile(dlg, first);
    ASSERT_NE(other, nullptr);
    CPlayWidget* tile = other->pWidget;
    emit tile->mouseLClick(tile);
    EXPECT_EQ(focusID(dlg), other->userID);
    // The clicked person keeps the focus through a relayout.
    KOScreen_SetCurMode(screen, 5);
    EXPECT_EQ(focusID(dlg), other->userID);

    // Lock-look on a: clicks elsewhere are refused with code 12.
    KOScreen_LockLook(screen, a, 1);
    ASSERT_EQ(focusID(dlg), QStringLiteral("a"));
    tagPersonInfo* small = otherWithTile(dlg, QStringLiteral("a"));
    ASSERT_NE(small, nullptr);
    notes().clear();
    CPlayWidget* smallTile = small->pWidget;
    emit smallTile->mouseLClick(smallTile);
    EXPECT_EQ(focusID(dlg), QStringLiteral("a"));
    ASSERT_EQ(notesWithCode(SCREEN_NOTIFY_LOCKLOOK_REFUSED).size(), 1u);
    // Removing the lock-look person reports its end with code 16.
    notes().clear();
    KOScreen_DelPerson(screen, a);
    const auto cancelled = notesWithCode(SCREEN_NOTIFY_LOCKLOOK_CANCELLED);
    ASSERT_EQ(cancelled.size(), 1u);
}

TEST_F(ScreenTest, AllLookRefusalsUseCode13)
{
    KOScreen_JoinMeetingFinish(screen);
    void* a = add("a", 10);
    add("b", 20);
    add("c", 30);
    KOScreen_AllLook(screen, a, 1);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 5);
    EXPECT_EQ(focusID(dlg), QStringLiteral("a"));
    tagPersonInfo* small = otherWithTile(dlg, QStringLiteral("a"));
    ASSERT_NE(small, nullptr);
    notes().clear();
    CPlayWidget* smallTile = small->pWidget;
    emit smallTile->mouseLClick(smallTile);
    EXPECT_EQ(notesWithCode(SCREEN_NOTIFY_ALLLOOK_REFUSED).size(), 1u);
    notes().clear();
    KOScreen_DelPerson(screen, a);
    EXPECT_TRUE(notesWithCode(SCREEN_NOTIFY_LOCKLOOK_CANCELLED).empty());
}

TEST_F(ScreenTest, VoiceActivationPutsTheSpeakerFirst)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    add("c", 30);
    KOScreen_SetCurMode(screen, 5);
    KOScreen_SetVoiceActivateByUserID(screen, "c");
    EXPECT_EQ(QKOScreenConfig::GetInstance()->m_qstrAciveUserID, QStringLiteral("c"));
    EXPECT_EQ(focusID(dlg), QStringLiteral("c"));
    KOScreen_CancelVoiceActivate(screen);
    EXPECT_TRUE(QKOScreenConfig::GetInstance()->m_qstrAciveUserID.isEmpty());
}

TEST_F(ScreenTest, ModeSwitchAndSingleFullRules)
{
    KOScreen_JoinMeetingFinish(screen);
    add("a", 10);
    add("b", 20);
    // A mode before joining finished is only stored; 9 lays out at once.
    KOScreen_SetCurMode(screen, 3);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 3);
    KOScreen_SetCurMode(screen, 12);   // out of range: laid out as 1
    EXPECT_EQ(KOScreen_GetCurMode(screen), 1);
    // Single full without a maximised tile lays out as equal split, mode kept.
    KOScreen_SetCurMode(screen, 9);
    EXPECT_EQ(KOScreen_GetCurMode(screen), 9);
    EXPECT_EQ(QDlgScreenTestAccess::visibleTiles(dlg).size(), 2);
}
