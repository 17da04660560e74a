// The participants' microphone and camera buttons on their own: a recording
// host, the participants in the client's hub, the real signalling over its
// recording adapter.
#include "roommemberswitches.h"

#include "controllerfixture.h"
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Turns each host call into one short line of text, so a single comparison checks which calls
// came, with which flags and in which order. A flag shows up only as a suffix: a microphone click
// with open and needRequest both true is logged as "mic on asking".
class RecordingHost : public RoomMemberSwitchesHost {
public:
    explicit RecordingHost(Log& log) : m_log(log) {}
    void Tip(const QString& text) override { m_log.push_back("tip " + text.toStdString()); }
    void ScreenTip(const QString& text) override { m_log.push_back("screen tip " + text.toStdString()); }
    void ClickMicrophone(bool open, bool needRequest) override
    {
        m_log.push_back(std::string(open ? "mic on" : "mic off") + (needRequest ? " asking" : ""));
    }
    void ClickCamera(bool open, bool forJoin) override
    {
        m_log.push_back(std::string(open ? "camera on" : "camera off") + (forJoin ? " for join" : ""));
    }

private:
    // A reference to the fixture's log, because the host itself is moved into the switches. The
    // test can read and clear the log while the switches still hold the host.
    Log& m_log;
};

const std::string kOther = "switches-other";

class RoomMemberSwitchesTest : public ControllerTest {
protected:
    void SetUp() override
    {
        ControllerTest::SetUp();
        hub = QGlobalData::Instance();
        // The hub is one object for the whole process, so the own control is made first and then
        // overwritten with a blank one. Otherwise a role or an open flag left by an earlier test
        // would decide what a click does.
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        other = new CVideoCtrl;
        other->SetUserId(kOther);
        // A customer id other than zero is what makes Sent() add a target, here "@931".
        other->GetCustomerInfo()->customer_id = 931;
        other->GetCustomerInfo()->device_id = "switches-device";
        other->GetCustomerInfo()->device_type = 3;
        hub->InsertVideoCtrl(kOther, other);
        switches = std::make_unique<RoomMemberSwitches>(std::make_unique<RecordingHost>(log));
    }
    void TearDown() override
    {
        // The switches go first, while both participants' controls are still in place.
        switches.reset();
        hub->DeleteVideoCtrlByUserID(kOther);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        ControllerTest::TearDown();
    }
    CVideoCtrl* Me() { return hub->GetMyVideoCtrl(); }
    // The codes sent so far, each with its target's customer id.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> out;
        // A target without a customer id gives the bare code, as with the codes that mute
        // everybody. A request to the other participant reads "020200@931".
        for (const RecordingAdapter::EventCall& e : adapter.events)
            out.push_back(e.code + (e.target.customer_id ? "@" + std::to_string(e.target.customer_id) : ""));
        return out;
    }

    QGlobalData* hub = nullptr;
    CVideoCtrl* other = nullptr;
    // Declared before the switches, so it is destroyed after them and the host's reference to it
    // stays valid.
    Log log;
    std::unique_ptr<RoomMemberSwitches> switches;
};

using Codes = std::vector<std::string>;

