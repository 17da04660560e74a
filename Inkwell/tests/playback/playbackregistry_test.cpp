// The board's own playback elements behind the pages' factory: records of
// movies, music and media lists that reach a page land in CPlaybackMoive and
// CPlaybackMusic.

#include "playback/playbackmoive.h"
#include "playback/playbackmusic.h"
#include "playback/playbackregistry.h"
#include "sketchpad/sketchpadpage.h"
#include "sketchpad/sketchpadtable.h"

#include "tests/playback/playbackfixture.h"

#include <gtest/gtest.h>

using namespace playbacktest;

namespace {

const wid_t kSid{4, 1};

class PlaybackRegistryTest : public BoardContextTest {
protected:
    // The factory has to be registered before the table gets a record, because the pages make
    // their playback elements through it.
    void SetUp() override
    {
        BoardContextTest::SetUp();
        RegisterPlaybackElements();
        table = std::make_unique<CSketchpadTable>();
        ASSERT_EQ(table->SelectPage(kSid, 0, 0.0f, 0.0f, 0, L"", L""), WB_S_PAGE_CREATED);
    }
    void TearDown() override
    {
        // The table goes first, taking its pages and their elements with it while the factory and
        // the context still exist. The factory is global, so it is cleared to keep it out of other
        // tests.
        table.reset();
        SetPlaybackElementFactory(nullptr);
        BoardContextTest::TearDown();
    }
    // Takes the kind before the status, the other way round from MoiveRecord.
    static IntermediateObjectMoive Record(uint32_t owner, uint64_t seq, uint32_t kind, uint32_t status)
    {
        return MoiveRecord(owner, seq, status, kind);
    }
    // Gives the element only if the page holds exactly one of this type and it has the class asked
    // for. A missing page, an empty group, two elements or another class give null. The page keeps
    // ownership, so the pointer is good only while the element stays on it.
    template <class T>
    T* Only(uint32_t type)
    {
        auto page = table->GetPage(kSid, 0);
        const auto* group = page ? page->FindGroup(type) : nullptr;
        if (!group || group->size() != 1)
            return nullptr;
        return dynamic_cast<T*>(group->begin()->second.get());
    }
    std::unique_ptr<CSketchpadTable> table;
};

TEST_F(PlaybackRegistryTest, MovieRecordsMakeAndUpdateTheBoardsMovie)
{
    table->SetMediaAttr(kSid, Record(Board::kOther, 11, kMediaVideo, kPmsReady), 0, nullptr);
    CPlaybackMoive* movie = Only<CPlaybackMoive>(ELEM_MOIVE);
    ASSERT_NE(movie, nullptr) << "the factory made the board's movie";
    EXPECT_EQ(movie->GetOwnerUid(), Board::kOther);
    EXPECT_TRUE(movie->Regions().empty()) << "others see nothing until it plays";

    auto play = Record(Board::kOther, 11, kMediaVideo, kPmsPlaying);
    // Both ticks move 10 past the old begin tick, which makes this the later record.
    play.begin_tick = play.end_tick = play.begin_tick + 10;
    table->SetMediaAttr(kSid, play, 0, nullptr);
    // The same address means that the record updated the element and did not replace it.
    EXPECT_EQ(Only<CPlaybackMoive>(ELEM_MOIVE), movie) << "the same element takes the later record";
    EXPECT_TRUE(movie->Regions().count(MR_STATE)) << "playing: the others' bar shows";

    // A media list naming the movie gives it the list's id.
    IntermediateObjectMediaList list(IntermediateObjectID(Board::kOther, 30));
    list.owner = Board::kOther;
    IntermediateMediaItem item;
    item.url = "https://media.invalid/film.mp4";
    item.category = kMediaVideo;
    // The item's key is the movie's own id. That match is how the list finds the movie and hands
    // over its id, 30.
    list.list[IntermediateObjectID(Board::kOther, 11)] = item;
    table->SetMediaList(kSid, list, 0);
    IntermediateObjectID list_id;
    movie->GetMediaListId(list_id);
    EXPECT_TRUE(list_id == IntermediateObjectID(Board::kOther, 30));
}

TEST_F(PlaybackRegistryTest, PlayAndPauseTakeThePagesActivityFromOtherElements)
{
    // Two movies share the page. The records in the loop are for the second, so making the first
    // active tests the effect on another element.
    const IntermediateObjectID first(Board::kOther, 11);
    const IntermediateObjectID second(Board::kOther, 12);
    table->SetMediaAttr(kSid, Record(Board::kOther, 11, kMediaVideo, kPmsReady), 0, nullptr);
    table->SetMediaAttr(kSid, Record(Board::kOther, 12, kMediaVideo, kPmsReady), 0, nullptr);
    // Makes an element active and reads it back, so that a case does not start from an activation
    // that failed. It is called for each case because the one before may have cleared the
    // activity.
    auto activate = [&](const IntermediateObjectID& id) {
        ElemActiveDesc desc;
        desc.kind = ELEM_MOIVE;
        desc.key = id;
        desc.state = EST_MOIVE_MOVE;
        table->SetActiveElem(desc, 0);
        ElemActiveDesc now;
        return table->GetActiveElem(now, nullptr) && now.key == id;
    };
    struct Case {
        uint32_t status;
        bool own_element_active;
        bool stays_active;
    };
    int64_t tick = UtilClockMeter::ServerTimeMeter::GetCurrentClock();
    // Ready leaves the active element alone, while playing and paused take the activity from the
    // first movie. When the second is active itself, its own play record does not clear it.
    for (const Case c : {Case{kPmsReady, false, true}, Case{kPmsPlaying, false, false},
                         Case{kPmsPaused, false, false}, Case{kPmsPlaying, true, true}}) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << ", own element active " << c.own_element_active);
        ASSERT_TRUE(activate(c.own_element_active ? second : first));
        auto r = Record(Board::kOther, 12, kMediaVideo, c.status);
        // Each record is stamped 100 later than the one before, so none of them can be passed over
        // as old.
        tick += 100;
        r.begin_tick = r.end_tick = tick;
        table->SetMediaAttr(kSid, r, 0, nullptr);
        ElemActiveDesc now;
        EXPECT_EQ(table->GetActiveElem(now, nullptr) != 0, c.stays_active);
    }
}

