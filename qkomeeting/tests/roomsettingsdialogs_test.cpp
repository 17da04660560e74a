// The room's settings and monitor windows on their own: a plain widget in
// place of the room, a recording host, the real windows.
#include "roomsettingsdialogs.h"

#include "meetingmoresettingsaudiosettingdlg.h"
#include "meetingmoresettingsbasicsettingdlg.h"
#include "meetingmoresettingssubtitlesettingdlg.h"
#include "meetingroomcombox.h"
#include "quality/dlgqosmonitor.h"
#include "testenv.h"
#include "videosettingpopwindow.h"

#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs RoomSettingsDialogs against a bare widget and checks which windows it makes, shows, keeps
// and deletes. The fixture hands the dialogs a host whose role and logon fields a test can set
// before a call, and whose list records the windows passed to AttachToShare. Meeting options take
// another path: they sit in the CKoSignalHelper singleton, and a message passed to
// RefreshMeetingPage brings them into the page's rows. That singleton outlives a test, so its
// meeting record and password are reset before and after. Getters such as AudioPage and VideoPop
// return null until something has made the window.
class SettingsHost : public RoomSettingsDialogsHost {
public:
    void AttachToShare(QWidget* window) override { attached.push_back(window); }
    int LocalRole() const override { return role; }
    bool IsUserLogon() const override { return logon; }

    std::vector<QWidget*> attached;
    int role = 1;
    bool logon = true;
};

class RoomSettingsDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        signal = &CKoSignalHelper::GetInstance();
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_strMeetingPwd.clear();
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        room->show();
        auto owned = std::make_unique<SettingsHost>();
        // The raw pointer is taken before the move, because afterwards `owned` is empty. It lets a
        // test change the role or the logon while the dialogs are in use.
        host = owned.get();
        settings = new RoomSettingsDialogs(room.get(), std::move(owned));
    }
    // The video window has its own release, since DeletePages leaves it alone. Both calls go
    // through the dialogs and their windows, so the room is reset after them.
    void TearDown() override
    {
        settings->ReleaseVideoPop();
        settings->DeletePages();
        room.reset();
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_strMeetingPwd.clear();
    }
    bool Attached(const QWidget* w) const
    {
        return std::find(host->attached.begin(), host->attached.end(), w) != host->attached.end();
    }

    km::test::TempHome home;
    ClientFixture client;
    CKoSignalHelper* signal = nullptr;
    std::unique_ptr<QWidget> room;
    SettingsHost* host = nullptr;
    RoomSettingsDialogs* settings = nullptr;
};

TEST_F(RoomSettingsDialogsTest, PagesAreMadeHiddenOnceAndTheMonitorAndVideoWindowOnFirstUse)
{
    EXPECT_EQ(settings->AudioPage(), nullptr);
    settings->InitPages();
    auto* audio = settings->AudioPage();
    auto* captions = settings->CaptionPage();
    auto* meeting = settings->MeetingPage();
    ASSERT_TRUE(audio && captions && meeting);
    for (QWidget* w : std::initializer_list<QWidget*>{audio, captions, meeting}) {
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(w->parentWidget(), room.get());
    }
    settings->InitPages();
    EXPECT_EQ(settings->AudioPage(), audio);
    EXPECT_EQ(settings->CaptionPage(), captions);
    EXPECT_EQ(settings->MeetingPage(), meeting);
    EXPECT_EQ(settings->QosMonitor(), nullptr) << "made on the first request";
    EXPECT_EQ(settings->VideoPop(), nullptr);
    EXPECT_FALSE(settings->AnyListWindowShown());
}