TEST_F(RoomMemberSwitchesTest, AnothersButtonsAskTheServerOnlyForAManager)
{
    struct Case {
        const char* what;
        int role;
        bool micOpen;
        bool cameraOpen;
        // What the click asks for, as opposed to micOpen and cameraOpen, which are the other
        // participant's state before the click.
        bool open;
        bool camera;
        Codes sent;
        Log told;
    };
    // Roles 1 and 2 get their request sent, role 3 gets neither a request nor a tip. The code ends
    // in 1 or 0 for the camera, while the microphone uses two different codes for inviting and
    // muting.
    const std::vector<Case> cases{
        {"host mutes", 1, true, false, false, false, {"020200@931"}, {}},
        {"administrator invites", 2, false, false, true, false, {"020900@931"}, {"tip 已发出邀请发言请求"}},
        {"attendee's mute", 3, true, false, false, false, {}, {}},
        {"attendee's invitation", 3, false, false, true, false, {}, {}},
        {"host asks a closed camera open", 1, false, false, true, true, {"020301@931"}, {"tip 已发送打开摄像头请求"}},
        // The flag is still set after a close request: nothing said.
        {"host closes an open camera", 1, false, true, false, true, {"020300@931"}, {}},
        {"attendee's camera", 3, false, false, true, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sent() lists every event recorded so far, so both records are emptied for each case.
        adapter.events.clear();
        log.clear();
        Me()->SetRole(c.role);
        // The flags must be set before the click, as they stand in for the state that the switches
        // find. No case changes them afterwards, just as a request alone does not.
        other->SetOpenMic(c.micOpen);
        other->SetOpenCamera(c.cameraOpen);
        if (c.camera)
            switches->ListCameraClicked(other, c.open);
        else
            switches->ListMicrophoneClicked(other, c.open);
        EXPECT_EQ(Sent(), c.sent);
        EXPECT_EQ(log, c.told);
    }
}

// For the own control the tip comes before the device call, and the order in the log is part of
// the check. The camera lines have no " for join", so forJoin must be false here.
TEST_F(RoomMemberSwitchesTest, TheOwnButtonsSwitchTheLocalDevicesWithAWord)
{
    switches->ListCameraClicked(Me(), true);
    switches->ListCameraClicked(Me(), false);
    EXPECT_EQ(log, (Log{"tip 摄像头已打开", "camera on", "tip 摄像头已关闭", "camera off"}));
    log.clear();
    switches->ListMicrophoneClicked(Me(), true);
    // Whether there is a microphone depends on the machine running the test, so both outcomes are
    // covered. Without one, the tip is all that happens and the host is not asked to switch
    // anything.
    if (CKoRTCHelper::GetInstance().HasMic())
        EXPECT_EQ(log, (Log{"tip 麦克风已打开", "mic on asking"}));
    else
        EXPECT_EQ(log, (Log{"tip 未检测到可用麦克风，请插入设备后重试"}));
    EXPECT_TRUE(adapter.events.empty()) << "the own devices are no request";
    log.clear();
    // A null participant is accepted by all three entry points and leads to neither a tip nor a
    // device call.
    switches->ListMicrophoneClicked(nullptr, true);
    switches->ListCameraClicked(nullptr, true);
    switches->TileMicrophoneClicked(nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(RoomMemberSwitchesTest, ATilesMicrophoneTurnsTheOwnOverAndMutesOrInvitesAnother)
{
    CKoRTCHelper& rtc = CKoRTCHelper::GetInstance();
    const auto mics = rtc.m_vecMicDevices;
    // Exactly one entry, whatever devices the machine has. The helper is a singleton, so the saved
    // list is put back as soon as the two clicks are done.
    rtc.m_vecMicDevices.resize(1);
    // A tile passes no direction: it follows from the control's own flag. Open gives "mic off",
    // closed gives "mic on", and unlike the list's button there is no tip.
    Me()->SetOpenMic(true);
    switches->TileMicrophoneClicked(Me());
    Me()->SetOpenMic(false);
    switches->TileMicrophoneClicked(Me());
    rtc.m_vecMicDevices = mics;
    EXPECT_EQ(log, (Log{"mic off asking", "mic on asking"}));

    // Another's tile: the control found again by its id, whatever the tile held.
    log.clear();
    // A copy with the same user id but the opposite flag. It says open, which would call for a
    // mute, so an invitation proves that the flag of the hub's control was used.
    CVideoCtrl stale = *other;
    other->SetOpenMic(false);
    stale.SetOpenMic(true);
    Me()->SetRole(1);
    switches->TileMicrophoneClicked(&stale);
    EXPECT_EQ(Sent(), Codes{"020201@931"}) << "the current control is muted: it is invited";
    EXPECT_EQ(log, Log{"screen tip 已发出邀请发言请求"});
    adapter.events.clear();
    log.clear();
    // The tile differs from the list here: an attendee's list button sends nothing, while the tile
    // sends the same code as for a host and leaves out the screen tip.
    Me()->SetRole(3);
    switches->TileMicrophoneClicked(other);
    EXPECT_EQ(Sent(), Codes{"020201@931"});
    EXPECT_TRUE(log.empty()) << "an attendee's request goes without a word";

    adapter.events.clear();
    CVideoCtrl gone;
    // This id was never put into the hub, so looking it up finds no control to ask.
    gone.SetUserId("switches-gone");
    switches->TileMicrophoneClicked(&gone);
    EXPECT_TRUE(adapter.events.empty()) << "one who left is asked nothing";
}

TEST_F(RoomMemberSwitchesTest, MutingEverybodyNeedsTheRightAndSaysWhetherAttendeesMayUnmute)
{
    // With this entry in the set the calls below go through. Once the set is cleared, the same
    // calls send nothing and give a tip instead.
    adapter.privileges.insert(19);
    switches->AttendeeMuteAll(true);
    EXPECT_EQ(Sent(), (Codes{"010901", "010701"}));
    adapter.events.clear();
    switches->AttendeeMuteAll(false);
    // The argument does not lift the mute: 010901 goes out first either way, and only the second
    // code changes, from 010701 to 010700. The tip is the same for both.
    EXPECT_EQ(Sent(), (Codes{"010901", "010700"}));
    EXPECT_EQ(log, (Log{"tip 已全体静音", "tip 已全体静音"}));
    adapter.events.clear();
    log.clear();
    EXPECT_TRUE(switches->MuteAll(false, true));
    EXPECT_EQ(Sent(), Codes{"010900"});
    EXPECT_TRUE(log.empty()) << "the caller tells the lifted mute";

    adapter.privileges.clear();
    adapter.events.clear();
    // The return value tells the caller whether the request went out, and a refusal is still told
    // to the user by the switches.
    EXPECT_FALSE(switches->MuteAll(true, true));
    switches->AttendeeMuteAll(true);
    EXPECT_TRUE(adapter.events.empty());
    EXPECT_EQ(log, (Log{"tip 您没有权限执行此操作", "tip 您没有权限执行此操作"}));
}

} // namespace
