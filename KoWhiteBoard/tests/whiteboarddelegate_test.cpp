// The room's board state: notifications and the board list parser as unit
// cases, and the room requests through the websocket session, the local
// cloud's room commands and a second participant on its own board socket.

#include "cloudfixture.h"
#include "conferencefill.h"
#include "globals.h"
#include "logindelegate.h"
#include "startup.h"
#include "whiteboarddelegate.h"

#include <Common/path.h>
#include <Common/xdata/xdatavalue.h>
#include <Service/conference.h>
#include <wire/cloudhttp.h>
#include <wire/jsonread.h>

#include <gtest/gtest.h>

#include <mutex>

using namespace kowbtest;
using Util::XData::Value;

namespace {

// Builds a notification tree from name and value pairs. Texts stay texts, even when they hold JSON
// as board_list does; flags are tested before numbers, because a JSON flag would also convert to 0
// or 1; whatever is left goes in as a 64-bit integer.
Value Tree(std::initializer_list<std::pair<const wchar_t*, Json::Value>> members)
{
    Value v = Util::XData::ValueBase::CreateObject(0);
    for (const auto& [k, j] : members) {
        if (j.isString())
            v.SetCString(k, CString(platform::Utf8ToWide(j.asString()).c_str()));
        else if (j.isBool())
            v.SetBOOL(k, j.asBool());
        else
            v.SetINT64(k, j.asInt64());
    }
    return v;
}

// The real delegate with its two hooks overridden to record. Every finished request leaves an
// entry in sent, besides the call to the request's own callback, so tests can check both ways of
// reporting.
class Delegate : public CWhiteBoardDelegate {
public:
    using CWhiteBoardDelegate::CWhiteBoardDelegate;
    struct Sent {
        int code;
        std::wstring cmd;
        // Whether an answer tree came with the result. Only that is kept, not the pointer, so
        // nothing here depends on how long the tree lives.
        bool reply;
    };
    std::vector<Sent> sent;
    int listsAdded = 0;
    void OnMsgSend(int code, const CString& cmd, IXData*, IXData* reply) override
    {
        sent.push_back({code, cmd.GetString(), reply != nullptr});
    }
    void OnWhiteListAdded() override { ++listsAdded; }
};

} // namespace

