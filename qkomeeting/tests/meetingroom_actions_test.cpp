// Actions on another participant from the attendee rows: a manager's mute,
// camera close and invitations reach the local cloud; an attendee's clicks
// send nothing.
#include "cloudmeetingjoin.h"
#include "cloudrequests.h"
#include "meetingcontroller.h"
#include "meetingroomdialog.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

namespace {

int SignalsMentioning(localcloud::LocalCloudScript& script, const char* code, long long since)
{
    int n = 0;
    for (const Json::Value& r : script.requests("signal:", since))
        if (r.toStyledString().find(code) != std::string::npos)
            ++n;
    return n;
}

TEST(RoomActionsTest, OnlyAManagersClicksOnAnotherParticipantReachTheCloud)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CloudMeetingJoin meeting(script, "912000271", "Room actions");
    ASSERT_TRUE(meeting.ok());
    QString number = QStringLiteral("912000271"), name = QStringLiteral("Actor");
    meeting.Controller()->JoinMeeting(name, number, false, true, nullptr);
    ASSERT_TRUE(SpinUntil([&] { return meeting.Controller()->GetMeetingRoomWidget() != nullptr; }, 15000));

    QGlobalData* hub = QGlobalData::Instance();
    hub->CreateMyVideoCtrl();
    auto* other = new CVideoCtrl();
    other->SetUserId("77_other");
    other->SetName(QStringLiteral("Other"));
    other->GetCustomerInfo()->customer_id = 77;
    hub->InsertVideoCtrl("77_other", other);
    MeetingRoomDialog room;
    room.InitMeetingRoomSlotMap();

    // An attendee: nothing goes out.
    hub->GetMyVideoCtrl()->SetRole(3);
    const long long before = script.lastSeq();
    TipHook::Clear();
    emit hub->sigClickAttendeeMic(other, false);
    emit hub->sigClickAttendeeMic(other, true);
    emit hub->sigClickAttendeeCamera(other, false);
    emit hub->sigClickAttendeeCamera(other, true);
    EXPECT_TRUE(TipTexts().isEmpty());

    // The host: each click is its request.
    hub->GetMyVideoCtrl()->SetRole(1);
    // A close goes to an open camera, an opening to a closed one.
    const struct {
        bool mic;
        bool open;
        const char* event;
        const char* tip; // empty: none
    } cases[] = {
        {true, false, "020200", ""},
        {true, true, "020900", "已发出邀请发言请求"},
        {false, false, "020300", ""},
        {false, true, "020301", "已发送打开摄像头请求"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        TipHook::Clear();
        const long long since = script.lastSeq();
        if (c.mic) {
            emit hub->sigClickAttendeeMic(other, c.open);
        } else {
            other->SetOpenCamera(!c.open);
            emit hub->sigClickAttendeeCamera(other, c.open);
        }
        ASSERT_TRUE(CloudReceivedSignal(script, c.event, since));
        const QStringList expected = *c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList{};
        EXPECT_EQ(TipTexts(), expected);
    }
    // The attendee's clicks, made first, added none of these.
    for (const auto& c : cases)
        EXPECT_EQ(SignalsMentioning(script, c.event, before), 1) << c.event;

    hub->DeleteVideoCtrlByUserID("77_other");
    hub->GetMyVideoCtrl()->SetRole(3);
    TipHook::Clear();
}

} // namespace
