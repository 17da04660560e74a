// What the room remembers of the members' streams, on its own.
#include "roompeople.h"

#include <gtest/gtest.h>

namespace {

// The second round asks the same questions again: Take leaves the camera and microphone marks in
// place, so "a" still answers true for both. No early report was noted, so stream stays false
// throughout.
TEST(RoomPeopleMemoryTest, OnlyStreamsTakenAreReplayedAndAStreamReportOnce)
{
    RoomPeople people;
    people.NoteVideo("a", true);
    people.NoteAudio("a", true);
    people.NoteVideo("b", true);
    people.NoteVideo("b", false); // the camera closed again
    people.NoteAudio("c", false);
    const struct {
        const char* who;
        bool video, audio;
    } cases[] = {{"a", true, true}, {"b", false, false}, {"c", false, false}, {"nobody", false, false}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            const RoomPeople::Replay r = people.Take(c.who);
            EXPECT_EQ(r.video, c.video) << c.who << " round " << round;
            EXPECT_EQ(r.audio, c.audio) << c.who << " round " << round;
            EXPECT_FALSE(r.stream) << c.who;
        }
    }
}

TEST(RoomPeopleMemoryTest, AnEarlyStreamReportIsReplayedByItsKindOnce)
{
    // Kind 1 comes back as video, 2 as audio and 3 as both. 0 and 4 lie just outside that range
    // and are not kept at all.
    const struct {
        int kind;
        bool kept, audio, video;
    } cases[] = {{1, true, false, true}, {2, true, true, false}, {3, true, true, true}, {0, false, false, false},
                 {4, false, false, false}};
    for (const auto& c : cases) {
        // A new memory for each kind, so that no report of an earlier case can answer for this
        // one.
        RoomPeople people;
        people.NoteEarlyStream("a", c.kind);
        const RoomPeople::Replay r = people.Take("a");
        EXPECT_EQ(r.stream, c.kept) << c.kind;
        EXPECT_EQ(r.streamAudio, c.audio) << c.kind;
        EXPECT_EQ(r.streamVideo, c.video) << c.kind;
        EXPECT_FALSE(people.Take("a").stream) << "consumed by the first replay, kind " << c.kind;
    }
}

TEST(RoomPeopleMemoryTest, ALeaverAndAClosedRoomReplayNothing)
{
    RoomPeople people;
    for (const char* who : {"a", "b"}) {
        people.NoteVideo(who, true);
        people.NoteAudio(who, true);
    }
    people.NoteEarlyStream("b", 3);
    people.Forget("a");
    EXPECT_FALSE(people.Take("a").video);
    EXPECT_FALSE(people.Take("a").audio);
    EXPECT_TRUE(people.Take("b").video) << "only the leaver is forgotten";
    // The Take above used up b's first early report, so another is noted to give Clear one to
    // drop.
    people.NoteEarlyStream("b", 3);
    people.Clear();
    const RoomPeople::Replay r = people.Take("b");
    EXPECT_FALSE(r.video || r.audio || r.stream);
}

TEST(RoomPeopleMemoryTest, TheLastPollingPeriodToEndIsTheOneThatTells)
{
    RoomPeople people;
    // The periods are counted, as they may overlap: two starts give 2, the first end leaves 1 and
    // answers false, the second leaves 0 and answers true.
    people.PollingStarted();
    people.PollingStarted();
    EXPECT_EQ(people.PollingPeriods(), 2);
    EXPECT_FALSE(people.PollingEnded());
    EXPECT_TRUE(people.PollingEnded());
    EXPECT_EQ(people.PollingPeriods(), 0);
    // The count is already 0 here; the end still answers true, so a caller cannot take true as
    // proof of a matching start.
    EXPECT_TRUE(people.PollingEnded()) << "an end without a start still tells";
}

} // namespace
