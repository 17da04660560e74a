// The whiteboard bridge object: its requests to the host window and the
// sharer's annotation-rights broadcast, played as a table of broadcasts in
// a row (each row sees the state the rows before it left).
#include "jsontext.h"
#include "boardhosttestplace.h"
#include "koboardhelper.h"
#include "testenv.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <platform/msgbus.h>
#include <platform/qt/qtmessagepump.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace room = slatehost::room;

namespace {

// Plays the whiteboard host with a message window that records each request the bridge object
// posts to it, then compares the recorded code and argument pairs. The bridge is a singleton, as
// are the globals it consults, so SetUp and TearDown bring them to a known state. Posts travel
// through the message queue; TakePosts runs the event loop, hands over what arrived and empties
// the record for the next step. The rights broadcast is emitted from another thread and judged by
// its posts, the stored rights and the tip shown. A separate test covers the JSON reader alone.
struct Post {
    WPARAM code;
    LPARAM arg;
    bool operator==(const Post& o) const { return code == o.code && arg == o.arg; }
};

class BoardHelperTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        // The pump comes before the window, since posted messages reach the handler only while
        // Qt's event loop delivers them.
        ASSERT_TRUE(platform::InstallQtMessagePump());
        host = platform::RegisterMessageWindow(L"KmTestBoardHelperHost", L"", [this](HWND, UINT msg, WPARAM w, LPARAM l) {
            // Other messages to this window are ignored, so they cannot disturb the exact
            // comparisons.
            if (msg == room::kMsgMt2Wb)
                posts.push_back({w, l});
            return LRESULT(0);
        });
        ASSERT_NE(host, nullptr);
        CKoBoardHelper& b = CKoBoardHelper::GetInstance();
        BoardHostTestPlace::SetWhiteboardWnd(host);
        // Annotation is switched on because show-name requests are dropped without it, as the
        // first test checks.
        b.SetIsAnnotate(true);
        b.SetOpenComments(false);
        b.SetCommentEnable(false);
        b.SetEditorName(0);
        b.ClearBoardWnds();
        CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk.clear();
    }
    void TearDown() override
    {
        CKoBoardHelper& b = CKoBoardHelper::GetInstance();
        // The singleton lives on, so it must let go of the handle before the window is destroyed
        // at the end.
        BoardHostTestPlace::SetWhiteboardWnd(nullptr);
        b.SetIsAnnotate(false);
        b.SetOpenComments(false);
        b.SetCommentEnable(false);
        b.SetEditorName(0);
        CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk.clear();
        CGlobal::Instance().SetOtherShareScreen(false);
        CGlobal::Instance().SetOtherShareBoard(false);
        DestroyWindow(host);
    }
    // Waits for `expected` posts (queued to the own window), then a little
    // longer for any surplus.
    std::vector<Post> TakePosts(size_t expected)
    {
        // A timeout is not reported here; the caller sees it as a list that is too short.
        SpinUntil([&] { return posts.size() >= expected; }, 3000);
        // The condition never holds, so this simply runs the event loop for 30 ms. It catches
        // surplus posts, and gives a broadcast time to be handled when no post is expected.
        SpinUntil([] { return false; }, 30);
        std::vector<Post> out;
        // Leaves `posts` empty, so each call returns only what came since the last one.
        out.swap(posts);
        return out;
    }

    HWND host = nullptr;
    std::vector<Post> posts;
};

// Five calls give four posts: SetCommentEnable only stores the value, and ApplyCommentEnable then
// sends it as {2, 1}.
TEST_F(BoardHelperTest, RequestsGoToTheHostWindow)
{
    CKoBoardHelper& b = CKoBoardHelper::GetInstance();
    b.UpdateKoBoard(true);
    b.ShowKoBoard(host, false);
    b.KoBoard_SetShowNickName(true);
    b.SetCommentEnable(true);
    b.ApplyCommentEnable();
    EXPECT_EQ(TakePosts(4), (std::vector<Post>{{2, 1}, {4, 0}, {5, 1}, {2, 1}}));

    // Names are for an annotation layer of the in-house board service only.
    b.SetIsAnnotate(false);
    b.KoBoard_SetShowNickName(true);
    b.SetIsAnnotate(true);
    // A board_sdk of "other" blocks the request, while "tor" and the empty text from SetUp let it
    // through. The last call passes false, so the single post {5, 0} can only be its own.
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk = "other";
    b.KoBoard_SetShowNickName(true);
    CKoSignalHelper::GetInstance().m_cur_meeting_info.board_sdk = "tor";
    b.KoBoard_SetShowNickName(false);
    EXPECT_EQ(TakePosts(1), (std::vector<Post>{{5, 0}}));

    // No room's host reported windows: nothing to forget or show.
    b.ClearBoardWnds();
    b.ShowCanvasWnd(true);
    EXPECT_EQ(b.GetWhiteboardWnd(), host) << "the communication window stays";
}