// A text that is no array, or an empty one, leaves a single board 0 without pages; a usable list
// gives its first board ten pages. Numbers are read leniently: " -7x" is -7, true is 1, the text
// "3" is 3 and 2.9 is 2. An entry that is no object is skipped, and a repeated id is kept twice.
TEST(BoardList, AddWhiteListTable)
{
    const struct {
        const char* json;
        std::vector<int64_t> ids;
        int curPage; // of the current board 5, -1: unchanged
    } cases[] = {
        {"[]", {0}, -1},
        {"not json", {0}, -1},
        {"{\"wb_id\": 5}", {0}, -1},
        {"[{\"wb_id\": 5, \"cur_page_no\": \"3\"}]", {5}, 3},
        {"[{\"wb_id\": 5, \"cur_page_no\": 3}]", {5}, 3},
        {"[{\"wb_id\": 5, \"cur_page_no\": 2.9}]", {5}, 2},
        {"[{\"wb_id\": \" -7x\"}, {\"wb_id\": 9}, {\"wb_id\": 9}]", {-7, 9, 9}, -1},
        {"[1, {\"wb_id\": true}]", {1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Delegate d(L"room-1", nullptr);
        // Board 5 is made current before a list exists, so the rows that give it a cur_page_no
        // have to move the page, while the others leave it at 1.
        d.SetCurWhiteBoardId(5);
        d.SwitchToWhiteBoardPage(5, 1); // no board yet: nothing changes
        d.AddWhiteList(CString(platform::Utf8ToWide(c.json).c_str()));
        std::vector<int64_t> ids;
        for (const auto& b : d.Boards())
            ids.push_back(b->id);
        EXPECT_EQ(ids, c.ids);
        // The fallback board is recognised by its id 0 and has no pages, in contrast to a listed
        // board.
        if (c.ids == std::vector<int64_t>{0}) {
            EXPECT_EQ(d.Boards()[0]->pageCount, 0);
            EXPECT_TRUE(d.Boards()[0]->pages.empty());
        } else {
            EXPECT_EQ(d.Boards()[0]->pageCount, 10);
            EXPECT_EQ(d.Boards()[0]->convertFlag, 3u);
            EXPECT_EQ(d.Boards()[0]->pages.size(), 10u);
        }
        if (c.curPage >= 0)
            EXPECT_EQ(d.GetCurPage(), c.curPage);
        else
            EXPECT_EQ(d.GetCurPage(), 1);
    }
    // A list nested past any board list's depth reads as no list, not a throw.
    Delegate deep(L"room-1", nullptr);
    deep.AddWhiteList(CString(platform::Utf8ToWide(std::string(5000, '[') + std::string(5000, ']')).c_str()));
    ASSERT_EQ(deep.Boards().size(), 1u);
    EXPECT_EQ(deep.Boards()[0]->id, 0);
}

TEST(BoardNotices, HoldersRoomFilterAndStops)
{
    // A process-wide flag, put back to false at the end of the test so that later tests do not
    // inherit it.
    Util::Path::SetIsKoIMChannel(true);
    Delegate d(L"room-1", nullptr);
    // Another room's news, or the same code in other letters, is ignored.
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.started"}, {L"RoomCode", "ROOM-1"}, {L"UserID", "u9"}, {L"WBID", 3}}));
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.started"}, {L"RoomCode", "room-2"}, {L"UserID", "u9"}, {L"WBID", 3}}));
    EXPECT_FALSE(d.IsBoardStarted());
    // The start notice names the holder under "UserID" and the lock notice below under "UserId".
    // Each carries the other spelling with a wrong value, so reading the wrong member fails the
    // test. The page becomes 2 because board 3, the one started, has that cur_page_no in the list.
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.started"},
                      {L"RoomCode", "room-1"},
                      {L"UserID", "starter"},
                      {L"UserId", "wrong-key"},
                      {L"WBID", 3},
                      {L"board_list", "[{\"wb_id\":3,\"cur_page_no\":2},{\"wb_id\":4}]"}}));
    EXPECT_TRUE(d.IsBoardStarted());
    EXPECT_EQ(std::wstring(d.GetBoardHolderId().GetString()), L"starter");
    EXPECT_EQ(d.GetCurWhiteBoardId(), 3);
    EXPECT_EQ(d.GetCurPage(), 2);
    EXPECT_EQ(d.Boards().size(), 2u);
    EXPECT_EQ(d.listsAdded, 1);

    d.OnMsgCome(Tree({{L"CMDNO", "room.board.lock"}, {L"RoomCode", "room-1"}, {L"UserID", "wrong"}, {L"UserId", "locker"}}));
    EXPECT_TRUE(d.IsLocked());
    EXPECT_EQ(std::wstring(d.GetBoardHolderId().GetString()), L"locker");
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.preview.change"}, {L"RoomCode", "room-1"}, {L"OpenPreview", true}}));
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.edit.change"}, {L"RoomCode", "room-1"}, {L"OpenEdit", true}}));
    EXPECT_TRUE(d.getOpenPreview());
    EXPECT_TRUE(d.getOpenEdit());
    // An unlock takes away only the lock: the holder's board goes on, with both of its boards
    // still listed.
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.unlock"}, {L"RoomCode", "room-1"}}));
    EXPECT_FALSE(d.IsLocked());
    EXPECT_TRUE(d.IsBoardStarted()); // boards remain

    // Stopping one of two boards removes only it; the last one clears all.
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.stoped"}, {L"RoomCode", "room-1"}, {L"WBID", 4}}));
    EXPECT_EQ(d.Boards().size(), 1u);
    EXPECT_TRUE(d.IsBoardStarted());
    // Board 77 is not in the list, so its stop has to leave board 3 alone.
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.stoped"}, {L"RoomCode", "room-1"}, {L"WBID", 77}}));
    EXPECT_EQ(d.Boards().size(), 1u);
    // Set just before the last board goes, so the clearing that follows has a right it must spare.
    d.setCanExit(true);
    d.OnMsgCome(Tree({{L"CMDNO", "room.board.stoped"}, {L"RoomCode", "room-1"}, {L"WBID", 3}}));
    EXPECT_TRUE(d.Boards().empty());
    EXPECT_FALSE(d.IsBoardStarted());
    EXPECT_FALSE(d.getOpenEdit());
    EXPECT_FALSE(d.getOpenPreview());
    EXPECT_EQ(d.GetCurWhiteBoardId(), 0);
    EXPECT_EQ(d.GetCurPage(), 0);
    EXPECT_TRUE(d.GetBoardHolderId().IsEmpty());
    EXPECT_TRUE(d.getCanExit()); // rights of the participant stay
    Util::Path::SetIsKoIMChannel(false);
}

