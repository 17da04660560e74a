// The current-share record against its real neighbours: the share tile in
// the video screen module, the sub-stream's render callback at the engine,
// the watching-share bar's name and the tip bar notices.
#include "dlgshareothertipbar.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "testenv.h"
#include "velmoraappmanager.h"
#include "videoctrl.h"

#include "recordingrtc.h"
#include "qtvideohelperaccess.h"

#include <KOScreenMod2/koscreenwin32.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Fills the notify slot of KOScreen_Init for a host that has no use for notifications: every
// argument is dropped and the answer is 0.
int IgnoreNotify(uint32_t, uint64_t, uint64_t)
{
    return 0;
}

// Each test starts with one participant, u-ada with the name Ada, registered in the hub, a live
// screen module on a 1280 x 720 widget and a cleared share record. The tests then feed share
// reports to the record and look at the tile, the tip bar signal and the engine's calls. Record,
// hub and CGlobal are singletons, so whatever a test leaves in them reaches the next one unless
// TearDown clears it.
class ShareTileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record->Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        hub->CreateMyVideoCtrl();
        host = std::make_unique<QWidget>();
        host->resize(1280, 720);
        host->show();
        screen = KOScreen_Init(host.get(), dir.path().c_str(), &IgnoreNotify);
        ASSERT_NE(screen, nullptr);
        CGlobal::Instance().m_hScreenMod = screen;
        // Handed to the hub below and later removed by user id through DeleteVideoCtrlByUserID.
        // The pointer must not be used after that call.
        sharer = new CVideoCtrl;
        sharer->m_qstrName = QStringLiteral("Ada");
        sharer->m_strUserId = id.toStdString();
        sharer->m_strOpenId = "open-ada";
        hub->InsertVideoCtrl(id.toStdString(), sharer);
    }
    void TearDown() override
    {
        // Tile and controls go while the module is still registered. The global handle is then
        // cleared before the release, so it never names a released module, and the host widget
        // goes last.
        QtVideoHelper::DelOnePerson(MeetingRoomShareManager::ShareTileId(id));
        hub->DeleteVideoCtrlByUserID(MeetingRoomShareManager::ShareTileId(id));
        // The id is read here, at the end, so a test that replaces both the id and the control
        // still has its own control removed.
        hub->DeleteVideoCtrlByUserID(id.toStdString());
        CGlobal::Instance().SetOtherShareScreen(false);
        record->Reset();
        CGlobal::Instance().m_hScreenMod = nullptr;
        KOScreen_Release(screen);
        host.reset();
    }
    // The sub-stream's render callback handed to the engine (any pixel format).
    bool EngineGotSubStreamCallback()
    {
        // A call matches as SetRemoteVideoRenderCallback(u-ada,1,<format>,cb) with at least one
        // character for the format. The user id is fixed in the text and does not follow a changed
        // id member.
        const std::string head = "SetRemoteVideoRenderCallback(u-ada,1,";
        const std::string tail = ",cb)";
        return SpinUntil([&] {
            for (const std::string& c : rtc.engine->Calls())
                if (c.compare(0, head.size(), head) == 0 && c.size() > head.size() + tail.size()
                    && c.compare(c.size() - tail.size(), tail.size(), tail) == 0)
                    return true;
            return false;
        });
    }

    // Members are destroyed in reverse order, so the temporary home outlives the client, the
    // recording engine and everything else declared below it.
    km::test::TempHome home;
    ClientFixture client;
    km::test::TempDir dir;
    RecordingRtc rtc;
    QGlobalData* hub = QGlobalData::Instance();
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    std::unique_ptr<QWidget> host;
    void* screen = nullptr;
    QString id = QStringLiteral("u-ada");
    CVideoCtrl* sharer = nullptr;
};

