// The websocket board channel through the real websocket library and the
// local cloud's board socket, whose page store answers the fetches.
#include "channels/websocketchannel.h"
#include "channelfixture.h"

#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Common/textconvert.h>
#include <Common/xdata/recordjson.h>
#include <wire/cloudhttp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using channeltest::Clock;
using channeltest::DotCount;
using channeltest::Pump;
using channeltest::Stroke;

// The cast through int32_t makes the value negative before it widens: 0x80004005 becomes
// -2147467259. Cast straight to a 64-bit long it would stay 2147500037 and never equal a negative
// result code.
constexpr long kFail = static_cast<long>(static_cast<int32_t>(0x80004005u));

// One page event, copied out of the callback's reference arguments so tests can read it after the
// callback has returned. The sink fills it by position, so the order of the members must follow
// the order in its push_back.
struct PageEvent {
    long hr = 0;
    uint32_t page_count = 0;
    uint64_t tpl = 0;
    std::wstring url;
    wid_t sid;
    float clip_width = 0;
    float clip_height = 0;
    int32_t image_mode = 0;
    uint64_t snap_ts = 0;
    // Just the number of snapshot objects is kept, while the vectors are kept whole because tests
    // look into them.
    size_t objects = 0;
    IntermediateActionList vectors;
};

struct VectorEvent {
    wid_t sid;
    IntermediateActionList vectors;
    uint64_t ts = 0;
    std::wstring data;
};

// Used for upload results as well as failed fetches, so an entry of kind 3 with hr 0 is a success.
struct Failure {
    int kind; // 2 page fetch, 3 upload, 5 vector fetch
    long hr;
    wid_t sid;
};

// Turns the channel's callbacks into lists that grow by one entry per event. The fixture's helpers
// wait for a list to grow, so an event that is not appended here leaves them waiting until Pump
// gives up.
class RecordingWsSink final : public CWebSocketSketchapdEvt {
public:
    void OnWebSocketDownloadSnapshotSucceed(const long& hr, const uint32_t& page_count, const uint64_t& tpl,
                                            const wchar_t* url, const wid_t& sid, const float& w, const float& h,
                                            const int32_t& image_mode, const uint64_t& snap_ts,
                                            const IntermediateObjectList& objects,
                                            const IntermediateActionList& vectors, const uint64_t&) override
    {
        // The "succeed" event does not imply hr 0: a page nobody described comes here with 1, and
        // one whose description or inline list cannot be parsed comes with an error code. Tests
        // must check hr as well as the arrival.
        pages.push_back({hr, page_count, tpl, url, sid, w, h, image_mode, snap_ts, objects.size(), vectors});
    }
    void OnWebSocketDownloadSnapshotFail(const long& hr, const wid_t& sid, const uint64_t&) override
    {
        failures.push_back({2, hr, sid});
    }
    void OnWebSocketUploadSnapshotResult(const long& hr, const wid_t& sid, const uint64_t&) override
    {
        // Good and bad uploads share this event and this list, so a refused upload does not add to
        // failures.
        uploads.push_back({3, hr, sid});
    }
    void OnWebSocketDownloadIncActionSucceed(const wid_t& sid, const IntermediateActionList& vectors,
                                             const uint64_t&, const uint64_t& ts, const wchar_t* data) override
    {
        vectors_got.push_back({sid, vectors, ts, data});
    }
    void OnWebSocketDownloadIncActionFail(const long& hr, const wid_t& sid, const uint64_t&) override
    {
        failures.push_back({5, hr, sid});
    }
    std::vector<PageEvent> pages;
    std::vector<VectorEvent> vectors_got;
    std::vector<Failure> uploads;
    std::vector<Failure> failures;
};