// The session's room in the conference model: valid from the join answer,
// this user and every sender the board service stamps are online members,
// the holder is the host; only the session that entered last leaves it.
TEST(ConferenceFill, TheSessionsRoomAndItsMembersFillTheModel)
{
    Util::Path::SetCurrentUID(L"100031");
    Util::Path::SetCurrentUIDInt(100031);
    // The start parameters are shared by the process; the old service id is kept here and restored
    // in the last line.
    const std::string service = Globals::GetStartParam().strServiceId;
    Globals::GetStartParam().strServiceId = "svc-1";
    // Leaves whatever room an earlier test may have entered, so that the room found valid below
    // can only come from this test's delegates.
    AuxConference::QuitRoom();
    ASSERT_FALSE(AuxConference::IsValidRoom());
    const uint64_t self = 100031, peer = 100032, other = 100033;
    Value join = Tree({{L"user_id", "100031"}, {L"group_id", "room-5"}, {L"business_tag", "board"}});
    {
        // Making the delegate with the join answer is what enters the room; no request is sent.
        // Holding it by pointer lets the test choose when each session ends.
        auto first = std::make_unique<Delegate>(L"room-5", join);
        EXPECT_TRUE(AuxConference::IsValidRoom());
        EXPECT_TRUE(AuxConference::MemberRole::IsOnline(self));
        EXPECT_FALSE(AuxConference::MemberSummary::ExistMember(peer));
        // A notice stamped by another member of the room; another room's is not ours.
        first->OnMsgCome(Tree({{L"CMDNO", "room.board.edit.change"}, {L"RoomCode", "room-5"},
                               {L"SenderID", "100032"}, {L"OpenEdit", true}}));
        first->OnMsgCome(Tree({{L"CMDNO", "room.board.edit.change"}, {L"RoomCode", "room-6"},
                               {L"SenderID", "100033"}, {L"OpenEdit", true}}));
        // The sender's stamp alone made 100032 a member, whatever the notice was about. 100033
        // came with the code of room-6, so it must not appear in this room.
        EXPECT_TRUE(AuxConference::MemberRole::IsOnline(peer));
        EXPECT_FALSE(AuxConference::MemberSummary::ExistMember(other));
        // Naming the peer as presenter must not make this user one as well.
        kowb::conference::SetPresenter(peer);
        EXPECT_TRUE(AuxConference::MemberRole::IsPresenter(peer));
        EXPECT_FALSE(AuxConference::MemberRole::IsPresenter(self));
        // The name is set by the textual user id and read back by the numeric one, so both have to
        // lead to the same member.
        kowb::conference::SetMemberName(L"100032", L"王五");
        EXPECT_EQ(std::wstring(AuxConference::MemberAttr::GetName(peer).GetString()), L"王五");
        // A restored session's delegate comes before the old one goes.
        auto second = std::make_unique<Delegate>(L"room-5", join);
        // The older session ends while the newer one is in the room. If its end quit the room
        // regardless of who entered last, the running session would lose its members here.
        first.reset();
        EXPECT_TRUE(AuxConference::IsValidRoom());
        // The session that entered last is gone now, so the room becomes invalid and its members
        // go with it.
        second.reset();
    }
    EXPECT_FALSE(AuxConference::IsValidRoom());
    EXPECT_FALSE(AuxConference::MemberSummary::ExistMember(peer));
    Util::Path::SetCurrentUIDInt(0);
    Util::Path::SetCurrentUID(L"");
    Globals::GetStartParam().strServiceId = service;
}

