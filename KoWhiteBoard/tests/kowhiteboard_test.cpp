// The exported front through the static core: what start records, the
// channel choice, update, settings, toasts by peer and the end of a session.

#include "sessionendrecorder.h"
#include <KoWhiteBoard/kowhiteboard.h>

#include "globals.h"
#include "qtoast.h"
#include "sessionend.h"
#include "startup.h"

#include <Common/path.h>
#include <Common/xdata/geometry.h>
#include <Service/userconfig.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the exported front as a host would, through start, update, settings, toasts and stop, and
// reads the results from its getters, the path settings, the engine facade and signals of Startup.
// start only queues the worker, so the tests see what it does at once. Where a test does run
// events, it has either asked for a stop or removed the queued calls first. Host notices collect
// in one static list, which a test clears before counting. A hook stands in for the end of the
// process and records the exit code.
std::vector<OnBoardNotifyParm>& HostNotices()
{
    static std::vector<OnBoardNotifyParm> notices;
    return notices;
}
void HostNotify(OnBoardNotifyParm& p)
{
    // Stores a copy, because p belongs to the caller and the tests read the notice after the call
    // is over.
    HostNotices().push_back(p);
}

// A start that never reaches the worker: the queued doWork waits for an
// event loop these tests do not run.
KoBoardStartParm BaseStart()
{
    KoBoardStartParm p;
    p.isInitiator = 1;
    p.strRoomCode = "123456789";
    p.strServiceId = "board-1";
    p.strPadding = "secret-key";
    return p;
}

// Goes through all widgets of the application, because the front itself gives out only one toast
// handle. Hidden toasts are left out, so the size is the number on show. The pointers are borrowed
// and the caller must not delete them.
std::vector<QToast*> VisibleToasts()
{
    std::vector<QToast*> out;
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<QToast*>(w))
            if (t->isVisible())
                out.push_back(t);
    return out;
}

// GoogleTest builds a new fixture for each test, so m_folders is made and destroyed around every
// one of them.
class KoWhiteBoardTest : public ::testing::Test {
protected:
    OwnBoardFolders m_folders;
};

} // namespace

TEST_F(KoWhiteBoardTest, StartRecordsTheDecodedStartAndTheChannel)
{
    // im is the channel expected afterwards. It is 0 for a whiteboard with isV1 set; the
    // annotation in the last row gets 1 although its isV1 is set as well.
    const struct {
        int annotate, v1, isPrivate;
        int im;
        bool privateFlag;
    } cases[] = {
        {0, 1, 0, 0, true}, // the older channel leaves the private flag alone
        {0, 0, 0, 1, false},
        {1, 1, 1, 1, true},
    };
    // Starting from true makes "left alone" visible: the first row passes isPrivate 0 and the flag
    // must still read true. The second row then writes false and the third true, so the order of
    // the rows matters.
    Util::Path::SetKoIsPrivate(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.annotate << c.v1 << c.isPrivate);
        KoBoardStartParm p = BaseStart();
        p.isAnnotate = c.annotate;
        p.isV1 = c.v1;
        p.isPrivate = c.isPrivate;
        // The nickname travels as hex digits of its UTF-8 bytes, here six digits for each
        // character. start stores the decoded text, which is what the later checks compare.
        p.nickname = "e5bca0e4b889"; // 张三
        p.customerId = "cust-9";
        p.bIsKochat = true;
        EXPECT_EQ(KoWhiteBoard::instance().start(p), 0);
        EXPECT_EQ(Util::Path::GetIsKoIMChannel(), c.im);
        EXPECT_EQ(Util::Path::GetKoIsPrivate(), c.privateFlag);
        const KoBoardStartParm stored = KoWhiteBoard::instance().GetWhiteboardStartParam();
        EXPECT_EQ(stored.nickname, "张三");
        EXPECT_EQ(Util::Path::GetCurrentUserNameUtf8(), "张三");
        // The start gave no version, so start fills in both version fields itself.
        EXPECT_EQ(stored.version, "2.8.0.1");
        EXPECT_EQ(stored.versionName, "2080001");
        // No user id was given either, so the local GUID is used. It is looked up with the
        // annotation flag, and the comparison has to pass the same flag.
        EXPECT_EQ(stored.strUserId,
                  platform::WideToUtf8(Aux::UserConfig::GetLocalGUID(c.annotate != 0).GetString()));
        EXPECT_EQ(Util::Path::GetKoCustomerId(), "cust-9");
        EXPECT_TRUE(Util::Path::GetIsKoChatStart());
        EXPECT_EQ(Globals::GetBoardTypeName(), c.annotate ? QStringLiteral("批注") : QStringLiteral("白板"));
        const _WhiteboardSettings_ s = KoWhiteBoard::instance().GetWhiteboardSettings();
        // isAnnotate becomes bIsLayer, both in the copy the front returns and in the engine's own
        // settings.
        EXPECT_EQ(s.bIsLayer, c.annotate != 0);
        EXPECT_TRUE(s.bIsInitiator);
        EXPECT_EQ(CMeetingHub::GetWhiteboardSettings().bIsLayer, c.annotate != 0);
        EXPECT_EQ(Startup::Instance().GetStartData().GetINT32(L"IsInitiator", -1, 1, nullptr), 1);
    }
}