// Connects a board to the local cloud and puts the channel under test on top of it. The helpers
// start one request, pump until its event has been recorded and then hand back the result, so a
// test reads as a plain sequence of calls.
class WebSocketChannelTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        ConnectBoard("100001");
        // The channel is built after the board is connected and keeps reporting to the sink by
        // address, so the sink has to live at least as long as the channel.
        channel = std::make_unique<CWebSocketChannel>(&sink);
    }
    void TearDown() override
    {
        // The channel goes first, while the connection and the cloud set up by the base class
        // still exist.
        channel.reset();
        BoardCloudTest::TearDown();
    }
    // Stores one batch of strokes stamped ts and waits for the cloud to accept it. A failed ASSERT
    // here leaves just this helper, not the calling test, which goes on with its next line.
    void Upload(const wid_t& sid, int64_t ts, IntermediateActionList actions)
    {
        // The count is taken before sending, so results left from earlier uploads cannot satisfy
        // the wait.
        const size_t before = sink.uploads.size();
        // A return of 0 means that nothing was sent; no result event would follow and the wait
        // below would be pointless.
        ASSERT_NE(channel->UploadNonSwitchPage(sid, ts, actions), 0);
        ASSERT_TRUE(Pump([&] { return sink.uploads.size() > before; }));
        ASSERT_EQ(sink.uploads.back().hr, 0);
    }
    void SwitchTo(const wid_t& sid, uint64_t tpl, uint32_t count, const wchar_t* url, int64_t ts)
    {
        const size_t before = sink.uploads.size();
        // The clip size 1 x 2 is deliberately unlike the axis size, so the tests can tell which of
        // the two reaches the cloud. Image mode is fixed at 1.
        ASSERT_NE(channel->UploadSwitchPage(sid, tpl, count, url, 1.0f, 2.0f, 1, ts), 0);
        ASSERT_TRUE(Pump([&] { return sink.uploads.size() > before; }));
        ASSERT_EQ(sink.uploads.back().hr, 0);
    }
    // Returns the newest page event, which after a failed fetch is an older one, or an empty
    // default if there has been none. The reference points into sink.pages, so the next page event
    // may invalidate it. EXPECT is used because ASSERT cannot return from a function with a
    // result.
    const PageEvent& FetchPage(const wid_t& sid)
    {
        // Successes and failures are added up so that either outcome ends the wait; counting pages
        // alone would stall on a refusal.
        const size_t before = sink.pages.size() + sink.failures.size();
        EXPECT_NE(channel->DownloadSnapshot(sid, 0), 0);
        EXPECT_TRUE(Pump([&] { return sink.pages.size() + sink.failures.size() > before; }));
        static const PageEvent none;
        return sink.pages.empty() ? none : sink.pages.back();
    }
    // Follows the same pattern as FetchPage, with the same limits: after a failure the result is
    // an earlier event, and the reference holds until the next vector event. Copy what must
    // outlive another fetch.
    const VectorEvent& FetchVectors(const wid_t& sid, int64_t start)
    {
        const size_t before = sink.vectors_got.size() + sink.failures.size();
        EXPECT_NE(channel->DownloadIncAction(sid, 0, start), 0);
        EXPECT_TRUE(Pump([&] { return sink.vectors_got.size() + sink.failures.size() > before; }));
        static const VectorEvent none;
        return sink.vectors_got.empty() ? none : sink.vectors_got.back();
    }
    Json::Value LastRequest(const std::string& path)
    {
        // Takes the newest logged request for the path, so earlier traffic of the same command
        // does not matter. With none logged the result is a null value, on which the member checks
        // fail instead of crashing.
        const auto all = m_script->requests(path);
        return all.empty() ? Json::Value() : all.back()["body"];
    }

    // Declared ahead of channel because members are destroyed in reverse order, so the sink
    // outlasts the channel even without TearDown.
    RecordingWsSink sink;
    std::unique_ptr<CWebSocketChannel> channel;
};

