// The current-share record: the two reports of another participant's share
// in either order, the share kinds, and the remembered board room code.
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Feeds MeetingRoomShareManager the reports that drive it and reads back its record of the current
// share. HandleOtherOpenShare takes the user, the kind, whether the share opens or closes, and
// whether the report comes from the RTC side. Signalling decides the kind and the life of the
// share's tile, while RTC decides whether the tile's stream is on, kept in m_bCameraOpen. The
// later tests cover the local share's kind, the remembered room code and shares already running at
// join. The record and its helpers are singletons, so SetUp and TearDown reset them around each
// test.
class ShareRecordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        record->Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        QGlobalData::Instance()->CreateMyVideoCtrl();
        sharer = new CVideoCtrl;
        sharer->m_qstrName = QStringLiteral("Ada");
        QGlobalData::Instance()->InsertVideoCtrl(id.toStdString(), sharer);
    }
    void TearDown() override
    {
        // The tile has an id of its own, so removing the sharer would not remove it; a test that
        // ends with its share open leaves it behind.
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(MeetingRoomShareManager::ShareTileId(id));
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(id.toStdString());
        CGlobal::Instance().SetOtherShareScreen(false);
        record->Reset();
    }
    // Gives null when there is no tile. The id is spelled out, "sharescreen_" and then the
    // sharer's id, rather than built with ShareTileId, so that a changed form of it is noticed.
    CVideoCtrl* Tile() { return QGlobalData::Instance()->GetVideoCtrlByUserID("sharescreen_u-ada"); }

    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    QString id = QStringLiteral("u-ada");
    CVideoCtrl* sharer = nullptr;
};

TEST_F(ShareRecordTest, SignallingFirstThenRtc)
{
    // The signalling report alone makes the tile, named after the sharer, but its stream stays off
    // until the RTC report arrives.
    record->HandleOtherOpenShare(id, 2, true, false);
    ASSERT_NE(Tile(), nullptr);
    EXPECT_EQ(Tile()->GetName(), QStringLiteral("Ada"));
    EXPECT_FALSE(Tile()->m_bCameraOpen);
    EXPECT_EQ(record->GetShareUserID(), id);
    EXPECT_TRUE(record->IsOtherScreenShare());
    EXPECT_TRUE(CGlobal::Instance().IsOtherShareScreen());
    record->HandleOtherOpenShare(id, 1, true, true);
    EXPECT_TRUE(Tile()->m_bCameraOpen);
    EXPECT_FALSE(record->IsOtherShareRTCFirst());
    EXPECT_EQ(record->GetOtherShareType(), 2); // the RTC side does not change the kind
}

TEST_F(ShareRecordTest, RtcFirstThenSignalling)
{
    record->HandleOtherOpenShare(id, 1, true, true);
    // Without a signalling report there is no tile to switch on, so the record just notes that RTC
    // came first and leaves the kind at 0.
    EXPECT_EQ(Tile(), nullptr);
    EXPECT_TRUE(record->IsOtherShareRTCFirst());
    EXPECT_EQ(record->GetOtherShareType(), 0);
    record->HandleOtherOpenShare(id, 3, true, false);
    ASSERT_NE(Tile(), nullptr);
    // The early RTC report is used up here: the new tile starts with its stream on and the note is
    // cleared.
    EXPECT_TRUE(Tile()->m_bCameraOpen);
    EXPECT_FALSE(record->IsOtherShareRTCFirst());
    EXPECT_EQ(record->GetOtherShareType(), 3);
    // Kind 3 has a tile as well, but just kind 2 counts as a screen share among the two.
    EXPECT_FALSE(record->IsOtherScreenShare());
}

TEST_F(ShareRecordTest, RtcCloseKeepsTheTileSignallingCloseClearsAll)
{
    record->HandleOtherOpenShare(id, 2, true, false);
    record->HandleOtherOpenShare(id, 1, true, true);
    // The stream may stop while the share goes on, so this switches the tile off and leaves the
    // user, the kind and the global flag alone.
    record->HandleOtherOpenShare(id, 1, false, true);
    ASSERT_NE(Tile(), nullptr);
    EXPECT_FALSE(Tile()->m_bCameraOpen);
    EXPECT_EQ(record->GetShareUserID(), id);
    EXPECT_EQ(record->GetOtherShareType(), 2);
    EXPECT_TRUE(CGlobal::Instance().IsOtherShareScreen());
    // The kind is 0 on a signalling close. This ends the share: tile, user, kind and global flag
    // all go.
    record->HandleOtherOpenShare(id, 0, false, false);
    EXPECT_EQ(Tile(), nullptr);
    EXPECT_TRUE(record->GetShareUserID().isEmpty());
    EXPECT_EQ(record->GetOtherShareType(), 0);
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareScreen());
}

