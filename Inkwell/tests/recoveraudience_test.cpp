// An audience board takes a recover over the room's IM group only from who
// may undo what took the element away: a member's undo of the presenter's
// removal of the member's own stroke is dropped, its undo of its own removal
// is applied. Through the real IM socket of the local cloud.
#include "channels/timchannel.h"
#include "model/datacache.h"
#include "model/urlcache.h"
#include "roles/audiencehandler.h"
#include "channelfixture.h"
#include "recordinghandler.h"
#include "roleboardfixture.h"
#include "rolepartneraccess.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using channeltest::Pump;
using channeltest::Stroke;

constexpr uint32_t kPresenter = 100002;
constexpr uint32_t kMember = 100003;
const wid_t kPage{42, 1};

class RecoverAudienceTest : public channeltest::BoardCloudTest {
protected:
    // The base fixture comes first, then the handler is registered before the audience is built.
    // The test reads its results from the same cache object that the audience gets, so what Shows
    // finds is what the audience applied.
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        ConnectBoard("100001");
        CMeetingHub::SetMeetingHandler(&handler);
        urls = std::make_shared<CCacheUrlAccess>();
        cache = std::make_shared<CCacheDataAccess>(urls);
        audience = std::make_shared<CAudienceHandler>(nullptr, L"room-1", 0, 0, cache, urls);
        // Names 100002 as presenter, the role under which its removal of the member's stroke
        // counts.
        audience->SetPresenter(kPresenter);
        board = std::make_shared<RecordingBoard>();
        // Puts a recording board in place of the audience's own through the test access class.
        RolePartnerTestAccess::SetRoleBoard(*audience, board);
        writer = std::make_unique<CWebSocketChannel>(nullptr);
    }
    // Takes down in reverse: the writer and the audience go while the handler is still registered
    // and the cloud still runs. The handler is a member of this fixture, so the hub must let go of
    // its address before the fixture is destroyed.
    void TearDown() override
    {
        writer.reset();
        audience.reset();
        CMeetingHub::SetMeetingHandler(nullptr);
        BoardCloudTest::TearDown();
    }
    // Asks the page's cached snapshot, not the drawing, whether the element is there. It rereads
    // the cache on each call, so it can serve as a Pump condition.
    bool Shows(const IntermediateObjectID& id)
    {
        IntermediateObjectList objects;
        cache->GetOverlyingSnap(kPage, objects);
        for (const auto& o : objects)
            if (o->ioi == id)
                return true;
        return false;
    }
    static std::string Message(const std::shared_ptr<IntermediateActionBase>& action)
    {
        std::string text;
        // EXPECT and not ASSERT, because gtest's fatal assertions cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(CTIMChannel::VectorMessageJson(kPage, {action}, text));
        return text;
    }
    static std::shared_ptr<IntermediateActionBase> Remove(uint32_t by, uint64_t seq, const IntermediateObjectID& id)
    {
        auto r = std::make_shared<IntermediateActionRemove>(IntermediateObjectID(by, seq), id);
        // Ticks grow with the sequence number, so a later act is also later in time: removal 10
        // gets 2010 and recover 12 gets 2012.
        r->begin_tick = r->end_tick = 2000 + static_cast<int64_t>(seq);
        return r;
    }
    static std::shared_ptr<IntermediateActionBase> Recover(uint32_t by, uint64_t seq, const IntermediateObjectID& id)
    {
        auto r = std::make_shared<IntermediateActionRecover>(IntermediateObjectID(by, seq), id, IT_LINE);
        r->begin_tick = r->end_tick = 2000 + static_cast<int64_t>(seq);
        return r;
    }

    RecordingMeetingHandler handler;
    std::shared_ptr<CCacheUrlAccess> urls;
    std::shared_ptr<CCacheDataAccess> cache;
    std::shared_ptr<CAudienceHandler> audience;
    std::shared_ptr<RecordingBoard> board;
    std::unique_ptr<CWebSocketChannel> writer;
};

TEST_F(RecoverAudienceTest, AMembersUndoOfThePresentersRemovalIsDropped)
{
    LogInIm("100001");
    // The room's page, then the audience on it.
    ASSERT_NE(writer->UploadSwitchPage(kPage, 0, 3, L"", 0, 0, 0, 100), 0);
    // The page switch has to reach the cloud before the audience starts, since the audience is
    // expected to find the room on kPage.
    ASSERT_TRUE(Pump([&] { return m_script->requests("board:room.board.operation").size() >= 1; }));
    audience->Start(nullptr, RECT{0, 0, 800, 600}, SQT_NORMAL);
    ASSERT_TRUE(Pump([&] { return audience->State() == AWT_NORMAL && audience->GetCurrentSid() == kPage; }));
    // Each peer logs in under its own id, so the sender of a message comes from its connection and
    // not from the record's text.
    channeltest::ImPeer presenter(m_server.port(), std::to_string(kPresenter), ImSignature(std::to_string(kPresenter)),
                                  "room-1");
    channeltest::ImPeer member(m_server.port(), std::to_string(kMember), ImSignature(std::to_string(kMember)),
                               "room-1");
    ASSERT_TRUE(presenter.ok() && member.ok());
    const IntermediateObjectID first(kMember, 1), second(kMember, 2);
    member.sendBoardText(Message(Stroke(kMember, 1, 4)));
    member.sendBoardText(Message(Stroke(kMember, 2, 4)));
    // Both strokes must be seen first; otherwise the later check that they are gone would pass
    // before they had ever arrived.
    ASSERT_TRUE(Pump([&] { return Shows(first) && Shows(second); }));
    presenter.sendBoardText(Message(Remove(kPresenter, 10, first)));
    member.sendBoardText(Message(Remove(kMember, 11, second)));
    ASSERT_TRUE(Pump([&] { return !Shows(first) && !Shows(second); }));
    // The member undoes both removals; its own undo comes last, so once it
    // shows, the first was taken or dropped.
    member.sendBoardText(Message(Recover(kMember, 12, first)));
    // Sent second on the same connection, this recover marks the point at which the refused one
    // has been handled, so no fixed wait is needed.
    member.sendBoardText(Message(Recover(kMember, 13, second)));
    ASSERT_TRUE(Pump([&] { return Shows(second); })) << "the member's undo of its own removal";
    EXPECT_FALSE(Shows(first)) << "the member undid the presenter's removal";
    // The counterpart to the refusal: the same stroke does come back for the one who removed it,
    // which shows that it was still recoverable and that the sender made the difference.
    presenter.sendBoardText(Message(Recover(kPresenter, 14, first)));
    EXPECT_TRUE(Pump([&] { return Shows(first); })) << "the presenter's undo of its own removal";
}

} // namespace