TEST_F(WebSocketChannelTest, CommandTreesCarryTheirMembers)
{
    const wid_t sid{42, 3};
    // The answer is ignored; the fetch is made for the request it leaves in the cloud's log.
    FetchPage(sid);
    Json::Value page = LastRequest("board:room.board.page.get");
    EXPECT_EQ(page["RoomCode"].asString(), "room-1");
    EXPECT_EQ(page["WBID"].asInt64(), 42);
    EXPECT_EQ(page["PageNO"].asInt(), 3);

    FetchVectors(sid, 777);
    Json::Value vec = LastRequest("board:room.board.vector.get");
    EXPECT_EQ(vec["RoomCode"].asString(), "room-1");
    EXPECT_EQ(vec["WBID"].asInt64(), 42);
    EXPECT_EQ(vec["PageNO"].asUInt(), 3u);
    EXPECT_EQ(vec["Start"].asInt64(), 777);

    Upload(sid, 1234, {Stroke(100001, 1, 3)});
    Json::Value op = LastRequest("board:room.board.operation");
    EXPECT_EQ(op["TimeStamp"].asInt64(), 1234);
    EXPECT_EQ(op["Type"].asString(), "vector");
    Json::Value content;
    // Content is a string that itself holds JSON text, so it has to be parsed a second time before
    // its members can be checked.
    ASSERT_TRUE(localcloud::ParseJsonText(op["Content"].asString(), content));
    ASSERT_TRUE(content.isArray());
    EXPECT_EQ(content.size(), 1u);

    SwitchTo(sid, 9, 12, L"", 5555);
    op = LastRequest("board:room.board.operation");
    EXPECT_EQ(op["Type"].asString(), "switchpage");
    ASSERT_TRUE(localcloud::ParseJsonText(op["Content"].asString(), content));
    // The ID joins the connected user and the time stamp with an underscore: 100001 and 5555 give
    // "100001_5555".
    EXPECT_EQ(content["ID"].asString(), "100001_5555");
    EXPECT_TRUE(content["resource"].isIntegral()); // a number on the websocket
    EXPECT_EQ(content["resource"].asUInt64(), 9u);
    EXPECT_EQ(content["WBID"].asUInt64(), 42u);
    EXPECT_EQ(content["curPage"].asUInt(), 3u);
    EXPECT_EQ(content["totalPage"].asUInt(), 12u);
    // The axis size, whatever clip size was handed in.
    EXPECT_EQ(content["w"].asDouble(), static_cast<double>(GetAxisWidth()));
    EXPECT_EQ(content["h"].asDouble(), static_cast<double>(GetAxisHeight()));
    // The channel is handed the number 1, but the member goes out as a JSON boolean.
    EXPECT_TRUE(content["imageMode"].isBool());
    EXPECT_TRUE(content["imageMode"].asBool());
    EXPECT_EQ(content["ts"].asInt64(), 5555);
    EXPECT_EQ(content["type"].asString(), "switchPage");
    // SwitchTo passed an empty address, and then the member is left out altogether rather than
    // sent as an empty string.
    EXPECT_FALSE(content.isMember("url"));
}

// The members of a tree in order, each as "<name>:<type>".
std::vector<std::string> Members(IXData* tree)
{
    // Takes over the caller's reference: the tree is released before returning, so callers pass a
    // freshly built tree and must not use it afterwards.
    std::vector<std::string> out;
    uint32_t count = 0;
    tree->Get_ElementCount(&count);
    for (uint32_t i = 0; i < count; ++i) {
        IXDATA_TYPE type = IXDATA_TYPE_NONE;
        BSTR name = nullptr;
        // The name comes back as a BSTR that this loop owns and frees after copying it into the
        // result.
        tree->Get_FieldMeta(i, &type, &name);
        out.push_back(Util::BstrConv::bstr2str(name) + ":" + std::to_string(static_cast<int>(type)));
        ::SysFreeString(name);
    }
    tree->Release();
    return out;
}

TEST_F(WebSocketChannelTest, CommandTreesKeepTheirMemberOrderAndTypes)
{
    const std::string s = ":" + std::to_string(IXDATA_TYPE_STRING);
    const std::string i32 = ":" + std::to_string(IXDATA_TYPE_I32);
    const std::string u32 = ":" + std::to_string(IXDATA_TYPE_UI32);
    const std::string i64 = ":" + std::to_string(IXDATA_TYPE_I64);
    // The commands differ in ways that are easy to even out by mistake: the page fetch puts CMDNO
    // last and sends PageNO signed, while the vector fetch puts CMDNO first and sends PageNO
    // unsigned.
    EXPECT_EQ(Members(CWebSocketChannel::PageGetTree({1, 2})),
              (std::vector<std::string>{"RoomCode" + s, "WBID" + i64, "PageNO" + i32, "CMDNO" + s}));
    EXPECT_EQ(Members(CWebSocketChannel::VectorGetTree({1, 2}, 5)),
              (std::vector<std::string>{"CMDNO" + s, "RoomCode" + s, "WBID" + i64, "PageNO" + u32, "Start" + i64}));
    // One layout serves all three operation types; the type changes a value, never the shape of
    // the tree.
    const std::vector<std::string> operation{"CMDNO" + s,     "RoomCode" + s, "WBID" + i64, "PageNO" + u32,
                                             "TimeStamp" + i64, "Type" + s,     "Content" + s};
    for (const wchar_t* type : {L"vector", L"switchpage", L"snapshot"})
        EXPECT_EQ(Members(CWebSocketChannel::OperationTree({1, 2}, 9, type, "[]")), operation);
}