TEST_F(ShareRecordTest, NoStaleStreamReportCarriesOverToTheNextShare)
{
    // A repeated signalling report while the tile exists (a re-join) is not
    // a stream report.
    record->HandleOtherOpenShare(id, 2, true, false);
    record->HandleOtherOpenShare(id, 2, true, false);
    EXPECT_FALSE(record->IsOtherShareRTCFirst());
    // A stream report whose share then ends is forgotten with it.
    record->HandleOtherOpenShare(id, 0, false, false);
    // With the share closed there is no tile again, so this counts as an RTC report that came
    // first.
    record->HandleOtherOpenShare(id, 1, true, true);
    EXPECT_TRUE(record->IsOtherShareRTCFirst());
    record->HandleOtherOpenShare(id, 0, false, false);
    EXPECT_FALSE(record->IsOtherShareRTCFirst());
    // So the next share waits for its own stream.
    record->HandleOtherOpenShare(id, 2, true, false);
    ASSERT_NE(Tile(), nullptr);
    // If the note had survived the close, this tile would start with its stream on although no
    // stream has been reported for it.
    EXPECT_FALSE(Tile()->m_bCameraOpen);
}

TEST_F(ShareRecordTest, SignallingCloseWithoutATileStillClears)
{
    // Sets the flag by hand with no tile and no recorded user, so the close has to clear it
    // without finding a tile first.
    CGlobal::Instance().SetOtherShareScreen(true);
    record->HandleOtherOpenShare(id, 0, false, false);
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareScreen());
    EXPECT_TRUE(record->GetShareUserID().isEmpty());
}

TEST_F(ShareRecordTest, ReportsAboutUnknownOrOwnUsersChangeNothing)
{
    QString unknown = QStringLiteral("nobody");
    // No CVideoCtrl is registered under this id, so the report must be dropped before the kind,
    // the user or the global flag is touched.
    record->HandleOtherOpenShare(unknown, 2, true, false);
    EXPECT_EQ(record->GetOtherShareType(), 0);
    EXPECT_TRUE(record->GetShareUserID().isEmpty());
    EXPECT_FALSE(CGlobal::Instance().IsOtherShareScreen());
}

TEST_F(ShareRecordTest, ShareSourceTypesTranslate)
{
    // Pairs of the source number sent by the share selection and the kind recorded for it. For
    // these the kind is one higher, so 1 becomes 2 and 7 becomes 8.
    const std::pair<int, int> cases[] = {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {7, 8}};
    for (const auto& c : cases) {
        emit QGlobalData::Instance()->sigShareSelectConfirm(c.first, 0);
        EXPECT_EQ(record->GetShareType(), c.second) << c.first;
    }
    // Numbers outside the table fall back to 8, the kind that source 7 gives too.
    for (int other : {0, 4, 6, 9}) {
        emit QGlobalData::Instance()->sigShareSelectConfirm(other, 0);
        EXPECT_EQ(record->GetShareType(), 8) << other;
    }
    // The signal carries no value, so the status has to be set before it is sent; the kind then
    // goes back to 0.
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
    emit QGlobalData::Instance()->sigLocalShareStatusChange();
    EXPECT_EQ(record->GetShareType(), 0);
}