TEST_F(BoardHelperTest, RightsBroadcastTable)
{
    // Registered so that the notice can find the name "Ada" by user id. For the ids "" and "gone"
    // there is no control, and the notice comes without a name.
    auto* sharer = new CVideoCtrl();
    sharer->m_strUserId = "u-share";
    sharer->m_qstrName = QStringLiteral("Ada");
    QGlobalData::Instance()->InsertVideoCtrl("u-share", sharer);
    CKoBoardHelper& b = CKoBoardHelper::GetInstance();
    b.SetOpenComments(true);

    struct Row {
        const char* what;
        bool otherScreen;
        bool otherBoard;
        const char* json;
        const char* uid;
        bool enable;
        int names;
        std::vector<Post> posts;
        const char* tip; // nullptr: no notice
    };
    // The right is on only when current_edit_control is 2, and a missing key reads as 0. A
    // readable broadcast always posts {5, 0 or 1} for the names, where 3 still gives 1; {2, right}
    // is added only while someone else shares a screen or board. A notice needs a changed right
    // during a screen share. Since rows build on each other, moving one can change which of the
    // later rows expect a notice.
    const Row rows[] = {
        {"enabled by a screen sharer", true, false, R"({"current_edit_control":2,"editor_name":1})", "u-share", true, 1,
         {{2, 1}, {5, 1}}, "Ada开启了互动批注权限"},
        {"the same again: host updated, no notice", true, false, R"({"current_edit_control":2,"editor_name":1})",
         "u-share", true, 1, {{2, 1}, {5, 1}}, nullptr},
        {"1 does not enable", true, false, R"({"current_edit_control":1})", "u-share", false, 0, {{2, 0}, {5, 0}},
         "Ada关闭了互动批注权限"},
        {"empty text changes nothing", true, false, "", "u-share", false, 0, {}, nullptr},
        {"broken JSON changes nothing", true, false, "{\"current_edit_control\":2", "u-share", false, 0, {}, nullptr},
        {"JSON null changes nothing", true, false, "null", "u-share", false, 0, {}, nullptr},
        {"a number read from text", true, false, R"({"current_edit_control":"2"})", "", true, 0, {{2, 1}, {5, 0}},
         "开启了互动批注权限"},
        {"no key means no right", true, false, R"({"editor_name":3})", "gone", false, 3, {{2, 0}, {5, 1}},
         "关闭了互动批注权限"},
        {"numbers no int holds read 0", true, false, R"({"current_edit_control":3000000000,"editor_name":1e300})",
         "u-share", false, 0, {{2, 0}, {5, 0}}, nullptr},
        {"during a board share: host updated, no notice", false, true, R"({"current_edit_control":2})", "u-share",
         true, 0, {{2, 1}, {5, 0}}, nullptr},
        {"nobody else shares: no host update, no notice", false, false, R"({"current_edit_control":0})", "u-share",
         false, 0, {{5, 0}}, nullptr},
    };
    for (const Row& r : rows) {
        CGlobal::Instance().SetOtherShareScreen(r.otherScreen);
        CGlobal::Instance().SetOtherShareBoard(r.otherBoard);
        // Tips are not cleared between rows, so each row compares the count before and after.
        const int tipsBefore = TipTexts().size();
        // The broadcast arrives on the signalling thread.
        std::thread([&] {
            // Emitted off the main thread, so the handling is left to the event loop that
            // TakePosts runs. The join lets the row be captured by reference.
            emit SDKSignal::GetInstance()->sigUpdateCommentRights4Windows(QString::fromUtf8(r.json),
                                                                          QString::fromLatin1(r.uid));
        }).join();
        // The stored rights are read only after this wait; any earlier and the broadcast might not
        // have been handled.
        const std::vector<Post> got = TakePosts(r.posts.size());
        EXPECT_EQ(got, r.posts) << r.what;
        EXPECT_EQ(b.GetCommentEnable(), r.enable) << r.what;
        EXPECT_EQ(b.GetEditorName(), r.names) << r.what;
        const QStringList tips = TipTexts();
        if (r.tip == nullptr) {
            EXPECT_EQ(tips.size(), tipsBefore) << r.what;
        } else {
            // An ASSERT, because last() on an empty list is not allowed.
            ASSERT_EQ(tips.size(), tipsBefore + 1) << r.what;
            EXPECT_EQ(tips.last(), QString::fromUtf8(r.tip)) << r.what;
        }
    }
    // The hub outlives this test and the fixture does not clear its controls, so the sharer is
    // removed here.
    QGlobalData::Instance()->DeleteVideoCtrlByUserID("u-share");
}

} // namespace

// The room's JSON texts: only a value other than null counts as read.
TEST(JsonTextTest, OnlyAValueOtherThanNullIsRead)
{
    // "null" is well-formed JSON but counts as not read, just like empty or cut-off text. A bare
    // number or an array is accepted as the root, so a caller that needs an object has to check
    // the type itself.
    const struct {
        const char* text;
        bool read;
        Json::ValueType type;
    } cases[] = {
        {"", false, Json::nullValue},
        {"null", false, Json::nullValue},
        {"{\"a\":", false, Json::nullValue},
        {"{\"current_edit_control\":2}", true, Json::objectValue},
        {"[1,2]", true, Json::arrayValue},
        {"7", true, Json::intValue},
    };
    for (const auto& c : cases) {
        Json::Value root;
        EXPECT_EQ(ParseJsonText(QString::fromUtf8(c.text), root), c.read) << c.text;
        // The type is compared only after a successful read; what a failed one leaves in root is
        // not checked.
        if (c.read) {
            EXPECT_EQ(root.type(), c.type) << c.text;
        }
    }
    Json::Value root;
    ASSERT_TRUE(ParseJsonText(QString::fromUtf8("{\"n\":\"白板\"}"), root));
    EXPECT_EQ(root["n"].asString(), "白板") << "non-ASCII text goes through as UTF-8";
}