TEST(BoardNotices, ResourceAppendFillsPagesFromItsStart)
{
    Delegate d(L"room-1", nullptr);
    auto board = d.GetOrAddWhiteBoard(8);
    // Set lower than the last page to come: three pages from page 4 on end at 4 + 3 - 1 = 6, so
    // the count has to grow from 5 to 6.
    board->pageCount = 5;
    Value n = Tree({{L"CMDNO", "room.board.resource.append"}, {L"RoomCode", "room-1"}, {L"WBID", 8},
                    {L"StartPage", 4}, {L"IsFinish", 1}});
    Value elements = Util::XData::ValueBase::CreateArray(0);
    for (int i = 0; i < 3; ++i) {
        // The file ids 100, 101 and 102 differ by position, which lets the checks tell which
        // element landed on which page: 102 belongs on page 6.
        Value e = Tree({{L"FileID", 100 + i}, {L"FileURL", "http://127.0.0.1/p" + std::to_string(i)},
                        {L"FileWidth", 800}, {L"FileHeight", 600}});
        elements.AppendObject(e);
    }
    // An element that is no object has to be passed over and take no page of its own; three pages
    // stay three.
    elements.AppendCString(L"not an object");
    n.SetArray(L"Element", elements);
    d.OnMsgCome(n);
    EXPECT_EQ(board->pageCount, 6);
    EXPECT_EQ(board->convertFlag, 3u);
    ASSERT_EQ(board->pages.size(), 3u);
    // The pages are kept by page number and the first one is 4, so nothing was made up for pages 1
    // to 3.
    EXPECT_EQ(board->pages.begin()->first, 4);
    EXPECT_EQ(board->GetPage(6)->fileId, 102);
    EXPECT_EQ(std::wstring(board->GetPage(5)->fileUrl.GetString()), L"http://127.0.0.1/p1");
    EXPECT_EQ(board->GetPage(4)->width, 800u);
    // An unknown board is ignored.
    n.SetINT64(L"WBID", 9);
    d.OnMsgCome(n);
    EXPECT_EQ(d.Boards().size(), 1u);

    // Page switches follow known boards only.
    d.SwitchToWhiteBoardPage(8, 4);
    EXPECT_EQ(d.GetCurPage(), 4);
    EXPECT_EQ(board->curPage, 4);
    d.SwitchToWhiteBoardPage(99, 2);
    EXPECT_EQ(d.GetCurPage(), 4);
    // The pair names the board and then the page. It moves that board's own page and leaves it the
    // active board.
    d.SetCurrentPage(wid_t{8, 6});
    EXPECT_EQ(board->curPage, 6);
    EXPECT_EQ(d.GetActiveWhiteBoard(), board);
}

