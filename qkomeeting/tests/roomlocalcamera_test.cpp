// The local camera and the join's devices on their own: a recording host,
// the local participant in the client's hub, the engine's stand-in.
#include "roomlocalcamera.h"

#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "thisclient.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/entermeetingmanager.h>
#include <komeetingdll/kosignalhelper.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Puts every order from the camera code into one shared log, so the order between different kinds
// of calls can be checked too. UserRole is a question and leaves no line.
class RecordingHost : public RoomLocalCameraHost {
public:
    RecordingHost(const int& role, Log& log) : m_role(role), m_log(log) {}
    void ShowMinCamera(bool on) override { m_log.push_back(On("min camera", on)); }
    // Tells the local participant from others by comparing the pointer with the hub's own control;
    // the kind is logged as its bare number, as in "me 5".
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override
    {
        m_log.push_back((ctrl == QGlobalData::Instance()->GetMyVideoCtrl() ? "me " : "other ") + std::to_string(kind));
    }
    void ClickSpeaker(bool open) override { m_log.push_back(On("speaker", open)); }
    // The suffix appears only when the flag is set: "camera on for join" against plain "camera
    // on".
    void ClickCamera(bool open, bool forJoin) override
    {
        m_log.push_back(On("camera", open) + (forJoin ? " for join" : ""));
    }
    void ClickMicrophone(bool open, bool needRequest) override
    {
        m_log.push_back(On("mic", open) + (needRequest ? " asking" : ""));
    }
    void OpenMicrophoneForJoin() override { m_log.push_back("mic for join"); }
    void Tip(const QString& text) override { m_log.push_back("tip " + text.toStdString()); }
    void ChatTip(const QString& text) override { m_log.push_back("chat tip " + text.toStdString()); }
    void HideToolTip() override { m_log.push_back("hide tip"); }
    // Gives the same role for whoever is asked about, so the record passed in does not matter.
    int UserRole(const CCustomerInfo&) const override { return m_role; }

private:
    static std::string On(const char* what, bool on) { return std::string(what) + (on ? " on" : " off"); }
    // A reference, so a test can change the fixture's `role` after the host was built and the next
    // question gets the new value.
    const int& m_role;
    Log& m_log;
};

class RoomLocalCameraTest : public ::testing::Test {
protected:
    // The host binds to `role` and `log`, which are declared before `camera` and therefore outlive
    // it.
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        BlankSelf();
        camera = std::make_unique<RoomLocalCamera>(std::make_unique<RecordingHost>(role, log));
    }
    void TearDown() override
    {
        // Closed through the camera object first, because the blank control assigned next would
        // wipe out the mark that it is open.
        if (hub->GetMyVideoCtrl() && hub->GetMyVideoCtrl()->IsOpenCamera())
            camera->SetCameraOn(false);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        // These settings sit in process-wide objects and would otherwise reach the next test.
        CGlobal::Instance().SetCurKeepCameraOff(false);
        MeetingController::GetInstance()->SetJoinCamOn(false);
        MeetingController::GetInstance()->SetJoinMicOn(false);
    }
    CVideoCtrl& Me() { return *hub->GetMyVideoCtrl(); }

    QGlobalData* hub = nullptr;
    int role = 0;
    Log log;
    std::unique_ptr<RoomLocalCamera> camera;
};

// Compares the full log, so the small camera switch must come before the two changes reported for
// the local participant, when opening and when closing.
TEST_F(RoomLocalCameraTest, TheCameraSwitchesAndEverythingThatShowsItFollows)
{
    Me().SetIdentity(1);
    camera->SetCameraOn(true);
    EXPECT_TRUE(Me().IsOpenCamera());
    EXPECT_EQ(log, (Log{"min camera on", "me 5", "me 6"}));
    log.clear();
    camera->SetCameraOn(false);
    EXPECT_FALSE(Me().IsOpenCamera());
    EXPECT_EQ(log, (Log{"min camera off", "me 5", "me 6"}));
}

TEST_F(RoomLocalCameraTest, OnlyAnOpenCameraIsRestarted)
{
    Me().SetOpenCamera(false);
    camera->RestartPreview();
    EXPECT_FALSE(Me().IsOpenCamera()) << "a device change opens no closed camera";
    camera->SetCameraOn(true);
    // Drops the lines from the opening, so that the empty log below speaks for the restart alone.
    log.clear();
    camera->RestartPreview();
    EXPECT_TRUE(Me().IsOpenCamera());
    EXPECT_TRUE(log.empty()) << "the same camera goes on: nothing to show anew";
}