TEST_F(WebSocketChannelTest, SwitchPageObjectKeepsItsMemberOrder)
{
    // A non-empty address is passed so that "url" is present and its place at the end can be
    // checked too.
    const std::string json = CWebSocketChannel::SwitchPageJson({7, 2}, 5, 10, L"http://127.0.0.1/a.png", 0, 99);
    const char* order[] = {"\"ID\"", "\"resource\"", "\"WBID\"", "\"curPage\"", "\"totalPage\"", "\"w\"", "\"h\"",
                           "\"imageMode\"", "\"ts\"", "\"senderNick\"", "\"type\"", "\"url\""};
    size_t at = 0;
    for (const char* key : order) {
        // Searching from the previous key's position makes the order count: a key that stands
        // earlier in the text is not found and the test stops. The quotes belong to the search
        // text, so "ID" does not match inside "WBID".
        const size_t found = json.find(key, at);
        ASSERT_NE(found, std::string::npos) << key << " in " << json;
        at = found;
    }
    EXPECT_NE(json.find("\"imageMode\":false"), std::string::npos) << json;
}

TEST_F(WebSocketChannelTest, EmptyListsSendNothing)
{
    // An empty list is turned down before any request is made, and 0 tells the caller to expect no
    // result event.
    EXPECT_EQ(channel->UploadNonSwitchPage({1, 1}, 5, {}), 0);
    EXPECT_EQ(channel->UploadSnap({1, 1}, 5, {}), 0);
    EXPECT_TRUE(m_script->requests("board:room.board.operation").empty());
}

TEST_F(WebSocketChannelTest, DisabledChannelSendsNothingAndEnablesAgain)
{
    const long long since = m_script->lastSeq(); // after the room's start at the login
    // While disabled, the fetches and uploads tried here return 0, the same answer as for an empty
    // list, and so no event follows them.
    channel->Enable(0);
    EXPECT_EQ(channel->DownloadSnapshot({1, 1}, 0), 0);
    EXPECT_EQ(channel->DownloadIncAction({1, 1}, 0, 0), 0);
    EXPECT_EQ(channel->UploadNonSwitchPage({1, 1}, 1, {Stroke(100001, 1, 2)}), 0);
    EXPECT_EQ(channel->UploadSwitchPage({1, 1}, 0, 1, L"", 0, 0, 0, 1), 0);
    EXPECT_TRUE(m_script->requests("board:room.board", since).empty());
    channel->Enable(1);
    // Enabling works on the same channel object; it need not be rebuilt or reconnected.
    EXPECT_NE(channel->DownloadSnapshot({1, 1}, 0), 0);
}

TEST_F(WebSocketChannelTest, PageWithoutDescriptionReportsNoPage)
{
    // Page (0, 0) asks for the room's current page. No page switch has been stored in this test,
    // so there is no description to give.
    const PageEvent& e = FetchPage({0, 0});
    // This outcome counts as a page event with hr 1, not as a failure event.
    ASSERT_EQ(sink.pages.size(), 1u);
    EXPECT_EQ(e.hr, 1);
    EXPECT_EQ(e.page_count, 0u);
    EXPECT_EQ(e.tpl, 0u);
    EXPECT_TRUE(e.url.empty());
    EXPECT_EQ(e.clip_width, 0.0f);
    EXPECT_EQ(e.objects, 0u);
    EXPECT_TRUE(e.vectors.empty());
}