TEST_F(KoWhiteBoardTest, GivenUserIdIsStoredAndEmptyNicknameStaysEmpty)
{
    KoBoardStartParm p = BaseStart();
    p.isAnnotate = 1;
    // The reverse of an empty id: a given one is stored as the local GUID for annotations instead
    // of being filled in from it. A given version is likewise kept rather than replaced by the
    // default.
    p.strUserId = "0123456789abcdef0123456789abcdefguid";
    p.version = "3.1";
    KoWhiteBoard::instance().start(p);
    EXPECT_EQ(std::wstring(Aux::UserConfig::GetLocalGUID(true).GetString()), L"0123456789abcdef0123456789abcdefguid");
    const KoBoardStartParm stored = KoWhiteBoard::instance().GetWhiteboardStartParam();
    EXPECT_EQ(stored.nickname, "");
    EXPECT_EQ(stored.version, "3.1");
}

TEST_F(KoWhiteBoardTest, AxisSizeOnlyForTheInitiator)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Small marker values that no real screen has, so an axis left alone can be told from one that
    // start has written.
    SetAxisWidth(11);
    SetAxisHeight(12);
    KoBoardStartParm p = BaseStart();
    p.isAnnotate = 1; // joining annotations skip the wait of the older channel
    p.isInitiator = 0;
    KoWhiteBoard::instance().start(p);
    EXPECT_EQ(GetAxisWidth(), 11u);
    EXPECT_EQ(GetAxisHeight(), 12u);
    p.isInitiator = 1;
    KoWhiteBoard::instance().start(p);
    EXPECT_EQ(GetAxisWidth(), static_cast<uint32_t>(screen->geometry().width()));
    EXPECT_EQ(GetAxisHeight(), static_cast<uint32_t>(screen->geometry().height()));
    // A whiteboard takes its height from the available geometry, which leaves out areas such as a
    // task bar, while an annotation takes the full screen. With a 40 pixel bar on a screen 1080
    // high that is 1040 against 1080. Where nothing is reserved, both are equal.
    p.isAnnotate = 0;
    KoWhiteBoard::instance().start(p);
    EXPECT_EQ(GetAxisHeight(), static_cast<uint32_t>(screen->availableGeometry().height()));
}