// Being first matters as well as the role: role 1 with nobody else present gets its own choices as
// plain clicks, while role 1 among others and role 3 go the "for join" way. There the microphone
// is left to the host's OpenMicrophoneForJoin, so `joinMic` makes no difference to the log.
TEST_F(RoomLocalCameraTest, TheJoinsDevicesFollowTheRoleAndTheMeetingsRules)
{
    struct Case {
        const char* what;
        int role;
        bool othersPresent;
        bool keepCameraOff;
        bool joinCamera;
        bool joinMic;
        Log expected;
    };
    // The rule that keeps cameras off shows in the last row: the camera was wanted, is switched
    // off all the same, and a chat tip says why. The sponsor with the same rule set gets no tip.
    const std::vector<Case> cases{
        // The one who starts the meeting alone takes its own choices, the
        // microphone as a click.
        {"sponsor", 1, false, false, true, true, {"speaker on", "camera on", "mic on asking"}},
        {"sponsor, all off", 1, false, true, false, false, {"speaker on", "camera off", "mic off asking"}},
        {"host joining others", 1, true, false, true, true, {"speaker on", "camera on for join", "mic for join"}},
        {"attendee", 3, false, false, true, false, {"speaker on", "camera on for join", "mic for join"}},
        {"attendee, camera kept off",
         3,
         false,
         true,
         true,
         false,
         {"speaker on", "camera off for join", "chat tip 该会议设置为入会自动关闭摄像头", "mic for join"}},
    };
    const std::string someone = "localcamera-someone";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // The join reads the role from the local control; the fixture's `role`, which the host
        // answers with, stays 0 throughout this test.
        Me().SetRole(c.role);
        // The other participant is in the hub just for the one call and is removed before the
        // comparison, so that the next case starts alone again.
        if (c.othersPresent)
            hub->InsertVideoCtrl(someone, new CVideoCtrl);
        CGlobal::Instance().SetCurKeepCameraOff(c.keepCameraOff);
        MeetingController::GetInstance()->SetJoinCamOn(c.joinCamera);
        MeetingController::GetInstance()->SetJoinMicOn(c.joinMic);
        camera->OpenForJoin();
        if (c.othersPresent)
            hub->DeleteVideoCtrlByUserID(someone);
        EXPECT_EQ(log, c.expected);
    }
}

// The join camera is set to on and must still come out as "camera off". The microphone follows the
// code's audio setting, and "mic on" without " asking" means that no request is needed.
TEST_F(RoomLocalCameraTest, AShareCodesJoinOpensNoCameraAndTheMicrophoneAsTheCodeSays)
{
    EnterMeetingManager& enter = EnterMeetingManager::GetInstance();
    const auto type = enter.GetEnterMeetingType();
    const bool audio = enter.GetEnableShareAudio();
    enter.SetEnterMeetingType(EnterMeetingManager::ENTER_SHARE_CODE);
    enter.SetEnableShareAudio(true);
    Me().SetRole(1);
    MeetingController::GetInstance()->SetJoinCamOn(true);
    camera->OpenForJoin();
    // Put back before the check, so the shared manager is restored whatever the check finds.
    enter.SetEnterMeetingType(type);
    enter.SetEnableShareAudio(audio);
    EXPECT_EQ(log, (Log{"speaker on", "camera off", "mic on"}));
}

// Role 1 and role 2 each have a title in the tip. Roles 3 and 0 have none, which leaves two spaces
// after "tip". A refusal changes nothing but the tip.
TEST_F(RoomLocalCameraTest, TheAnswerToTheCameraRequestNamesWhoAnswered)
{
    struct Case {
        int role;
        bool agreed;
        Log expected;
    };
    const Log opened{"hide tip", "min camera on", "me 5", "me 6"};
    // Takes the log by value, so `opened` stays unchanged and can serve for several cases.
    const auto with = [](Log log, const std::string& last) {
        log.push_back(last);
        return log;
    };
    const std::vector<Case> cases{
        {1, true, with(opened, "tip 主持人 同意您的打开摄像头申请")},
        {2, true, with(opened, "tip 管理员 同意您的打开摄像头申请")},
        {3, true, with(opened, "tip  同意您的打开摄像头申请")},
        {1, false, {"tip 主持人 未同意您的打开摄像头申请"}},
        {0, false, {"tip  未同意您的打开摄像头申请"}},
    };
    stMsgContent record;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " agreed " << c.agreed);
        log.clear();
        // Seen by the host through its reference, so the same camera object serves all cases.
        role = c.role;
        Me().SetOpenCamera(false);
        camera->OnCameraRequestAnswered(&record, c.agreed);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(Me().IsOpenCamera(), c.agreed);
        // An agreed case leaves the camera open; closing it here lets the next one start from a
        // closed camera. The lines this adds are cleared at the top of the loop.
        if (Me().IsOpenCamera())
            camera->SetCameraOn(false);
    }
    log.clear();
    // Without a record the answer is dropped whole: even a yes opens no camera and shows no tip.
    camera->OnCameraRequestAnswered(nullptr, true);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(Me().IsOpenCamera());
}

} // namespace
