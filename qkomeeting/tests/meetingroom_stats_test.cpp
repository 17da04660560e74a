// Speaking levels, the voice-activated focus after silence, the statistics
// kept for the quality monitor and the network figures, in a real room
// with the messages posted through the listener and a clock of the test's.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include <komeetingdll/kortchelper.h>

#include <cstring>

namespace {

// The bound is inclusive: 9 still counts as silence and 10 as speech, so the table holds both
// neighbours of the threshold.
TEST(MeetingRoomRulesTest, SpeakingStartsAtVolumeTen)
{
    const struct {
        uint32_t volume;
        bool speaking;
    } cases[] = {{0, false}, {9, false}, {10, true}, {255, true}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSpeakingVolume(c.volume), c.speaking) << c.volume;
}

// Room time comes from the member now, so a test passes time by adding milliseconds to it and does
// not sleep. The clock lambda captures this and reads the current value at each call.
class RoomStatsTest : public RoomFocusTest {
protected:
    RoomStatsTest()
    {
        surroundings.clock = [this] { return now; };
    }
    void Volumes(const std::vector<std::pair<std::string, int>>& entries, const QString& speaker = {})
    {
        // The message carries just an address, so the record and its entries live on the heap and
        // are not touched here after Post.
        auto* record = new RTCAudioVolumeRecord;
        record->pEntries = new KoCloudRTCAudioVolumeInfo[entries.size()]();
        record->uCount = static_cast<uint32_t>(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            std::strncpy(record->pEntries[i].userId, entries[i].first.c_str(), 255);
            record->pEntries[i].volume = entries[i].second;
        }
        record->qstrText = speaker;
        Post(WM_USER_AUDIO_VOLUME, reinterpret_cast<uintptr_t>(record), 0);
    }
    qint64 now = 100000;
};

TEST_F(RoomStatsTest, TheSpeakersAreRebuiltAtMostOnceASecond)
{
    const std::string p2 = IdOf(Other(2)), p3 = IdOf(Other(3));
    // P2 at 10 speaks and P3 at 9 does not. The id "nobody" belongs to no one in the room, so its
    // volume of 80 adds no name.
    Volumes({{p2, 10}, {p3, 9}, {"nobody", 80}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).SpeakingText(), QStringLiteral("P2；"));
    now += 500;
    Volumes({{p2, 0}, {p3, 50}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).SpeakingText(), QStringLiteral("P2；")) << "within the second the set stays";
    // This is 1100 ms after the first report. The report at 500 ms rebuilt nothing and did not
    // restart the second either, or just 600 ms would have passed and P2 would still stand.
    now += 600;
    Volumes({{p2, 0}, {p3, 50}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).SpeakingText(), QStringLiteral("P3；"));
    now += 1001;
    // Both volumes are below 10, so the rebuild leaves an empty set and an empty text.
    Volumes({{p2, 3}, {p3, 2}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).SpeakingText(), QString());
    Post(WM_USER_AUDIO_VOLUME, 0, 0);
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).SpeakingText(), QString()) << "no record changes nothing";
}

// The entries keep P2 at volume 20 throughout while the speaker text stays empty, so loud entries
// alone do not hold the focus. The limit is strict: the state is still 0 after 3000 ms and becomes
// 2 after 3001 ms.
TEST_F(RoomStatsTest, SilenceClearsTheVoiceFocusOnceAfterThreeSeconds)
{
    const std::string p2 = IdOf(Other(2));
    Volumes({{p2, 20}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).VoiceState(), 0);
    now += 3000;
    Volumes({{p2, 20}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).VoiceState(), 0) << "exactly 3000 ms is not yet silence";
    now += 1;
    Volumes({{p2, 20}});
    EXPECT_EQ(MeetingRoomDialogTestAccess::Speakers(*room).VoiceState(), 2);
}

// A report carries every stream of the meeting: the local camera and share,
// each remote camera and the watched share; each lands in its own slot.
TEST_F(RoomStatsTest, EveryEntryOfTheStatisticsIsKeptByStream)
{
    auto* record = new RTCStatisticsRecord;
    record->vecLocal.resize(3);
    record->vecLocal[0].streamType = 0;
    record->vecLocal[0].width = 1280;
    record->vecLocal[1].streamType = 1;
    record->vecLocal[1].width = 1920;
    record->vecLocal[2].streamType = 7; // no slot of its own
    record->vecLocal[2].width = 1;
    const struct {
        const char* userId;
        int streamType;
        int width;
    } remotes[] = {{"remote-a", 0, 640}, {"remote-b", 0, 320}, {"remote-c", 1, 1600}, {"remote-d", 5, 2}};
    // The type 5 of "remote-d" is neither camera (0) nor share (1), so that entry must not reach
    // the map, which ends with two cameras.
    for (const auto& r : remotes) {
        KoCloudRTCRemoteStatistics entry{};
        std::strcpy(entry.userId, r.userId);
        entry.streamType = r.streamType;
        entry.width = r.width;
        record->vecRemote.push_back(entry);
    }
    // The raw pointers are taken after the last push_back, because a growing vector may move its
    // buffer and leave an earlier pointer dangling.
    record->pLocal = record->vecLocal.data();
    record->uLocalCount = uint32_t(record->vecLocal.size());
    record->pRemote = record->vecRemote.data();
    record->uRemoteCount = uint32_t(record->vecRemote.size());
    // The hub outlives a single report, so its slots are emptied first and the figures found below
    // can come from this record alone.
    hub->m_mapRemoteStats.clear();
    hub->m_stLocalStats[0] = {};
    hub->m_stLocalStats[1] = {};
    hub->m_stRemoteShareStats = {};
    Post(WM_RTC_STATISTICS, reinterpret_cast<uintptr_t>(record), 0);
    EXPECT_EQ(hub->m_stLocalStats[0].width, 1280) << "the local camera";
    EXPECT_EQ(hub->m_stLocalStats[1].width, 1920) << "the local share";
    ASSERT_EQ(hub->m_mapRemoteStats.size(), 2u) << "every remote camera, nothing else";
    EXPECT_EQ(hub->m_mapRemoteStats["remote-a"].width, 640);
    EXPECT_EQ(hub->m_mapRemoteStats["remote-b"].width, 320);
    EXPECT_EQ(hub->m_stRemoteShareStats.width, 1600) << "the watched share";
}

TEST_F(RoomStatsTest, NetworkFiguresAreKeptAndGoToTheSignalling)
{
    auto* record = new RTCNetStatsRecord;
    // The values run 10, 20, up to 60, so index 5 must hold 60 and index 0 must hold 10.
    for (int i = 0; i < 6; ++i)
        record->values[i] = 10 * (i + 1);
    Post(WM_RTC_NET_STATS, reinterpret_cast<uintptr_t>(record), 0);
    EXPECT_EQ(hub->m_stNetStats.values[5], 60);
    ASSERT_FALSE(adapter.netStats.empty());
    EXPECT_EQ(adapter.netStats.back().values[0], 10);
}

} // namespace