TEST_F(KoWhiteBoardTest, UpdateDuringAnAnnotationHidesTheToolBarWhenNotSharable)
{
    // The lambda is connected without a receiver object, so it runs directly inside the emit and
    // the entry is there when update returns. It refers to this local, hence the disconnect at the
    // end.
    std::vector<std::vector<int>> seen;
    auto conn = QObject::connect(&Startup::Instance(), &Startup::UpdateUI,
                                 [&](int32_t commentable, int32_t sharable, int32_t exitable, int32_t external,
                                     int32_t hidden, CString, CString) {
                                     seen.push_back({commentable, sharable, exitable, external, hidden});
                                 });
    // expect lists commentable, sharable, exitable, external and hidden. In an annotation external
    // 1 comes out as 0, and hidden is the opposite of sharable whatever was passed: 0 becomes 1 in
    // the first row and 1 becomes 0 in the second. The whiteboard row passes external 1 and hidden
    // 0 through unchanged.
    const struct {
        int annotate, sharable, external, hiddenIn;
        std::vector<int> expect;
    } cases[] = {
        {1, 0, 1, 0, {1, 0, 1, 0, 1}},
        {1, 1, 1, 1, {1, 1, 1, 0, 0}},
        {0, 0, 1, 0, {1, 0, 1, 1, 0}},
    };
    for (const auto& c : cases) {
        KoBoardStartParm p = BaseStart();
        p.isAnnotate = c.annotate;
        p.isV1 = 0;
        KoWhiteBoard::instance().start(p);
        KoBoardUpdateParm u;
        u.isCommentable = 1;
        u.isSharable = c.sharable;
        u.isExitable = 1;
        u.isExternalConsole = c.external;
        u.isHiddenToolBar = c.hiddenIn;
        // Cleared after start, so that the size of one counts only what update emits.
        seen.clear();
        EXPECT_EQ(KoWhiteBoard::instance().update(u), 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.expect);
    }
    QObject::disconnect(conn);
}

TEST_F(KoWhiteBoardTest, SettingsStoredWhateverTheRectangle)
{
    for (int width : {9999, 10000}) {
        _WhiteboardSettings_ s{};
        s.shareRect = RECT{0, 0, width, 100};
        s.nToolbarPos = width;
        KoWhiteBoard::instance().SetWhiteboardSettings(s, true);
        EXPECT_EQ(KoWhiteBoard::instance().GetWhiteboardSettings().nToolbarPos, width);
        EXPECT_EQ(CMeetingHub::GetWhiteboardSettings().shareRect.right, width);
    }
    std::vector<std::pair<bool, int>> seen;
    auto conn = QObject::connect(&Startup::Instance(), &Startup::sigUpdateSettings,
                                 [&](bool names, int bottom) { seen.emplace_back(names, bottom); });
    _WhiteboardSettings_ s{};
    s.bShowNickname = false;
    s.nToolbarPos = 880;
    // updateSettings announces the change by signal: bShowNickname arrives as the first argument
    // and nToolbarPos as the second.
    KoWhiteBoard::instance().updateSettings(s);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], std::make_pair(false, 880));
    QObject::disconnect(conn);
}