// Live records carry their sender: only the owner, or a sender whose role
// allows it, changes a movie or takes it over.
TEST_F(PlaybackRegistryTest, LiveRecordsChangeAMovieOnlyFromItsOwnerUnlessTheRoleAllows)
{
    constexpr uint32_t kThird = 12;
    // The sender and the owner written in the record are kept apart, because a record can name the
    // owner and still come from someone else.
    struct Case {
        const char* name;
        uint32_t sender;
        bool role_allows;
        uint32_t record_owner;
        bool applied;
    };
    const Case cases[] = {
        {"the owner plays it", Board::kOther, false, Board::kOther, true},
        {"another member takes it over", kThird, false, kThird, false},
        {"another member names the owner", kThird, false, Board::kOther, false},
        {"the presenter takes it over", kThird, true, kThird, true},
    };
    uint64_t seq = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sequence per case gives an untouched movie, so a takeover in one case cannot
        // affect the next.
        ++seq;
        table->SetMediaAttr(kSid, Record(Board::kOther, seq, kMediaVideo, kPmsReady), 0, nullptr);
        auto page = table->GetPage(kSid, 0);
        ASSERT_NE(page, nullptr);
        // Looked up by id, since the movies of earlier cases are still on the page and Only would
        // give null.
        auto* movie = dynamic_cast<CPlaybackMoive*>(page->FindElem(IntermediateObjectID(Board::kOther, seq)).get());
        ASSERT_NE(movie, nullptr);
        auto r = Record(Board::kOther, seq, kMediaVideo, kPmsPlaying);
        r.owner = c.record_owner;
        r.begin_tick = r.end_tick = r.begin_tick + 10;
        // The sender is held outside the call, so it is set just for this record and cleared
        // straight after. Left in place, it would also apply to the record that makes the next
        // movie.
        SetRecordSender({c.sender, c.role_allows});
        table->SetMediaAttr(kSid, r, 0, nullptr);
        SetRecordSender({});
        EXPECT_EQ(movie->GetOwnerUid(), c.applied ? c.record_owner : Board::kOther);
        // When another member names the owner, the owner reads the same whether the record was
        // applied or not. Only the missing bar shows that it was refused.
        EXPECT_EQ(movie->Regions().count(MR_STATE) != 0, c.applied) << "playing shows the others' bar";
    }
}