TEST_F(ShareRecordTest, SameRoomCodeNeedsARememberedCode)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The two codes differ, so a match shows that the right one was remembered for each kind of
    // share.
    signal.m_strBoardRoomCode = "board-1";
    signal.m_strCommentRoomCode = "comment-1";
    EXPECT_FALSE(record->IsSameRoomCode()) << "nothing remembered yet";
    record->ShowTORWB(true, QString(), QString());
    EXPECT_TRUE(record->IsWhiteboardShare());
    EXPECT_TRUE(record->IsSameRoomCode());
    // Changes the current code but not the remembered one, as when the board moves to another
    // room.
    signal.m_strBoardRoomCode = "board-2";
    EXPECT_FALSE(record->IsSameRoomCode());
    record->HideWhiteboard();
    EXPECT_FALSE(record->IsSameRoomCode());
    EXPECT_EQ(record->GetShareType(), 0);

    // An annotation remembers the comment room, in the in-house board service only.
    QWidget parent;
    signal.m_cur_meeting_info.board_sdk = "tor";
    // Remembers comment-1 rather than the board's code, which is board-2 by now. The record also
    // keeps a pointer to the caller's widget, a local here, until Reset drops it.
    record->ShowTORAnnonate(false, id, QStringLiteral("Ada"), &parent);
    EXPECT_EQ(record->GetWidgetParent(), &parent);
    EXPECT_TRUE(record->IsSameRoomCode());
    // Clears the parent and the code left by the accepted annotation, so the null parent below
    // really comes from the refused one.
    record->Reset();
    signal.m_cur_meeting_info.board_sdk = "other";
    TipHook::Clear();
    record->ShowTORAnnonate(false, id, QStringLiteral("Ada"), &parent);
    EXPECT_EQ(record->GetWidgetParent(), nullptr);
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("当前环境不支持非自研版本白板")});
    // These fields live in the shared signalling helper and would carry over into later tests.
    signal.m_cur_meeting_info.board_sdk.clear();
    signal.m_strBoardRoomCode.clear();
    signal.m_strCommentRoomCode.clear();
    ShareManager::GetInstance().SetShareStatus(ShareManager::NoShare);
}

TEST_F(ShareRecordTest, RemoteWhiteboardAndRestoreAfterJoin)
{
    QSignalSpy board(record, &MeetingRoomShareManager::sigShowWinWB);
    // A first argument of false means another user's whiteboard: the signal passes that false on,
    // and the record gets kind 4 and the sharer's id.
    record->ShowTORWB(false, id, QStringLiteral("Ada"));
    ASSERT_EQ(board.count(), 1);
    EXPECT_FALSE(board[0][0].toBool());
    EXPECT_EQ(record->GetOtherShareType(), 4);
    EXPECT_EQ(record->GetShareUserID(), id);
    EXPECT_TRUE(CGlobal::Instance().IsOtherShareBoard());
    record->HideWhiteboard();
    EXPECT_EQ(record->GetOtherShareType(), 0);
    CGlobal::Instance().SetOtherShareBoard(false);

    // A screen share running when the local user joined is restored.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    sharer->m_stCustomerInfo.customer_id = 77;
    sharer->m_stCustomerInfo.device_id = "dev-77";
    // Copies the customer info, so both of its fields have to be filled in before this line.
    signal.m_cur_meeting_info.screen_share = sharer->m_stCustomerInfo;
    QString userId = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId(sharer->m_stCustomerInfo));
    // The meeting user id is derived from the customer info and may differ from "u-ada". A share
    // of an unregistered user is ignored, so the sharer is then registered under that id too.
    if (userId != id) {
        // The sharer is known under its meeting user id.
        CVideoCtrl* known = new CVideoCtrl;
        known->m_qstrName = QStringLiteral("Ada");
        known->m_stCustomerInfo = sharer->m_stCustomerInfo;
        QGlobalData::Instance()->InsertVideoCtrl(userId.toStdString(), known);
    }
    record->RestoreSharesAtJoin();
    EXPECT_NE(QGlobalData::Instance()->GetVideoCtrlByUserID(MeetingRoomShareManager::ShareTileId(userId)), nullptr);
    // Restoring ends in the same state as a signalling report of kind 2: a tile for the sharer and
    // the kind recorded.
    EXPECT_EQ(record->GetOtherShareType(), 2);
    // Closed here under the derived id, because TearDown removes entries for "u-ada" alone.
    record->HandleOtherOpenShare(userId, 0, false, false);
    if (userId != id)
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(userId.toStdString());
    // Otherwise a later restore at join would find this sharer again.
    signal.m_cur_meeting_info.screen_share = CCustomerInfo();
}

} // namespace