TEST_F(ShareTileTest, TheTileLivesFromTheSignallingOpenToItsClose)
{
    const std::string tile = "sharescreen_u-ada";
    QSignalSpy tipBar(record, &MeetingRoomShareManager::sigShowShareTipBar);
    // The last argument tells the two reporters apart: false for the signalling, true for the
    // stream.
    record->HandleOtherOpenShare(id, 2, true, false);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(tile));
    ASSERT_EQ(tipBar.count(), 1);
    EXPECT_TRUE(tipBar[0][0].toBool());
    CVideoCtrl* shareCtrl = hub->GetVideoCtrlByUserID(tile);
    ASSERT_NE(shareCtrl, nullptr);
    EXPECT_EQ(shareCtrl->m_strOpenId, "open-ada");

    // The stream's report views it through the client's render callback.
    record->HandleOtherOpenShare(id, 1, true, true);
    EXPECT_TRUE(EngineGotSubStreamCallback());

    // The stream stopping keeps the tile; the signalling close takes it away.
    record->HandleOtherOpenShare(id, 1, false, true);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(tile));
    // Still one emission: the stream starting and stopping in between does not touch the tip bar,
    // only the signalling's open and close do.
    EXPECT_EQ(tipBar.count(), 1);
    record->HandleOtherOpenShare(id, 0, false, false);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile(tile));
    EXPECT_EQ(hub->GetVideoCtrlByUserID(tile), nullptr);
    ASSERT_EQ(tipBar.count(), 2);
    EXPECT_FALSE(tipBar[1][0].toBool());
}

TEST_F(ShareTileTest, RtcFirstStartsTheViewWithTheTile)
{
    record->HandleOtherOpenShare(id, 1, true, true);
    EXPECT_FALSE(QtVideoHelperTestAccess::HasTile("sharescreen_u-ada"));
    // Dropping the earlier calls means that the callback found below was set by the signalling
    // open, not by the stream's report.
    rtc.engine->ClearCalls();
    record->HandleOtherOpenShare(id, 3, true, false);
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile("sharescreen_u-ada"));
    EXPECT_TRUE(EngineGotSubStreamCallback());
}

TEST_F(ShareTileTest, TheWatchingBarNamesTheSharer)
{
    VelmoraAppManager manager;
    VelmoraAppManager* saved = hub->m_pAppManager;
    hub->m_pAppManager = &manager;
    QWidget room;
    auto* bar = new DlgShareOtherTipBar(&room);
    manager.SetMeetingRoomWidget(&room);
    record->HandleOtherOpenShare(id, 2, true, false);
    EXPECT_EQ(bar->TipText(), QStringLiteral("您正在观看Ada的共享"));
    // The manager and the room live on this stack frame, so both pointers to them are taken back
    // before the test returns.
    manager.SetMeetingRoomWidget(nullptr);
    hub->m_pAppManager = saved;
}

TEST_F(ShareTileTest, ARestoreShowsTheTipBar)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The signal helper is a singleton, so its meeting info is copied here and put back at the
    // end.
    const MeetingInfoRecord saved = signal.m_cur_meeting_info;
    CCustomerInfo ada;
    ada.customer_id = 77;
    ada.device_id = "d";
    sharer->m_stCustomerInfo = ada;
    signal.m_cur_meeting_info.screen_share = ada;
    // The sharer's control is found by the meeting user id of the record.
    const std::string meetingUserId = CKoAccountHelper::GetInstance().GetMeetingUserId(ada);
    // The old control has to go before id changes, because TearDown knows only the new id.
    hub->DeleteVideoCtrlByUserID(id.toStdString());
    id = QString::fromStdString(meetingUserId);
    sharer = new CVideoCtrl;
    sharer->m_qstrName = QStringLiteral("Ada");
    sharer->m_strUserId = meetingUserId;
    hub->InsertVideoCtrl(meetingUserId, sharer);
    QSignalSpy tipBar(record, &MeetingRoomShareManager::sigShowShareTipBar);
    record->RestoreSharesAtJoin();
    EXPECT_TRUE(QtVideoHelperTestAccess::HasTile(MeetingRoomShareManager::ShareTileId(id)));
    // Only the last emission counts here; the restore may signal more than once.
    ASSERT_FALSE(tipBar.isEmpty());
    EXPECT_TRUE(tipBar.last()[0].toBool());
    signal.m_cur_meeting_info = saved;
}

} // namespace