TEST_F(KoWhiteBoardTest, StopTwiceAndCallsBeforeAnyBoard)
{
    KoWhiteBoard& board = KoWhiteBoard::instance();
    EXPECT_TRUE(board.IsMainControlEmpty());
    // Without toast windows both forms are dropped quietly; a toast does not create a window for
    // itself.
    board.toast("nothing yet", 100);
    board.toast("peer", "", 10, 10, 100);
    EXPECT_TRUE(VisibleToasts().empty());
    EXPECT_EQ(board.getToastHandle(), 0);
    // A stop before any board ends the session: one exit notice, then the
    // process ends; no board comes up afterwards.
    int endedWith = -1;
    // Takes the place of ending the process, so the test program lives on. The -1 means that the
    // hook has not been called yet.
    kowbtest::EndProcessHook() = [&](int code) { endedWith = code; };
    const int delay = kowb::ProcessEndDelayMs();
    kowbtest::ProcessEndDelayHook() = 20;
    board.setNotify(&HostNotify);
    HostNotices().clear();
    board.start(BaseStart());
    EXPECT_EQ(board.stop(KoBoardStopParm()), 0);
    // A repeated stop also returns 0 but must not tell the host again, so the list still holds a
    // single notice.
    EXPECT_EQ(board.stop(KoBoardStopParm()), 0);
    ASSERT_EQ(HostNotices().size(), 1u);
    EXPECT_EQ(HostNotices()[0].code, BOARD_NOTIFY_EXIT);
    EXPECT_TRUE(Startup::Instance().StopRequested());
    QElapsedTimer clock;
    clock.start();
    // The end comes later through the event loop, so events have to be run until the hook fires.
    // The limit of 5000 ms turns a missing end into a failed check instead of a hang.
    while (endedWith < 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(endedWith, 0);
    // The queued worker found the stop and ran no login.
    EXPECT_FALSE(Startup::Instance().HasWorker());
    EXPECT_TRUE(board.IsMainControlEmpty());
    board.setNotify(nullptr);
    // The previous hook refers to the local endedWith, so it has to be replaced before the test
    // returns.
    kowbtest::EndProcessHook() = [](int) {};
    kowbtest::ProcessEndDelayHook() = delay;
    // This call takes the name as plain text, unlike the nickname in the start parameters, which
    // is hex.
    board.updateNickName("新名字");
    EXPECT_EQ(Util::Path::GetCurrentUserNameUtf8(), "新名字");
}

TEST_F(KoWhiteBoardTest, PeerToastsKeepOneWindowPerPeerAndTheSessionEnds)
{
    KoWhiteBoard& board = KoWhiteBoard::instance();
    board.setNotify(&HostNotify);
    HostNotices().clear();
    KoBoardStartParm p = BaseStart();
    board.start(p);
    QWidget canvas;
    canvas.resize(800, 600);
    canvas.show();
    // The board window is up: the toast windows come to life.
    board.start(p);
    // Called directly, because no session runs here to report the board window. It sends the start
    // notice, and from then on there is a toast handle.
    Startup::Instance().handleStartNotify();
    ASSERT_EQ(HostNotices().size(), 1u);
    EXPECT_EQ(HostNotices()[0].code, BOARD_NOTIFY_START);
    EXPECT_NE(board.getToastHandle(), 0);

    board.toast("甲", "", 10, 10, 1000);
    board.toast("乙", "", 10, 60, 1000);
    board.toast("甲", "在画", 10, 10, 1000); // the same peer keeps its window
    EXPECT_EQ(VisibleToasts().size(), 2u);
    board.toast("丙", "", 10, 110, 1000);
    board.toast("丁", "", 10, 160, 1000); // a fourth peer: the common window
    board.toast("戊", "", 10, 210, 1000); // and a fifth takes it over
    const auto shown = VisibleToasts();
    // Five peers end up in four windows. 甲, 乙 and 丙 have one each, and the second toast for 甲
    // changed its text to name plus message. 丁 and 戊 shared the common window, so only the later
    // text, 戊, is left.
    EXPECT_EQ(shown.size(), 4u);
    QStringList texts;
    for (QToast* t : shown)
        texts << t->text();
    QStringList expected{QStringLiteral("甲在画"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("戊")};
    // allWidgets promises no order, so both lists are sorted before they are compared.
    texts.sort();
    expected.sort();
    EXPECT_EQ(texts, expected);

    // A non-initiating annotation with an empty share drops peer notices.
    _WhiteboardSettings_ s = board.GetWhiteboardSettings();
    s.bIsLayer = true;
    s.bIsInitiator = false;
    board.SetWhiteboardSettings(s, false);
    board.toast("己", "", 10, 260, 1000);
    // Earlier toasts may still be showing, so this looks for the new text instead of expecting no
    // windows.
    for (QToast* t : VisibleToasts())
        EXPECT_NE(t->text(), QStringLiteral("己"));

    int endedWith = -1;
    kowbtest::EndProcessHook() = [&](int code) { endedWith = code; };
    kowbtest::ProcessEndDelayHook() = 20;
    // The exit notice goes out and the toast handle drops to 0 during this call; the end of the
    // process follows only once events run.
    Startup::Instance().handleExitNotify();
    ASSERT_EQ(HostNotices().size(), 2u);
    EXPECT_EQ(HostNotices()[1].code, BOARD_NOTIFY_EXIT);
    EXPECT_EQ(board.getToastHandle(), 0);
    // The starts above queued the worker's loop; this test runs no session.
    QCoreApplication::removePostedEvents(nullptr, QEvent::MetaCall);
    QElapsedTimer clock;
    clock.start();
    while (endedWith < 0 && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(endedWith, 0);
    board.setNotify(nullptr);
}