namespace {

// The other participant: a board socket of its own in the same room.
class Peer {
public:
    // The receive callback holds this object's address, so a peer has to stay where it was made;
    // JoinPeer hands it out by pointer.
    explicit Peer(int port) : m_conn([this](const std::string& t) { onText(t); }, [](bool) {})
    {
        m_open = m_conn.open("ws://127.0.0.1:" + std::to_string(port) + "/v1/ws", 5000);
    }
    bool open() const { return m_open; }
    // Sends the data under a fresh id and runs the event loop until a frame answers that id, so
    // this side's own delegate goes on receiving meanwhile. Without an answer in time the result
    // is a null value; callers then read their default of -999999, which matches no expected code.
    Json::Value call(Json::Value data)
    {
        Json::Value frame;
        const int id = ++m_nextId;
        frame["id"] = id;
        frame["data"] = data;
        m_conn.send(localcloud::ToJsonText(frame));
        Json::Value reply;
        Pump([&] {
            // Taken anew for each look at the frames and not around the whole wait: onText needs
            // the same lock to add the very reply that is waited for.
            std::lock_guard<std::mutex> lock(m_mutex);
            // Frames without a "reply" number, notices among them, read as -999999. Ids count up
            // from 1, so such a frame is never mistaken for an answer.
            for (const auto& f : m_frames)
                if (localcloud::jsonread::Int32(f, "reply", -999999) == id)
                    reply = f["data"];
            return reply.isObject();
        });
        return reply;
    }
    // Returns copies of all matching notices since the socket opened. They are never removed, so a
    // count of 1 means one over the whole test, not one since the last look.
    std::vector<Json::Value> notices(const std::string& cmd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<Json::Value> out;
        for (const auto& f : m_frames)
            if (f.isMember("notify") && localcloud::jsonread::Text(f["notify"], "CMDNO") == cmd)
                out.push_back(f["notify"]);
        return out;
    }

private:
    void onText(const std::string& text)
    {
        // Text that does not parse is dropped. Parsing happens outside the lock, which is needed
        // only for the shared list.
        Json::Value f;
        if (localcloud::ParseJsonText(text, f)) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frames.push_back(f);
        }
    }
    std::mutex m_mutex;
    std::vector<Json::Value> m_frames;
    int m_nextId = 0;
    // Declared after the mutex and the frames on purpose: members are destroyed in reverse order,
    // so the connection goes first and its callback cannot touch a list or lock that is already
    // gone.
    localcloud::WsConnection m_conn;
    bool m_open = false;
};

// The room code is optional: the tests send connect, lock and unlock without one, and name the
// room for the others.
Json::Value Cmd(const char* cmd, const char* room = nullptr)
{
    Json::Value v;
    v["CMDNO"] = cmd;
    if (room)
        v["RoomCode"] = room;
    return v;
}

class RoomTest : public CloudFixture {
protected:
    // A peer logged in with its own board token, in the same room: the
    // board login of a signed-in account (a room of no meeting is started
    // only by one).
    std::unique_ptr<Peer> JoinPeer(const char* room)
    {
        // This user id is the one the tests later expect as the holder when the peer starts or
        // locks a board.
        Json::Value session;
        session["user_id"] = "200002";
        session["customer_id"] = m_script->createAccount("13600200002", "peer-pw1", "peer").get("customer_id", 0);
        // The session has to be stored under the token before the peer connects, since connect
        // presents nothing but that token.
        EXPECT_TRUE(m_script->put("boardtoken", "tok-peer-0123456789", session));
        auto peer = std::make_unique<Peer>(m_server.port());
        // EXPECT and not ASSERT, because GoogleTest's fatal checks return without a value and this
        // method returns the peer.
        EXPECT_TRUE(peer->open());
        Json::Value connect = Cmd("connect");
        connect["Token"] = "tok-peer-0123456789";
        // The login comes first and the room second; both must answer 0 before a test goes on, or
        // later refusals could have the wrong cause.
        EXPECT_EQ(localcloud::jsonread::Int32(peer->call(connect), "Result", -999999), 0);
        EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.join", room)), "Result", -999999), 0);
        return peer;
    }
};

} // namespace