TEST_F(RoomSettingsDialogsTest, EachEntryShowsItsWindowAboveAShareButTheCaptionPage)
{
    using Show = void (RoomSettingsDialogs::*)();
    // The window is read through a lambda because it may not exist until the entry has run; the
    // getter is asked after `show`, not when the table is built.
    const struct {
        const char* name;
        Show show;
        std::function<QWidget*()> window;
        bool attached;
    } cases[] = {
        {"audio", &RoomSettingsDialogs::ShowAudio, [this] { return settings->AudioPage(); }, true},
        {"meeting", &RoomSettingsDialogs::ShowMeeting, [this] { return settings->MeetingPage(); }, true},
        {"video", &RoomSettingsDialogs::ShowVideo, [this] { return settings->VideoPop(); }, true},
        {"monitor", &RoomSettingsDialogs::ShowQosMonitor, [this] { return settings->QosMonitor(); }, true},
        {"captions", &RoomSettingsDialogs::ShowCaptions, [this] { return settings->CaptionPage(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that Attached speaks for this entry alone, without the windows recorded in
        // earlier passes.
        host->attached.clear();
        (settings->*c.show)();
        QWidget* w = c.window();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(Attached(w), c.attached);
        w->hide();
        // The window is made once per room.
        (settings->*c.show)();
        EXPECT_EQ(c.window(), w);
        w->hide();
    }
}

TEST_F(RoomSettingsDialogsTest, TheCaptionPageIsForALoggedOnUserOnly)
{
    // Nothing tells the dialogs of the change, so ShowCaptions has to ask the host at each call:
    // the first makes no page, the second makes and shows it.
    host->logon = false;
    settings->ShowCaptions();
    EXPECT_EQ(settings->CaptionPage(), nullptr) << "nothing made";
    host->logon = true;
    settings->ShowCaptions();
    ASSERT_NE(settings->CaptionPage(), nullptr);
    EXPECT_TRUE(settings->CaptionPage()->isVisible());
}

TEST_F(RoomSettingsDialogsTest, TheMeetingPageShowsTheHostRowsByTheRoleAtEachOpening)
{
    host->role = 3;
    settings->ShowMeeting();
    const auto& ui = settings->MeetingPage()->form();
    EXPECT_FALSE(ui.pushButtonAdvanceSetting->isVisible()) << "an attendee";
    settings->MeetingPage()->hide();
    host->role = 1;
    settings->ShowMeeting();
    EXPECT_TRUE(ui.pushButtonAdvanceSetting->isVisible()) << "the host";
    // The host object still answers 1 here, so it is the argument 3 that hides the row on the open
    // page.
    settings->UpdateHostOnlyItems(3);
    EXPECT_FALSE(ui.pushButtonAdvanceSetting->isVisible()) << "the role changed while open";
}

// The rows of the meeting page an option broadcast refreshes.
using Rows = std::array<int, 6>;
// The position in the array is the row number used by the table below: 0 password, 1 entry range,
// 2 quiet mode, 3 unmuting, 4 meeting tips, 5 desktop sharing. A check box reads as 0 or 1, a
// combo box as its current index.
Rows ReadRows(const MeetingMoreSettingsBasicSettingDlg& page)
{
    const auto& ui = page.form();
    return {ui.ckxNeedPasswod->isChecked(), ui.cbxEnterRange->currentIndex(), ui.cbxQuietMode->currentIndex(),
            ui.ckxAllowUnmute->isChecked(), ui.cbxIOMeetingTips->currentIndex(), ui.ckxShareDesktop->isChecked()};
}

TEST_F(RoomSettingsDialogsTest, AnOptionBroadcastRefreshesItsRowAndNoOther)
{
    settings->RefreshMeetingPage(WM_SINGAL_MODIFY_MEETING_PWD);
    EXPECT_EQ(settings->MeetingPage(), nullptr) << "no page is made for a broadcast";
    settings->InitPages();
    MeetingMoreSettingsBasicSettingDlg* page = settings->MeetingPage();
    // Several messages may share a row, such as the three join and auto mute ones at row 2. In the
    // last case -1 matches no index, so all six rows must stay as they were.
    const struct {
        int msg;
        int row; // -1: none
    } cases[] = {
        {WM_SINGAL_MODIFY_MEETING_PWD, 0},        {WM_SINGAL_CANCEL_MEETING_PWD, 0},
        {WM_SINGAL_MEETING_SCOPE_CHANGED, 1},     {WM_SINGAL_MEETING_SCOPE_ORGANIZATION, 1},
        {WM_SINGAL_CLOSE_JOIN_MUTE, 2},           {WM_SINGAL_OPEN_JOIN_MUTE, 2},
        {WM_SINGAL_OPEN_AUTO_MUTE, 2},            {WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, 3},
        {WM_SINGAL_OPEN_MEETING_AUDIO_MUTE, 3},   {WM_SINGAL_CLOSE_MEETING_TIPS, 4},
        {WM_SINGAL_FORBID_SHARE, 5},              {WM_SINGAL_ALLOW_SHARE, 5},
        {WM_SINGAL_MEETING_SCOPE_CHANGED + 1000, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        // Every row shows the plain meeting first.
        signal->m_cur_meeting_info = MeetingInfoRecord{};
        signal->m_strMeetingPwd.clear();
        // One message per row brings all six back to the cleared record. Without this a row
        // changed by the previous pass would start out changed and could show no difference.
        for (int m : {WM_SINGAL_CANCEL_MEETING_PWD, WM_SINGAL_MEETING_SCOPE_CHANGED, WM_SINGAL_CLOSE_JOIN_MUTE,
                      WM_SINGAL_CLOSE_MEETING_AUDIO_MUTE, WM_SINGAL_CLOSE_MEETING_TIPS, WM_SINGAL_FORBID_SHARE})
            settings->RefreshMeetingPage(m);
        const Rows before = ReadRows(*page);
        // Every option changes at the server; one broadcast arrives.
        signal->m_strMeetingPwd = "1234";
        // All six options change while a single message is sent, so a refresh that touched more
        // than its own row would be seen.
        signal->m_cur_meeting_info.meeting_scope = 1;
        signal->m_cur_meeting_info.temp_enter_meeting_mode = 1;
        signal->m_cur_meeting_info.allow_cancel_mute = 1;
        signal->m_cur_meeting_info.not_meeting_remind = 1;
        signal->m_cur_meeting_info.all_share_desktop = 1;
        settings->RefreshMeetingPage(c.msg);
        const Rows after = ReadRows(*page);
        // For WM_SINGAL_OPEN_AUTO_MUTE the row is 2: `after[2]` must differ from `before[2]`,
        // while rows 0, 1, 3, 4 and 5 must be equal.
        for (int r = 0; r < int(before.size()); ++r)
            EXPECT_EQ(after[r] != before[r], r == c.row) << "row " << r;
    }
}

TEST_F(RoomSettingsDialogsTest, TheRoomsEndDeletesMonitorAudioAndMeetingPagesAndTheNextUseMakesNewOnes)
{
    settings->InitPages();
    settings->ShowQosMonitor();
    settings->GetVideoPop();
    // QPointer turns null when its object is destroyed, so the checks see the deletion itself and
    // not just a getter that dropped its pointer. No event loop is run by the test in between, so
    // DeletePages has to delete before it returns.
    QPointer<QWidget> audio = settings->AudioPage();
    QPointer<QWidget> meeting = settings->MeetingPage();
    QPointer<QWidget> monitor = settings->QosMonitor();
    QPointer<QWidget> captions = settings->CaptionPage();
    QPointer<QWidget> video = settings->VideoPop();
    settings->DeletePages();
    EXPECT_TRUE(audio.isNull());
    EXPECT_TRUE(meeting.isNull());
    EXPECT_TRUE(monitor.isNull());
    EXPECT_FALSE(captions.isNull()) << "goes with the room";
    EXPECT_FALSE(video.isNull()) << "released on its own";
    EXPECT_EQ(settings->QosMonitor(), nullptr);
    settings->ReleaseVideoPop();
    EXPECT_TRUE(video.isNull());
    EXPECT_EQ(settings->VideoPop(), nullptr);

    // InitPages works page by page: the deleted audio and meeting pages are made again, while the
    // caption page that survived is left in place.
    settings->InitPages();
    EXPECT_NE(settings->AudioPage(), nullptr);
    EXPECT_NE(settings->MeetingPage(), nullptr);
    EXPECT_EQ(settings->CaptionPage(), captions.data()) << "the caption page was kept";
}

TEST_F(RoomSettingsDialogsTest, OwnWindowsAndShownListsAreTheSettingsWindows)
{
    settings->InitPages();
    settings->GetVideoPop();
    // A local with the room as its parent: it is destroyed when the test body ends, before
    // TearDown deletes the room, so the room does not delete it a second time.
    QWidget other(room.get());
    EXPECT_TRUE(settings->IsOwnWindow(settings->AudioPage()));
    EXPECT_TRUE(settings->IsOwnWindow(settings->MeetingPage()));
    EXPECT_TRUE(settings->IsOwnWindow(settings->VideoPop()));
    EXPECT_FALSE(settings->IsOwnWindow(settings->CaptionPage())) << "its lists bring back no window";
    EXPECT_FALSE(settings->IsOwnWindow(&other));
    EXPECT_FALSE(settings->IsOwnWindow(nullptr));

    const std::function<QWidget*()> windows[] = {
        [this] { return settings->AudioPage(); }, [this] { return settings->MeetingPage(); },
        [this] { return settings->VideoPop(); }, [this] { return settings->CaptionPage(); }};
    for (const auto& w : windows) {
        // From the second pass on, this also checks that hiding the previous window brought the
        // answer back to false. The caption page counts here although IsOwnWindow refuses it.
        EXPECT_FALSE(settings->AnyListWindowShown());
        w()->show();
        EXPECT_TRUE(settings->AnyListWindowShown()) << w()->metaObject()->className();
        w()->hide();
    }
}

} // namespace
