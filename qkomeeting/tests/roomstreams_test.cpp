// The members' stream reports on their own: a recording host holding what
// the room remembers of the streams, the participants in the client's hub.
#include "roomstreams.h"

#include "qglobaldata.h"
#include "roompeople.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

// Writes each call from the stream code into the test's log as a short text, so one comparison
// covers both which calls came and their order. People() hands out the real RoomPeople, so what is
// remembered is checked on the object itself.
class RecordingHost : public RoomStreamsHost {
public:
    RecordingHost(RoomPeople& people, Log& log) : m_people(people), m_log(log) {}
    void ParticipantChanged(CVideoCtrl* ctrl, int kind) override
    {
        // The own control is told from the others by its address in the hub, not by its id.
        m_log.push_back((ctrl == QGlobalData::Instance()->GetMyVideoCtrl() ? "me " : "other ") + std::to_string(kind));
    }
    void ShowMinMicrophone(bool on) override { m_log.push_back(on ? "min mic on" : "min mic off"); }
    RoomPeople& People() override { return m_people; }
    void RefreshQos() override { m_log.push_back("qos"); }
    void RefreshNetInfo() override { m_log.push_back("net info"); }

private:
    RoomPeople& m_people;
    Log& m_log;
};

const std::string kMe = "streams-me";
const std::string kOther = "streams-other";

// One other member and the own control stand in the hub, and the stream object under test reaches
// them by id.
class RoomStreamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        // The own control belongs to the shared hub and survives the test, so it is overwritten
        // with a fresh value here and again in TearDown; otherwise identity and microphone marks
        // would leak into the next test.
        hub->CreateMyVideoCtrl();
        *hub->GetMyVideoCtrl() = CVideoCtrl();
        hub->GetMyVideoCtrl()->SetUserId(kMe);
        other = new CVideoCtrl;
        other->SetUserId(kOther);
        hub->InsertVideoCtrl(kOther, other);
        streams = std::make_unique<RoomStreams>(std::make_unique<RecordingHost>(people, log));
    }
    void TearDown() override
    {
        hub->DeleteVideoCtrlByUserID(kOther);
        *hub->GetMyVideoCtrl() = CVideoCtrl();
    }

    QGlobalData* hub = nullptr;
    CVideoCtrl* other = nullptr;
    // people and log are declared before streams, so they are destroyed after it; the host inside
    // streams holds references to both.
    RoomPeople people;
    Log log;
    std::unique_ptr<RoomStreams> streams;
};

TEST_F(RoomStreamsTest, OnlyAGuestsCameraIsTakenAndRemembered)
{
    struct Case {
        int identity;
        bool open;
        bool taken;
    };
    // Identity 1 has a tile; an audience member's picture is never taken.
    const std::vector<Case> cases{{1, true, true}, {1, false, false}, {0, true, false}, {2, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "identity " << c.identity << " open " << c.open);
        log.clear();
        other->SetIdentity(c.identity);
        // Starts from the opposite of the expected value, so the check below passes only if the
        // report really wrote the flag.
        other->m_bVideoSubscribed = !c.taken;
        streams->OnVideoAvailable(kOther, c.open);
        EXPECT_EQ(other->IsOpenCamera(), c.open) << "the mark follows the report either way";
        EXPECT_EQ(other->m_bVideoSubscribed, c.taken);
        EXPECT_EQ(people.Take(kOther).video, c.taken);
        // The calls are the same for every row: a camera that is not taken still changes the
        // participant's mark and refreshes the figures.
        EXPECT_EQ(log, (Log{"other 6", "qos"}));
    }
}

TEST_F(RoomStreamsTest, AnUnknownMembersStreamsAreRememberedForItsControl)
{
    // No control with this id is in the hub, so no participant change is logged, yet both reports
    // are kept for replay and each refreshes the figures.
    streams->OnVideoAvailable("streams-late", true);
    streams->OnAudioAvailable("streams-late", true);
    EXPECT_EQ(log, (Log{"qos", "qos"})) << "no control to follow yet";
    const RoomPeople::Replay replay = people.Take("streams-late");
    EXPECT_TRUE(replay.video);
    EXPECT_TRUE(replay.audio);
}

TEST_F(RoomStreamsTest, TheOwnMicrophoneFollowsTheEngineAndIsNoRemoteStream)
{
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    // Identity 1 would have another member's voice heard, so the unset subscription below comes
    // from the id being the own one and not from the identity.
    me->SetIdentity(1);
    streams->OnAudioAvailable(kMe, true);
    EXPECT_TRUE(me->IsOpenMic());
    // The small window's microphone is switched first, then the own control is reported with three
    // kinds in a fixed order, and the figures come last.
    EXPECT_EQ(log, (Log{"min mic on", "me 4", "me 6", "me 2", "qos"}));
    EXPECT_FALSE(me->m_bAudioSubscribed);
    EXPECT_FALSE(people.Take(kMe).audio) << "nothing replayed for the own id";

    log.clear();
    streams->OnAudioAvailable(kMe, false);
    EXPECT_FALSE(me->IsOpenMic());
    EXPECT_EQ(log, (Log{"min mic off", "me 4", "me 6", "me 2", "qos"}));
}

TEST_F(RoomStreamsTest, AnothersVoiceIsHeardOnlyFromAGuest)
{
    struct Case {
        int identity;
        bool available;
        bool heard;
    };
    // The last row parts the two results: with identity 0 the microphone mark opens, but nothing
    // is subscribed or remembered.
    const std::vector<Case> cases{{1, true, true}, {1, false, false}, {0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "identity " << c.identity << " available " << c.available);
        log.clear();
        other->SetIdentity(c.identity);
        streams->OnAudioAvailable(kOther, c.available);
        EXPECT_EQ(other->IsOpenMic(), c.available);
        EXPECT_EQ(other->m_bAudioSubscribed, c.heard);
        EXPECT_EQ(people.Take(kOther).audio, c.heard);
        EXPECT_EQ(log, (Log{"other 6", "other 2", "qos"}));
    }
}

TEST_F(RoomStreamsTest, AStreamRecordGivesTheCameraFirstThenTheVoice)
{
    other->SetIdentity(1);
    // The second argument stands for the voice and the third for the camera, as the next call
    // shows: with the third false only the voice's three entries remain.
    streams->OnStreamAvailable(kOther, true, true);
    EXPECT_EQ(log, (Log{"other 6", "qos", "other 6", "other 2", "qos"}));
    log.clear();
    streams->OnStreamAvailable(kOther, true, false);
    EXPECT_EQ(log, (Log{"other 6", "other 2", "qos"}));
    log.clear();
    streams->OnStreamAvailable(kOther, false, false);
    // A record with both flags false logs nothing at all, so it does not work as a report that the
    // streams have closed.
    EXPECT_TRUE(log.empty());
}

TEST_F(RoomStreamsTest, FiguresRefreshTheirWindowsAndAMissingRecordDoesNothing)
{
    streams->OnStatistics(nullptr);
    streams->OnNetStats(nullptr);
    EXPECT_TRUE(log.empty());
    RTCStatisticsRecord stats;
    streams->OnStatistics(&stats);
    RTCNetStatsRecord net;
    // An arbitrary value in one slot, there to show that the record's figures arrive in the hub's
    // m_stNetStats.
    net.values[2] = 7;
    streams->OnNetStats(&net);
    EXPECT_EQ(log, (Log{"qos", "net info"}));
    EXPECT_EQ(hub->m_stNetStats.values[2], 7);
}

} // namespace