TEST_F(WebSocketChannelTest, RoomsCurrentPageComesWithItsSnapshotAndLaterVectors)
{
    const wid_t sid{42, 3};
    SwitchTo(sid, 77, 12, L"http://127.0.0.1/m/3.jpg", 100);
    // Stamped 200, before the snapshot at 300, so this stroke must not come back among the
    // vectors.
    Upload(sid, 200, {Stroke(100001, 1, 5)});
    // The snapshot covers what was drawn up to 300; later vectors come apart.
    IntermediateObjectList objects;
    // The object carries the same ID as the stroke uploaded at 200, standing for that stroke in
    // its finished form.
    auto obj = std::make_shared<IntermediateObjectStroke>(IntermediateObjectID(100001, 1));
    obj->color = "#FF0000";
    obj->path[1000] = PointOpt(1, 1);
    obj->path[1001] = PointOpt(2, 2);
    objects.push_back(obj);
    const size_t before = sink.uploads.size();
    ASSERT_NE(channel->UploadSnap(sid, 300, objects), 0);
    ASSERT_TRUE(Pump([&] { return sink.uploads.size() > before; }));
    // Stamped 400, after the snapshot, so it has to be delivered as a vector. The fetch then
    // yields one object and one vector, whose ID ends in 2.
    Upload(sid, 400, {Stroke(100001, 2, 4)});

    const PageEvent& e = FetchPage({0, 0});
    EXPECT_EQ(e.hr, 0);
    EXPECT_EQ(e.sid, sid); // the page named by the description, not (0, 0)
    EXPECT_EQ(e.tpl, 77u);
    EXPECT_EQ(e.page_count, 12u);
    EXPECT_EQ(e.url, L"http://127.0.0.1/m/3.jpg");
    EXPECT_EQ(e.image_mode, 1);
    // SwitchTo handed in a width of 1, yet the axis width comes back, because that is what the
    // upload stored.
    EXPECT_EQ(e.clip_width, static_cast<float>(GetAxisWidth()));
    EXPECT_EQ(e.snap_ts, 300u);
    EXPECT_EQ(e.objects, 1u);
    ASSERT_EQ(e.vectors.size(), 1u);
    EXPECT_EQ(e.vectors[0]->ioi, IntermediateObjectID(100001, 2));
}

TEST_F(WebSocketChannelTest, VectorFetchFromAStartAndTheNullList)
{
    const wid_t sid{5, 1};
    Upload(sid, 100, {Stroke(100001, 1, 3)});
    Upload(sid, 200, {Stroke(100001, 2, 4)});
    const VectorEvent& all = FetchVectors(sid, 0);
    EXPECT_EQ(all.sid, sid);
    // Both batches lie at or after start 0, giving 3 + 4 = 7 dots, and the event's stamp is that
    // of the newer batch, 200.
    EXPECT_EQ(DotCount(all.vectors), 7u);
    EXPECT_EQ(all.ts, 200u);
    const VectorEvent& later = FetchVectors(sid, 150);
    // Start 150 drops the batch stamped 100 and leaves the 4 dots of the one stamped 200.
    EXPECT_EQ(DotCount(later.vectors), 4u);
    const std::wstring data = later.data;
    EXPECT_FALSE(data.empty());
    // Nothing new: the cloud answers the null list; the stamp stays below the start.
    const VectorEvent& none = FetchVectors(sid, 201);
    EXPECT_TRUE(none.vectors.empty());
    EXPECT_EQ(none.ts, 200u);

    // The word for "no list" is accepted in these three spellings, with the line end still
    // attached, and reads as an empty list.
    for (const char* word : {"null\n", "NULL\n", "Null\n"}) {
        SCOPED_TRACE(word);
        Json::Value injection;
        injection["path"] = "board:room.board.vector.get";
        injection["data"]["VecList"] = word;
        // The prepared answer has to be in place before the fetch that is meant to receive it.
        ASSERT_TRUE(m_script->inject(injection));
        const VectorEvent& e = FetchVectors(sid, 0);
        EXPECT_TRUE(e.vectors.empty());
    }
}