TEST_F(PlaybackRegistryTest, MusicRecordsAndListsReachTheBoardsMusic)
{
    IntermediateObjectMediaList list(IntermediateObjectID(Board::kOther, 40));
    list.owner = Board::kOther;
    list.begin_tick = list.end_tick = UtilClockMeter::ServerTimeMeter::GetCurrentClock();
    for (uint64_t seq : {41u, 42u}) {
        IntermediateMediaItem item;
        item.url = "https://media.invalid/song" + std::to_string(seq) + ".mp3";
        item.title = "Song";
        item.category = kMediaAudio;
        item.duration = 120;
        list.list[IntermediateObjectID(Board::kOther, seq)] = item;
    }
    // No sender is set for this first list, and it is taken as it comes. The sender matters for
    // the later ones.
    table->SetMediaList(kSid, list, 0);
    CPlaybackMusic* music = Only<CPlaybackMusic>(ELEM_MUSIC);
    ASSERT_NE(music, nullptr) << "the factory made the board's music element";
    EXPECT_EQ(music->GetRelays().size(), 2u);
    for (const auto& relay : music->GetRelays())
        EXPECT_EQ(relay.second->GetOwnerId(), Board::kOther);
    // Zero here means that the local user does not own the list, though each relay knows its real
    // owner.
    EXPECT_EQ(music->GetListOwner(), 0u) << "the list is someone else's";
    EXPECT_EQ(Only<CPlaybackMoive>(ELEM_MOIVE), nullptr) << "an audio list makes no movie";

    // A live list from someone else than its owner changes nothing.
    IntermediateObjectMediaList forged = list;
    forged.owner = 12;
    // The copy lacks one song, so the relay count tells whether it was applied: two if refused,
    // one if taken. It keeps the time stamps of the first list, so both attempts differ in owner
    // and sender only.
    forged.list.erase(IntermediateObjectID(Board::kOther, 41));
    SetRecordSender({12, false});
    table->SetMediaList(kSid, forged, 0);
    SetRecordSender({});
    EXPECT_EQ(music->GetRelays().size(), 2u);
    // From the owner it does.
    forged.owner = Board::kOther;
    SetRecordSender({Board::kOther, false});
    table->SetMediaList(kSid, forged, 0);
    SetRecordSender({});
    EXPECT_EQ(music->GetRelays().size(), 1u);
}

TEST_F(PlaybackRegistryTest, OtherTypesMakeNothing)
{
    // Called directly, without a page, to see what the factory makes for a given type.
    const auto& factory = GetPlaybackElementFactory();
    ASSERT_TRUE(factory);
    // An unknown type gives null rather than a default element, so the caller has to be ready for
    // that.
    EXPECT_EQ(factory(ELEM_MOIVE + 2, kSid, IntermediateObjectID(1, 1), nullptr), nullptr);
    EXPECT_NE(dynamic_cast<IPlaybackElement*>(factory(ELEM_MOIVE, kSid, IntermediateObjectID(1, 2), nullptr).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<IPlaybackElement*>(factory(ELEM_MUSIC, kSid, IntermediateObjectID(1, 3), nullptr).get()),
              nullptr);
}

} // namespace
