// Who speaks, on its own: a recording host in place of the room, the
// participants in the client's hub and a clock of the test's.
#include "roomspeakers.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/kortchelper.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for the room: usable is the answer a test sets in advance, while focused and seen
// collect the calls in order so that their number can be checked too.
class RecordingSpeakersHost : public RoomSpeakersHost {
public:
    bool IsVoiceActivateUsable() const override { return usable; }
    void VoiceActivateUser(const QString& userId) override { focused.push_back(userId.toStdString()); }
    void ReportSeenAt(qint64 nowMs) override { seen.push_back(nowMs); }
    bool usable = true;
    std::vector<std::string> focused;
    std::vector<qint64> seen;
};

// Two known participants, Ann and Bob, live in the hub for the length of each test. Time moves
// only when a test changes now, so the one-second and three-second limits can be hit to the
// millisecond.
class RoomSpeakersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hub = QGlobalData::Instance();
        const char* names[] = {"Ann", "Bob"};
        for (int i = 0; i < 2; ++i) {
            auto* ctrl = new CVideoCtrl;
            ctrl->SetUserId(ids[i]);
            ctrl->SetName(QString::fromLatin1(names[i]));
            hub->InsertVideoCtrl(ids[i], ctrl);
        }
        auto owned = std::make_unique<RecordingSpeakersHost>();
        // The raw pointer is taken before the host is moved into RoomSpeakers, which then owns it;
        // it is good only until speakers is reset.
        host = owned.get();
        // The clock captures this and reads now at every call, so a later change to now is seen
        // without rebuilding the object.
        speakers = std::make_unique<RoomSpeakers>(std::move(owned), [this] { return now; });
    }
    void TearDown() override
    {
        speakers.reset();
        // The hub is a shared instance that outlives the fixture, so participants left in it would
        // be found by the next test.
        for (const std::string& id : ids)
            hub->DeleteVideoCtrlByUserID(id);
    }
    void Volumes(const std::vector<std::pair<std::string, int>>& entries, const QString& loudest = {})
    {
        RTCAudioVolumeRecord record;
        // The trailing parentheses zero the entries, so an id copied with a limit of 255
        // characters is followed by zeros.
        record.pEntries = new KoCloudRTCAudioVolumeInfo[entries.size()]();
        record.uCount = static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::strncpy(record.pEntries[i].userId, entries[i].first.c_str(), 255);
            record.pEntries[i].volume = entries[i].second;
        }
        record.qstrText = loudest;
        speakers->OnVolumes(&record);
    }

    QGlobalData* hub = nullptr;
    const std::string ids[2] = {"speakers-ann", "speakers-bob"};
    RecordingSpeakersHost* host = nullptr;
    std::unique_ptr<RoomSpeakers> speakers;
    qint64 now = 50000;
};

TEST_F(RoomSpeakersTest, TheNamesAreRebuiltAtMostOnceASecondFromKnownParticipants)
{
    // Steps add up from 50000, so the reports come at 50000, 50500, 51001, 52002 and 53003. The
    // volumes also mark the threshold: 10 puts Ann in the text, 9 leaves Bob out in the first row
    // and Ann out in the last.
    const struct {
        qint64 step;
        int ann, bob;
        const char* text;
    } cases[] = {
        {0, 10, 9, "Ann；"},
        {500, 0, 40, "Ann；"},  // within the second the set stays
        {501, 0, 40, "Bob；"},  // 1001 ms after the last build
        {1001, 30, 30, "Ann；Bob；"},
        {1001, 9, 0, ""},
    };
    for (const auto& c : cases) {
        now += c.step;
        // The third entry is the loudest of all but has no control in the hub, so it must never
        // add a name.
        Volumes({{ids[0], c.ann}, {ids[1], c.bob}, {"speakers-nobody", 90}});
        EXPECT_EQ(speakers->SpeakingText(), QString::fromUtf8(c.text)) << c.step << " " << c.ann << " " << c.bob;
    }
    speakers->OnVolumes(nullptr);
    EXPECT_EQ(speakers->SpeakingText(), QString()) << "no record changes nothing";
}

TEST_F(RoomSpeakersTest, TheLoudestTakesTheFocusOnlyWhereTheLayoutLetsTheVoiceMoveIt)
{
    // A named loudest speaker moves the focus only while usable is true, and an empty name moves
    // nothing even then.
    const struct {
        bool usable;
        const char* loudest;
        bool focused;
    } cases[] = {{true, "speakers-bob", true}, {false, "speakers-bob", false}, {true, "", false}};
    for (const auto& c : cases) {
        host->focused.clear();
        host->usable = c.usable;
        Volumes({{ids[1], 50}}, QString::fromUtf8(c.loudest));
        EXPECT_EQ(host->focused, c.focused ? std::vector<std::string>{c.loudest} : std::vector<std::string>{})
            << c.usable << " " << c.loudest;
        if (c.focused) {
            EXPECT_EQ(speakers->VoiceState(), 1);
        }
    }
}

TEST_F(RoomSpeakersTest, SilenceClearsTheVoiceFocusOnceAfterThreeSeconds)
{
    host->usable = false;
    Volumes({{ids[0], 20}});
    EXPECT_EQ(speakers->VoiceState(), 0);
    // Counted from the first report at 50000, this one comes at 53000 and leaves the state at 0;
    // one millisecond more turns it to 2. No loudest name is given, so the wait runs on although
    // Ann's volume is 20.
    now += RoomSpeakers::kSilenceMs;
    Volumes({{ids[0], 20}});
    EXPECT_EQ(speakers->VoiceState(), 0) << "exactly three seconds is not yet silence";
    now += 1;
    Volumes({{ids[0], 20}});
    EXPECT_EQ(speakers->VoiceState(), 2);
    EXPECT_EQ(host->seen, (std::vector<qint64>{50000, 53000, 53001})) << "every report is told with its time";
}

TEST_F(RoomSpeakersTest, AReportWithoutItsEntriesNamesNobody)
{
    RTCAudioVolumeRecord record;
    record.uCount = 3; // a count with no entries behind it
    speakers->OnVolumes(&record);
    EXPECT_EQ(speakers->SpeakingText(), QString());
    // The time is passed to the host even when the entries cannot be read.
    EXPECT_EQ(host->seen.size(), 1u);
}

} // namespace
