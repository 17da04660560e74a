// The room's microphone, camera and speaker switches on their own: a
// recording host, with the local participant in the client's hub.
#include "roomavtoggles.h"

#include "qglobaldata.h"
#include "thisclient.h"
#include "testenv.h"
#include "videoctrl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The answers the host gives about the meeting. All are false at first, so a test names only the
// rule it is about.
struct Rules {
    bool cameraAlone = false;
    bool speechNeedsRequest = false;
    bool hdmiTaken = false;
};

// Writes all the calls into one log, so a test checks the order across the small window, the
// engine and the participant list. The const questions answer from the rules and are not logged.
class RecordingHost : public RoomAvTogglesHost {
public:
    RecordingHost(const Rules& rules, std::vector<std::string>& log) : m_rules(rules), m_log(log) {}
    bool MayOpenCameraAlone() const override { return m_rules.cameraAlone; }
    bool SpeechNeedsRequest() const override { return m_rules.speechNeedsRequest; }
    bool CameraTakenByHdmiShare() const override { return m_rules.hdmiTaken; }
    void Notice(const QString& text) override { m_log.push_back("notice " + text.toStdString()); }
    void HideToolTip() override { m_log.push_back("hide tip"); }
    void ShowMinCamera(bool on) override { m_log.push_back(On("min camera", on)); }
    void ShowMinMicrophone(bool on) override { m_log.push_back(On("min mic", on)); }
    void SetLocalCamera(bool open) override { m_log.push_back(On("camera", open)); }
    void AskToOpenCamera() override { m_log.push_back("ask camera"); }
    void AskToSpeak() override { m_log.push_back("ask speak"); }
    void DropSpeechQuestion() override { m_log.push_back("drop question"); }
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override
    {
        m_log.push_back((ctrl == QGlobalData::Instance()->GetMyVideoCtrl() ? "me " : "other ") + std::to_string(kind));
    }
    void MicrophoneClosed() override { m_log.push_back("mic closed"); }
    void SetSpeaker(bool open) override { m_log.push_back(On("speaker", open)); }
    void StopLocalPreview() override { m_log.push_back("stop preview"); }
    void ShowPermissionBox(bool microphone) override
    {
        m_log.push_back(microphone ? "mic permission box" : "camera permission box");
    }

private:
    static std::string On(const char* what, bool on) { return std::string(what) + (on ? " on" : " off"); }
    // Both are references into the fixture, so a rule changed between two clicks counts at the
    // next one. The fixture declares rules and log before toggles, so they outlive this host.
    const Rules& m_rules;
    std::vector<std::string>& m_log;
};

class RoomAvTogglesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        BlankSelf();
        toggles = std::make_unique<RoomAvToggles>(std::make_unique<RecordingHost>(rules, log));
    }
    // The local participant belongs to the shared hub and is blanked, so its role and open devices
    // do not reach the next test.
    void TearDown() override { *hub->GetMyVideoCtrl() = CVideoCtrl(); }
    CVideoCtrl& Me() { return *hub->GetMyVideoCtrl(); }

    QGlobalData* hub = nullptr;
    Rules rules;
    std::vector<std::string> log;
    std::unique_ptr<RoomAvToggles> toggles;
};

using Log = std::vector<std::string>;

// Role 1, role 2, the join or the meeting's permission is each enough by itself to open the
// camera. Without any of them the click ends in a question.
TEST_F(RoomAvTogglesTest, TheCameraOpensAloneOnlyForTheJoinTheHostsOrWhereTheMeetingAllowsIt)
{
    const Log opens{"min camera on", "hide tip", "camera on"};
    // The camera was closed; the small window flipped its button and is set back.
    const Log asks{"min camera on", "min camera off", "ask camera"};
    struct Case {
        int role;
        bool alone;
        bool forJoin;
        Log expected;
    };
    const std::vector<Case> cases{
        {0, false, false, asks},  {3, false, false, asks},   {0, false, true, opens},
        {1, false, false, opens}, {2, false, false, opens},  {0, true, false, opens},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "role " << c.role << " alone " << c.alone << " join " << c.forJoin);
        log.clear();
        rules.cameraAlone = c.alone;
        Me().SetRole(c.role);
        // Each case starts from a closed camera, whatever the case before it left behind.
        Me().SetOpenCamera(false);
        toggles->ClickCamera(true, c.forJoin);
        EXPECT_EQ(log, c.expected);
    }
}