TEST_F(WebSocketChannelTest, PageDescriptionToleranceTable)
{
    const struct {
        const char* desc;
        uint64_t board;
        int32_t image_mode;
        long hr;
    } cases[] = {
        // Each description as the cloud hands it out: naming who stored it.
        {R"({"WBID":"123","curPage":2,"imageMode":true,"sender":"100002"})", 123, 1, 0},
        {R"({"WBID":123,"curPage":2,"imageMode":1,"sender":"100002"})", 123, 1, 0},
        {R"({"WBID":123,"curPage":2,"imageMode":2,"sender":"100002"})", 123, 1, 0},
        {R"({"WBID":123,"curPage":2,"imageMode":false,"sender":"100002"})", 123, 0, 0},
        {R"({"WBID":123,"curPage":2,"imageMode":0,"sender":"100002"})", 123, 0, 0},
        {R"(not json)", 9, 0, WB_E_WS_REQUEST_FAILED},
        // One that names nobody: no page, whatever it describes.
        {R"({"WBID":123,"curPage":2,"imageMode":1})", 9, 0, 1},
    };
    // Board 123 comes from the description, whether WBID is text or a number; board 9 is the page
    // asked for, kept when the description is unusable. Any non-zero imageMode is reported as 1,
    // so the row with 2 expects 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desc);
        Json::Value injection;
        injection["path"] = "board:room.board.page.get";
        injection["data"]["CurPage"] = c.desc;
        // The snapshot and the vector list are blank, so the outcome of a row depends on its
        // description alone.
        injection["data"]["SnapShot"] = "";
        injection["data"]["VecList"] = "";
        ASSERT_TRUE(m_script->inject(injection));
        const PageEvent& e = FetchPage({9, 1});
        EXPECT_EQ(e.hr, c.hr);
        EXPECT_EQ(e.sid.board, c.board);
        EXPECT_EQ(e.image_mode, c.image_mode);
    }
    // An inline list that does not parse.
    Json::Value injection;
    injection["path"] = "board:room.board.page.get";
    injection["data"]["CurPage"] = R"({"WBID":1,"curPage":1,"sender":"100002"})";
    // The description is good this time, so the error comes from the list: it is cut off after an
    // opening brace. The code differs from the one for an unreadable description.
    injection["data"]["VecList"] = "[[{";
    ASSERT_TRUE(m_script->inject(injection));
    EXPECT_EQ(FetchPage({1, 1}).hr, kFail);
}

TEST_F(WebSocketChannelTest, RefusalsAndTimeOutsReachTheFailureEvents)
{
    const wid_t sid{8, 2};
    // A "Result" other than 0, per command.
    ASSERT_TRUE(m_script->injectCode("board:room.board.page.get", 1));
    FetchPage(sid);
    // ASSERT rather than EXPECT, since the lines below index into the list and must not run if it
    // is empty.
    ASSERT_EQ(sink.failures.size(), 1u);
    EXPECT_EQ(sink.failures[0].kind, 2);
    EXPECT_EQ(sink.failures[0].hr, WB_E_WS_REQUEST_FAILED);
    EXPECT_EQ(sink.failures[0].sid, sid);
    ASSERT_TRUE(m_script->injectCode("board:room.board.vector.get", 5));
    FetchVectors(sid, 0);
    ASSERT_EQ(sink.failures.size(), 2u);
    EXPECT_EQ(sink.failures[1].kind, 5);
    EXPECT_EQ(sink.failures[1].hr, WB_E_WS_REQUEST_FAILED);
    ASSERT_TRUE(m_script->injectCode("board:room.board.operation", 7));
    ASSERT_NE(channel->UploadNonSwitchPage(sid, 1, {Stroke(100001, 1, 2)}), 0);
    // The refusal of an upload arrives through the upload result, so failures still holds two
    // entries and the time-out further down becomes the third.
    ASSERT_TRUE(Pump([&] { return !sink.uploads.empty(); }));
    EXPECT_EQ(sink.uploads[0].hr, WB_E_WS_REQUEST_FAILED);
    EXPECT_EQ(sink.uploads[0].sid, sid);

    // No answer within the library's time: a time-out with the page.
    Json::Value silent;
    silent["path"] = "board:room.board.page.get";
    silent["close"] = true;
    silent["lost"] = true;
    ASSERT_TRUE(m_script->inject(silent));
    ASSERT_NE(channel->DownloadSnapshot(sid, 0), 0);
    ASSERT_TRUE(m_script->waitForRequest("board:room.board.page.get", 0).has_value());
    // The time-out follows the fixture's clock, which is moved on in one step, so the test does
    // not wait in real time.
    Clock().advance(10001);
    ASSERT_TRUE(Pump([&] { return sink.failures.size() == 3; }));
    EXPECT_EQ(sink.failures[2].kind, 2);
    // A lost answer has its own code, so the receiver can tell silence from a refusal.
    EXPECT_EQ(sink.failures[2].hr, WB_E_WS_TIMEOUT);
    EXPECT_EQ(sink.failures[2].sid, sid);
}

// Runs the same fixture with the IM channel switched on, the mode in which these tests have vector
// batches delivered as files.
class WebSocketChannelImModeTest : public WebSocketChannelTest {
protected:
    void SetUp() override
    {
        WebSocketChannelTest::SetUp();
        // Set after the base set-up, so the board is already connected and the channel already
        // built when the mode changes.
        Util::Path::SetIsKoIMChannel(true);
    }
};

