// What the room tells its user by itself, as one part of the room, on its
// own: a plain widget in place of the room, a recording host for the
// notices and one for the connection-lost notice, the client's tip record.
#include "roomannouncements.h"

#include "qglobaldata.h"
#include "testenv.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Keeps the notice texts in call order, so a test can compare the whole list. The other overrides
// do nothing, because no test here looks at them.
class NoticesHost : public RoomNoticesHost {
public:
    void Notice(const QString& text) override { notices << text; }
    void DropApplySpeechQuestion() override {}
    void PasswordChanged(const QString&) override {}
    void RefreshSettingsPage(int) override {}
    QStringList notices;
};

// Agrees to the connection-loss notice each time it is asked and counts the questions. The count
// shows whether an event was put to this host at all.
class ToastsHost : public RoomToastsHost {
public:
    bool ShowsConnectionLoss() override
    {
        ++asked;
        return true;
    }
    int ReconnectTimeoutSeconds() const override { return 1; }
    void ReconnectTimedOut() override {}
    int asked = 0;
};

// The fixture makes the local participant a role 2 user, puts a second participant named Wang into
// the hub, and builds the announcements on a bare widget.
class RoomAnnouncementsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        hub = QGlobalData::Instance();
        CVideoCtrl& me = BlankSelfAsThisClient();
        me.SetRole(2);
        me.SetIdentity(1);
        other = DesktopClient(812, "announce-host");
        AddToHub(other, QStringLiteral("Wang"), 1);

        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        // The plain pointers must be taken before the moves below. Afterwards the unique_ptrs here
        // are empty, and these pointers are the only way to read the records.
        auto ownedNotices = std::make_unique<NoticesHost>();
        noticesHost = ownedNotices.get();
        auto ownedToasts = std::make_unique<ToastsHost>();
        toastsHost = ownedToasts.get();
        announce = new RoomAnnouncements(room.get(), std::move(ownedNotices), std::move(ownedToasts));
    }
    void TearDown() override
    {
        // The lost notice is removed while the announcements still exist; announce must not be
        // used once the room is gone.
        announce->Toasts().RemoveLostNotice();
        room.reset();
        // The hub is one object for the whole process, so the added participant has to be taken
        // out again or the next test would find it.
        hub->DeleteVideoCtrlByUserID(OtherId());
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        TipHook::Clear();
    }
    std::string OtherId() const { return MeetingIdOf(other); }

    QGlobalData* hub = nullptr;
    CCustomerInfo other;
    std::unique_ptr<QWidget> room;
    NoticesHost* noticesHost = nullptr;
    ToastsHost* toastsHost = nullptr;
    RoomAnnouncements* announce = nullptr;
};

TEST_F(RoomAnnouncementsTest, ATipPassesOverTheRoomForThreeSeconds)
{
    announce->Tip(QStringLiteral("已全体静音"));
    ASSERT_EQ(TipHook::Records().size(), 1);
    const TipRecord tip = TipHook::Records().first();
    EXPECT_EQ(tip.opener, QStringLiteral("showTipMeetingRoom"));
    EXPECT_EQ(tip.text, QStringLiteral("已全体静音"));
    EXPECT_EQ(tip.timeoutMs, 3000);
    // The tip must hang on the very widget that was passed as the room.
    EXPECT_EQ(tip.parent.data(), room.get());
}

TEST_F(RoomAnnouncementsTest, EachPartAnswersToItsOwnHost)
{
    // The record carries only the acting participant. The expected text names Wang, the name SetUp
    // gave the hub for that same participant.
    stMsgContent record;
    record.acting = other;
    announce->Notices().Apply(RoomNotices::Notice::ForbidShare, &record);
    EXPECT_EQ(noticesHost->notices, QStringList{QStringLiteral("主持人 Wang 禁止共享桌面")});
    EXPECT_EQ(toastsHost->asked, 0);

    announce->Toasts().OnRtcConnectionLost(false);
    EXPECT_EQ(toastsHost->asked, 1);
    // The notice is waited for, up to 1000 ms, as it need not exist when the call returns.
    ASSERT_TRUE(SpinUntil([&] { return announce->Toasts().LostNotice() != nullptr; }, 1000));
    EXPECT_EQ(TipHook::Records().last().parent.data(), room.get());
    // The one entry is still the ForbidShare notice from above.
    EXPECT_EQ(noticesHost->notices.size(), 1) << "the loss is no meeting-setting notice";
}

} // namespace