TEST_F(RoomAvTogglesTest, ClosingTheCameraNeverAsksAndAnHdmiShareOnlyRefusesOpening)
{
    // The click below is one for the join, which would open the camera otherwise. The HDMI share
    // therefore outweighs the join.
    rules.hdmiTaken = true;
    Me().SetRole(0);
    toggles->ClickCamera(true, true);
    ASSERT_EQ(log.size(), 1u) << "nothing but the notice, the small window included";
    // rfind with position 0 tests whether the entry begins with "notice ".
    EXPECT_EQ(log[0].rfind("notice ", 0), 0u);
    EXPECT_NE(log[0].find("HDMI"), std::string::npos);

    log.clear();
    toggles->ClickCamera(false, false);
    // The HDMI rule is still set here, so this shows that closing does not depend on it.
    EXPECT_EQ(log, (Log{"min camera off", "hide tip", "camera off"}));
}

TEST_F(RoomAvTogglesTest, AnAskingMeetingKeepsTheClickedMicrophoneClosedAndAsksToSpeak)
{
    rules.speechNeedsRequest = true;
    Me().SetOpenMic(false);
    toggles->ClickMicrophone(true, true);
    // The small window is told "on" first and set back to "off" once the question has gone out.
    // The participant's own state does not change.
    EXPECT_EQ(log, (Log{"min mic on", "hide tip", "ask speak", "min mic off"}));
    EXPECT_FALSE(Me().IsOpenMic());
}

TEST_F(RoomAvTogglesTest, TheMicrophoneFollowsWhenNoRequestIsNeeded)
{
    struct Case {
        bool open;
        bool needRequest;
        bool meetingAsks;
        Log expected;
    };
    // Opening drops a pending speech question before the changes are announced. Closing has no
    // such step and reports the closed microphone last.
    const Log opened{"min mic on", "hide tip", "drop question", "me 4", "me 6", "me 2"};
    const Log closed{"min mic off", "hide tip", "me 4", "me 6", "me 2", "mic closed"};
    // A question needs both needRequest and an asking meeting. The first row lacks the one and the
    // second row lacks the other, so both open directly.
    const std::vector<Case> cases{
        {true, false, true, opened},  // the join or the host's consent
        {true, true, false, opened},  // the meeting lets attendees unmute
        {false, true, true, closed},  // closing never asks
        {false, false, false, closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "open " << c.open << " request " << c.needRequest << " asks "
                                        << c.meetingAsks);
        log.clear();
        rules.speechNeedsRequest = c.meetingAsks;
        // The state starts as the opposite of what is clicked, so the check at the end cannot pass
        // by chance.
        Me().SetOpenMic(!c.open);
        toggles->ClickMicrophone(c.open, c.needRequest);
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(Me().IsOpenMic(), c.open);
    }
}

TEST_F(RoomAvTogglesTest, TheSpeakerSwitchesTheEngineAndTheToolBar)
{
    toggles->ClickSpeaker(false);
    toggles->ClickSpeaker(true);
    // Each click gives the same three steps, and there is no entry for the small window.
    EXPECT_EQ(log, (Log{"hide tip", "speaker off", "me 4", "hide tip", "speaker on", "me 4"}));
}

TEST_F(RoomAvTogglesTest, ADeviceTheEngineOrTheSystemClosedShowsClosedEverywhere)
{
    struct Case {
        const char* what;
        // A pointer to the method under test, so the four methods share one loop.
        void (RoomAvToggles::*step)();
        Log expected;
    };
    // An engine failure only announces the change. A refusal by the system also shows a permission
    // box at the end, and for the camera the preview is stopped first.
    const std::vector<Case> cases{
        {"mic failed", &RoomAvToggles::EngineClosedMicrophone, {"me 4", "me 6", "me 2"}},
        {"camera failed", &RoomAvToggles::EngineClosedCamera, {"me 5", "me 6"}},
        {"mic refused", &RoomAvToggles::MicrophoneRefused, {"me 4", "me 6", "me 2", "mic permission box"}},
        {"camera refused", &RoomAvToggles::CameraRefused,
         {"stop preview", "me 5", "me 6", "camera permission box"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        // Both devices start open, so the checks also show that the other device was left alone.
        Me().SetOpenMic(true);
        Me().SetOpenCamera(true);
        ((*toggles).*c.step)();
        EXPECT_EQ(log, c.expected);
        // The row's label decides which device must be closed: "mic refused" begins with "mic", so
        // the microphone has to be closed and the camera still open.
        const bool mic = std::string(c.what).rfind("mic", 0) == 0;
        EXPECT_EQ(Me().IsOpenMic(), !mic);
        EXPECT_EQ(Me().IsOpenCamera(), mic);
    }
}

} // namespace