TEST_F(RoomTest, StartLockAndStopReachTheRoomAndComeBack)
{
    JoinRoom(L"room-77");
    auto peer = JoinPeer("room-77");
    // The checks after the start read the participant's rights back from the delegate. Only the
    // exit right is 0 here, and accordingly getCanExit is the one expected to be false.
    Startup::Instance().SetIsInitiator(1);
    Startup::Instance().SetIsSharable(1);
    Startup::Instance().SetIsExitable(0);
    Startup::Instance().SetIsCommentable(1);
    Delegate d(L"room-77", nullptr);
    std::vector<int> codes;
    d.SendRoomBoardStartRequest(L"room-77", [&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 0);
    // The same request ends in two places, its own callback and the OnMsgSend hook, and is counted
    // once in each.
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_EQ(d.sent[0].cmd, L"room.board.start");
    EXPECT_TRUE(d.IsBoardStarted());
    EXPECT_NE(d.GetCurWhiteBoardId(), 0);
    EXPECT_TRUE(d.getOpenEdit());
    EXPECT_FALSE(d.getCanExit());
    EXPECT_TRUE(d.getCanComment());
    EXPECT_TRUE(d.IsBoardHolder()); // the initiator holds the board it started
    // Waited for separately: the peer has a socket of its own, and its notice may arrive later
    // than our reply.
    ASSERT_TRUE(Pump([&] { return peer->notices("room.board.started").size() == 1; }));
    EXPECT_EQ(localcloud::jsonread::Int(peer->notices("room.board.started")[0], "WBID", -999999), d.GetCurWhiteBoardId());

    // The room's board is ours (we started it): the peer's lock is refused
    // with the code and changes nothing.
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.lock")), "Result", -999999), 1004);
    // Both halves of the state are checked, since a refused lock must neither set the lock nor
    // move the holder.
    EXPECT_FALSE(d.IsLocked());
    EXPECT_TRUE(d.IsBoardHolder());
    // Our lock: the peer's notice names the holder under "UserId".
    codes.clear();
    // The delegate's own request is answered through the event loop, so the test clears codes
    // first and then waits for one new entry.
    d.SendRoomBoardLockRequest([&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 0);
    ASSERT_TRUE(Pump([&] { return peer->notices("room.board.lock").size() == 1; }));
    // The test does not know its own user id in advance; it is enough that the holder is named and
    // is not the peer.
    const std::string self = localcloud::jsonread::Text(peer->notices("room.board.lock")[0], "UserId");
    EXPECT_FALSE(self.empty());
    EXPECT_NE(self, "200002");
    // The peer's unlock is refused while we hold it.
    EXPECT_NE(localcloud::jsonread::Int32(peer->call(Cmd("room.board.unlock")), "Result", -999999), 0);
    codes.clear();
    d.SendRoomBoardUnlockRequest([&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 0);
    // Since notices accumulate, exactly one here also shows that the peer's refused unlock was not
    // announced to the room.
    ASSERT_TRUE(Pump([&] { return peer->notices("room.board.unlock").size() == 1; }));

    // The list and resource replies give the board ten blank pages.
    codes.clear();
    d.SendRoomBoardWhiteboardListGetRequest([&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    // start, lock, unlock, list and the list's one resource request
    ASSERT_TRUE(Pump([&] { return d.sent.size() >= 5; }));
    // Entries 0 to 3 are start, lock, unlock and list; the fifth was sent by the delegate itself
    // on getting the list.
    EXPECT_EQ(d.sent[4].cmd, L"room.board.resource.get");
    // The caller hears about the list alone: the resource request that follows from it must not
    // call the same callback a second time.
    EXPECT_EQ(codes, std::vector<int>{0});
    auto board = d.GetActiveWhiteBoard();
    ASSERT_TRUE(board);
    EXPECT_EQ(board->pageCount, 10);
    EXPECT_EQ(board->convertFlag, 3u);

    // The peer cannot stop it; our stop ends it for the room.
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.stop", "room-77")), "Result", -999999), 1004);
    EXPECT_TRUE(d.IsBoardStarted());
    codes.clear();
    // The board's id is read before the request goes out; once the stop has taken effect the
    // delegate's current board may be cleared.
    d.SendRoomBoardStopRequest(d.GetCurWhiteBoardId(), L"room-77",
                               [&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 0);
    ASSERT_TRUE(Pump([&] { return peer->notices("room.board.stoped").size() == 1; }));
    // Asks the service through the other participant, so the end is shown for the room and not
    // merely in our own delegate.
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.status", "room-77")), "BoardStarted", -999999), 0);
}

TEST_F(RoomTest, APeersLockUnlockAndStopOfTheBoardItLeadsReachUs)
{
    JoinRoom(L"room-78");
    // Made before the peer starts its board, so everything it learns about that board has to come
    // through notices.
    Delegate d(L"room-78", nullptr);
    auto peer = JoinPeer("room-78");
    // The peer starts the room's board first, so the room is the peer's.
    const Json::Value started = peer->call(Cmd("room.board.start", "room-78"));
    ASSERT_EQ(localcloud::jsonread::Int32(started, "Result", -999999), 0);
    ASSERT_TRUE(Pump([&] { return d.IsBoardStarted(); }));
    // The id from the notice on our socket has to be the one the peer got in its own reply.
    EXPECT_EQ(d.GetCurWhiteBoardId(), localcloud::jsonread::Int(started, "WBID", -999999));
    EXPECT_EQ(std::wstring(d.GetBoardHolderId().GetString()), L"200002");
    EXPECT_FALSE(d.IsBoardHolder());

    // Our start is refused with the code and leaves the peer's board as it is.
    std::vector<int> codes;
    // A refusal reaches the callback like any other answer. The delegate must not apply a start to
    // its state before looking at the code, or the peer would stop being the holder here.
    d.SendRoomBoardStartRequest(L"room-78", [&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 1004);
    EXPECT_TRUE(d.IsBoardStarted());
    EXPECT_EQ(std::wstring(d.GetBoardHolderId().GetString()), L"200002");
    codes.clear();
    d.SendRoomBoardWhiteboardListGetRequest([&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 0);
    // The list names the board the delegate already knows, and it has to remain one board, not be
    // added a second time.
    ASSERT_EQ(d.Boards().size(), 1u);
    EXPECT_EQ(d.Boards()[0]->id, localcloud::jsonread::Int(started, "WBID", -999999));

    // The peer locks: the notice names the holder under "UserId".
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.lock")), "Result", -999999), 0);
    // The peer's call returns on its own reply, while our notice comes over another socket, so the
    // state is waited for and not read at once.
    ASSERT_TRUE(Pump([&] { return d.IsLocked(); }));
    EXPECT_EQ(std::wstring(d.GetBoardHolderId().GetString()), L"200002");
    EXPECT_FALSE(d.IsBoardHolder());
    // Our unlock is refused while the peer holds it; the refusal carries the code.
    codes.clear();
    d.SendRoomBoardUnlockRequest([&](int code, const CString&, IXData*, IXData*) { codes.push_back(code); });
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes[0], 1004);
    // The refused unlock leaves the lock in place; only the peer's own unlock below may clear it.
    EXPECT_TRUE(d.IsLocked());
    // The peer's unlock frees it; the board stays.
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.unlock")), "Result", -999999), 0);
    ASSERT_TRUE(Pump([&] { return !d.IsLocked(); }));
    EXPECT_TRUE(d.IsBoardStarted());
    EXPECT_EQ(d.Boards().size(), 1u);

    // The peer stops the board: the last board goes and the state clears.
    EXPECT_EQ(localcloud::jsonread::Int32(peer->call(Cmd("room.board.stop", "room-78")), "Result", -999999), 0);
    // This state is set by the notice alone, as the delegate sent no stop of its own.
    ASSERT_TRUE(Pump([&] { return !d.IsBoardStarted(); }));
    EXPECT_TRUE(d.Boards().empty());
    EXPECT_EQ(d.GetCurWhiteBoardId(), 0);
    EXPECT_TRUE(d.GetBoardHolderId().IsEmpty());
}

// Two requests with the same command are under way at once, and the first answer is held for 300
// ms so that the second can overtake it. Matching answers by command or by order would hand the
// marker "first" to the wrong callback.
TEST_F(RoomTest, EachOutstandingRequestReachesItsOwnCallback)
{
    JoinRoom(L"room-88");
    Delegate d(L"room-88", nullptr);
    Json::Value slow;
    slow["path"] = "board:room.board.status";
    slow["code"] = 0;
    slow["delayMs"] = 300;
    slow["data"]["Marker"] = "first";
    ASSERT_TRUE(m_script->inject(slow));
    std::vector<std::string> first, second;
    // An ordinary answer has no Marker, so it reads as "plain"; only the injected one carries its
    // own text.
    const auto marker = [](IXData* reply) {
        return platform::WideToUtf8(Value(reply).GetCString(L"Marker", L"plain", 1, nullptr).GetString());
    };
    d.SendRoomBoardStatusRequest(L"room-88", [&](int, const CString&, IXData*, IXData* r) { first.push_back(marker(r)); });
    d.SendRoomBoardStatusRequest(L"room-88", [&](int, const CString&, IXData*, IXData* r) { second.push_back(marker(r)); });
    // Waits for the sum of both lists, so it does not depend on which answer comes first.
    ASSERT_TRUE(Pump([&] { return first.size() + second.size() == 2; }));
    EXPECT_EQ(first, std::vector<std::string>{"first"});
    EXPECT_EQ(second, std::vector<std::string>{"plain"});
    EXPECT_EQ(d.sent.size(), 2u);
}

TEST_F(RoomTest, RefusalIsReportedBeforeTheRequestReturnsAndTimeOutsOnTheClock)
{
    // No connection: the websocket library refuses at once.
    Delegate d(L"room-99", nullptr);
    std::vector<int> codes;
    // There is no session yet, so the callback runs inside this call with a null reply. Code in
    // such a callback has to cope with both: no tree, and the sender still being on the stack.
    d.SendRoomBoardStartRequest(L"room-99", [&](int code, const CString&, IXData*, IXData* reply) {
        codes.push_back(code);
        EXPECT_EQ(reply, nullptr);
    });
    // Read without running the loop, which proves that the refusal came before the call returned.
    ASSERT_EQ(codes, std::vector<int>{kowb::WS_ERR_NOT_SENT});
    ASSERT_EQ(d.sent.size(), 1u);
    EXPECT_FALSE(d.sent[0].reply);
    EXPECT_FALSE(d.IsBoardStarted());

    JoinRoom(L"room-99");
    Json::Value hold;
    hold["path"] = "board:room.status.get";
    hold["code"] = 0;
    // The answer is held back so that it cannot arrive before the clock is moved past the time
    // limit.
    hold["delayMs"] = 1500;
    ASSERT_TRUE(m_script->inject(hold));
    codes.clear();
    d.SendRoomStatusGetRequest([&](int code, const CString& cmd, IXData*, IXData*) {
        codes.push_back(code);
        EXPECT_EQ(std::wstring(cmd.GetString()), L"room.status.get");
    });
    // The clock may only be moved once the request has reached the service. Moved earlier, it
    // would not show how a request that was really sent times out.
    ASSERT_TRUE(Pump([&] { return m_script->requests("board:room.status.get").size() == 1; }));
    EXPECT_EQ(localcloud::jsonread::Text(m_script->requests("board:room.status.get")[0]["body"], "RoomCode"), "room-99");
    // One millisecond past ten seconds on the driven clock, so the test sees the timeout without
    // waiting that long.
    Clock().advance(10001);
    ASSERT_TRUE(Pump([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int>{kowb::WS_ERR_TIMEOUT});
}

TEST_F(RoomTest, StatusAfterAStartDescribesTheRoom)
{
    JoinRoom(L"room-55");
    auto peer = JoinPeer("room-55");
    const Json::Value started = peer->call(Cmd("room.board.start", "room-55"));
    ASSERT_EQ(localcloud::jsonread::Int32(started, "Result", -999999), 0);
    // Made after the start, so it has missed the notice and can learn of the board only from the
    // status answer.
    Delegate d(L"room-55", nullptr);
    // Stays null until a successful answer comes. An error code leaves it so, and the wait below
    // then fails instead of reading an empty status.
    Value status;
    d.SendRoomStatusGetRequest([&](int code, const CString&, IXData*, IXData* reply) {
        if (code == 0)
            status = Value(reply).Clone(nullptr);
    });
    ASSERT_TRUE(Pump([&] { return !status.IsNull(); }));
    EXPECT_EQ(status.GetINT32(L"BoardStarted", 0, 1, nullptr), 1);
    // The status names the board in use under another member than the start's reply does, but both
    // have to give the same id.
    EXPECT_EQ(status.GetINT64(L"use_wb_id", 0, 1, nullptr), localcloud::jsonread::Int(started, "WBID", -999999));
    // The board list arrives as JSON text inside the status and goes through the same parser as a
    // login's list, which gives the late delegate its board.
    d.AddWhiteList(status.GetCString(L"board_list", CString(), 1, nullptr));
    ASSERT_EQ(d.Boards().size(), 1u);
    EXPECT_EQ(d.Boards()[0]->id, localcloud::jsonread::Int(started, "WBID", -999999));
}