TEST_F(WebSocketChannelImModeTest, OlderBatchesArriveAsFilesAndAllReachTheReport)
{
    const wid_t sid{3, 4};
    SwitchTo(sid, 0, 1, L"", 10);
    // More batches than the cloud keeps inline: the rest come as files.
    for (int i = 0; i < 20; ++i)
        Upload(sid, 100 + i, {Stroke(100001, 1 + i, 2 + i % 3)});
    // The expected total is worked out with the formula used for the uploads: sizes run 2, 3, 4, 2
    // and so on, which makes 59 dots over 20 batches.
    size_t dots = 0;
    for (int i = 0; i < 20; ++i)
        dots += 2 + i % 3;
    const PageEvent& page = FetchPage(sid);
    EXPECT_EQ(page.hr, 0);
    EXPECT_EQ(page.objects, 0u);
    // Every batch held one stroke with its own ID, so 20 vectors mean that none was lost or merged
    // between the inline part and the files.
    EXPECT_EQ(page.vectors.size(), 20u);
    EXPECT_EQ(DotCount(page.vectors), dots);
    // The vector fetch is checked as well as the page fetch, because both have to join files and
    // inline batches into a single report.
    const VectorEvent& vec = FetchVectors(sid, 0);
    EXPECT_EQ(vec.vectors.size(), 20u);
    EXPECT_EQ(DotCount(vec.vectors), dots);
}

TEST_F(WebSocketChannelImModeTest, FileListsThatAreEmptyOrCannotStartStillComplete)
{
    const wid_t sid{3, 5};
    // Three dots are really stored, so the expected count of 0 shows that the report follows the
    // prepared file list.
    Upload(sid, 100, {Stroke(100001, 1, 3)});
    const struct {
        const char* list;
        size_t dots;
    } cases[] = {
        {"[]", 0},
        // A number and a refused address: both count as failed files.
        {R"([1, "ftp://127.0.0.1/x"])", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Json::Value injection;
        injection["path"] = "board:room.board.vector.get";
        injection["data"]["vector_cdn_list"] = c.list;
        injection["data"]["vector_cache_list"] = "";
        ASSERT_TRUE(m_script->inject(injection));
        // FetchVectors would quietly return an older event after a failure, so the count is
        // compared to prove that this fetch produced one vector event of its own, even when no
        // file could be loaded.
        const size_t before = sink.vectors_got.size();
        const VectorEvent& e = FetchVectors(sid, 0);
        ASSERT_EQ(sink.vectors_got.size(), before + 1);
        EXPECT_EQ(DotCount(e.vectors), c.dots);
    }
}

TEST_F(WebSocketChannelImModeTest, BlankLinesInAFileChangeNothing)
{
    IntermediateActionList one{Stroke(100001, 1, 3)};
    IntermediateActionList two{Stroke(100001, 2, 4)};
    // Writes a list with the project's own writer, so the files hold the same text form that the
    // channel reads.
    auto text = [](const IntermediateActionList& list) {
        rapidjson::GenericStringBuffer<rapidjson::UTF8<>, rapidjson::CrtAllocator> buffer;
        IntermediateJsonWriter writer(buffer);
        Action2Json(list, writer);
        return std::string(buffer.GetString());
    };
    ASSERT_TRUE(m_script->putFile("tight.txt", text(one) + "\n" + text(two)));
    // Covers blank lines at the start, in the middle and at the end, and a carriage return before
    // a line feed. A reader that took a blank line for a list would fail on this file but pass the
    // tight one.
    ASSERT_TRUE(m_script->putFile("loose.txt", "\n\n" + text(one) + "\r\n\n\n" + text(two) + "\n\n"));
    // The port is asked from the running server, so the address cannot be a fixed string.
    const std::string base = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/";
    std::vector<size_t> dots;
    for (const char* name : {"tight.txt", "loose.txt"}) {
        Json::Value injection;
        injection["path"] = "board:room.board.vector.get";
        injection["data"]["vector_cdn_list"] = "[\"" + base + name + "\"]";
        // The inline part is blank, so the dots counted can come from the file alone.
        injection["data"]["vector_cache_list"] = "";
        ASSERT_TRUE(m_script->inject(injection));
        dots.push_back(DotCount(FetchVectors({1, 1}, 0).vectors));
    }
    // Each file holds strokes of 3 and 4 dots, so both must give 7; a lost line would show as 3 or
    // 4.
    EXPECT_EQ(dots, (std::vector<size_t>{7, 7}));
}

} // namespace
