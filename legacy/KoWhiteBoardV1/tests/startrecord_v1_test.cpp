// The older start record: only what the room hands over, in its order, with
// its defaults; what a start makes of it; the start line of the log.
#include "sessionendrecorder.h"
#include <KoWhiteBoard/kowhiteboard.h>

#include "globals.h"
#include "sessionend.h"
#include "startparams.h"
#include "startup.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <Common/path.h>
#include <Service/userconfig.h>
#include <platform/text.h>
#include <testsupport/temphome.h>

#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <type_traits>
#include <vector>

namespace {

// Detects a member by name: the older record must not have the newer ones.
#define KM_HAS_MEMBER(name)                                                                       \
    template <typename T, typename = void> struct Has_##name : std::false_type {};                \
    template <typename T> struct Has_##name<T, std::void_t<decltype(&T::name)>> : std::true_type {};
// Each use defines a Has_ template for that name. Taking the member's address compiles only if the
// member exists; otherwise the specialisation drops out and the false primary template is chosen,
// so a missing field is a testable value and not a build error.
KM_HAS_MEMBER(customerId)
KM_HAS_MEMBER(deviceId)
KM_HAS_MEMBER(deviceType)
KM_HAS_MEMBER(isPrivate)
KM_HAS_MEMBER(isV1)
KM_HAS_MEMBER(appenv)
KM_HAS_MEMBER(hwndUnderlay)
KM_HAS_MEMBER(strSavePath)
KM_HAS_MEMBER(hwndRoom)
KM_HAS_MEMBER(strClientMutex)
#undef KM_HAS_MEMBER

int g_exitNotices = 0;
// Ignores every other notice. The counter is never set back, so a test has to compare it with a
// value taken beforehand.
void CountExitNotices(OnBoardNotifyParm& parm)
{
    if (parm.code == BOARD_NOTIFY_EXIT)
        ++g_exitNotices;
}

class StartRecordV1 : public ::testing::Test {
protected:
    OwnBoardFolders m_folders;
};

} // namespace

TEST(StartRecordLayoutV1, FieldsInTheRoomsOrderAndNoNewerOnes)
{
    using P = KoBoardStartParm;
    // Strictly rising offsets prove the relative order of the listed fields. They do not prove
    // that the fields are adjacent, so the named absence checks below are needed as well.
    const std::vector<size_t> order = {
        offsetof(P, strRoomCode), offsetof(P, strServiceId), offsetof(P, strPadding),  offsetof(P, isInitiator),
        offsetof(P, strSaveFolder), offsetof(P, isTV),       offsetof(P, isCommentable), offsetof(P, isSharable),
        offsetof(P, isExitable),  offsetof(P, isAnnotate),   offsetof(P, reservedFlag), offsetof(P, screenNo),
        offsetof(P, strUserId),   offsetof(P, version),      offsetof(P, versionName),  offsetof(P, nickname),
        offsetof(P, hMeetingWnd), offsetof(P, strAppName),   offsetof(P, bIsKochat),
    };
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(order[i - 1], order[i]) << "field " << i;
    EXPECT_FALSE(Has_customerId<P>::value);
    EXPECT_FALSE(Has_deviceId<P>::value);
    EXPECT_FALSE(Has_deviceType<P>::value);
    EXPECT_FALSE(Has_isPrivate<P>::value);
    EXPECT_FALSE(Has_isV1<P>::value);
    EXPECT_FALSE(Has_appenv<P>::value);
    EXPECT_FALSE(Has_hwndUnderlay<P>::value);
    EXPECT_FALSE(Has_strSavePath<P>::value);
    EXPECT_FALSE(Has_hwndRoom<P>::value);
    EXPECT_FALSE(Has_strClientMutex<P>::value);

    const P p;
    EXPECT_TRUE(p.strRoomCode.empty() && p.strServiceId.empty() && p.strPadding.empty() && p.strSaveFolder.empty()
                && p.strUserId.empty() && p.version.empty() && p.versionName.empty() && p.nickname.empty()
                && p.strAppName.empty());
    EXPECT_EQ(p.isTV, 0);
    EXPECT_EQ(p.screenNo, 0);
    EXPECT_EQ(p.bIsKochat, 0);
    // The one flag checked here whose default is 1; the other numbers start at 0.
    EXPECT_EQ(p.reservedFlag, 1);
    EXPECT_EQ(p.hMeetingWnd, nullptr);
}

TEST(StartRecordLayoutV1, StartLineNamesTheTenValuesAndNoKey)
{
    KoBoardStartParm p;
    p.isInitiator = 1;
    p.isCommentable = 0;
    p.isExitable = 1;
    p.isSharable = 1;
    p.strRoomCode = "123456789";
    p.strServiceId = "board-1";
    // Filled in although the expected line lacks it: the comparison is exact, so the test fails if
    // this value ever reaches the log.
    p.strPadding = "0f1e2d3c4b5a";
    p.screenNo = 1;
    p.version = "2.8.0.1";
    p.versionName = "2080001";
    p.nickname = "张三";
    EXPECT_EQ(kowb::DescribeStart(p),
              L"KoWhiteBoard Startup, isInitiator: 1, isCommentable: 0, isExitable: 1, isSharable: 1, "
              L"strRoomCode: 123456789, strServiceId: board-1, screenNo: 1, version: 2.8.0.1, "
              L"versionName: 2080001, nickname: 张三");
}

TEST_F(StartRecordV1, StartKeepsTheRecordAndBuildsTheSettingsFromIt)
{
    int ends = 0;
    // Replaces the real process end with a counter, so an unwanted exit shows up as a failed check
    // and does not kill the test run. The lambda refers to the local ends and has to be replaced
    // before this function returns.
    kowbtest::EndProcessHook() = [&](int) { ++ends; };
    const int delay = kowb::ProcessEndDelayMs();
    // Shortened to 20 ms so that the 200 ms wait at the end is ten times the delay. The previous
    // value is kept in delay and put back last.
    kowbtest::ProcessEndDelayHook() = 20;
    KoWhiteBoard::instance().setNotify(&CountExitNotices);
    // An invented handle that is only compared, to show that the record's window reaches the
    // settings unchanged.
    const HWND room = reinterpret_cast<HWND>(uintptr_t(0x5a5a0001));
    for (int annotate : {0, 1}) {
        SCOPED_TRACE(annotate);
        KoBoardStartParm p;
        p.isInitiator = 1;
        p.isAnnotate = annotate;
        p.isTV = 1;
        p.reservedFlag = 0;
        p.strRoomCode = "123456789";
        p.strServiceId = "board-1";
        p.strPadding = "secret-key";
        p.strSaveFolder = "record/whiteboard";
        p.hMeetingWnd = room;
        p.strAppName = "KoMeeting";
        p.bIsKochat = 1;
        // The nickname is handed over as the hex digits of its UTF-8 bytes, three bytes per
        // character here: e5bca0 and e4b889. The stored record must hold the decoded text.
        p.nickname = "e5bca0e4b889"; // 张三
        // A start that never reaches the worker: no loop runs here.
        ASSERT_EQ(KoWhiteBoard::instance().start(p), 0);
        const KoBoardStartParm& stored = Globals::GetStartParam();
        EXPECT_EQ(stored.nickname, "张三");
        // p leaves both version fields empty, so these values are filled in by start.
        EXPECT_EQ(stored.version, "2.8.0.1");
        EXPECT_EQ(stored.versionName, "2080001");
        EXPECT_EQ(stored.strSaveFolder, "record/whiteboard");
        EXPECT_EQ(stored.strAppName, "KoMeeting");
        // An empty user id twice gives the same GUID of the run's kind.
        const std::string first = stored.strUserId;
        EXPECT_EQ(first, platform::WideToUtf8(Aux::UserConfig::GetLocalGUID(annotate != 0).GetString()));
        // Makes sure the second start also sees an empty id, whatever the first call left in p.
        p.strUserId.clear();
        ASSERT_EQ(KoWhiteBoard::instance().start(p), 0);
        EXPECT_EQ(Globals::GetStartParam().strUserId, first);
        EXPECT_TRUE(Util::Path::GetIsKoChatStart());
        WbSettings s;
        Globals::GetSettings(&s);
        EXPECT_EQ(s.bIsLayer, annotate != 0);
        EXPECT_FALSE(s.bStartOption);
        EXPECT_TRUE(s.bIsTV);
        EXPECT_TRUE(s.bIsInitiator);
        EXPECT_TRUE(s.bIsKochat);
        EXPECT_EQ(s.hWndMeeting, room);
        // The older record has no underlay handle to pass on, so this stays null even for an
        // annotation.
        EXPECT_EQ(s.hWndUnderlay, nullptr);
        // Stopped before any board: the worker runs no login and the host
        // hears the exit notice; ending the process is the host's.
        const int before = g_exitNotices;
        KoWhiteBoard::instance().stop(KoBoardStopParm());
        QElapsedTimer clock;
        clock.start();
        // Waits for both the exit notice and the worker's end, as either may come first, and keeps
        // the event loop running meanwhile. After 5 seconds it gives up and the checks below
        // report what is missing.
        while ((g_exitNotices == before || Startup::Instance().HasWorker()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(g_exitNotices, before + 1);
        EXPECT_FALSE(Startup::Instance().HasWorker());
        EXPECT_TRUE(Startup::Instance().IsMainControlEmpty());
    }
    // Well past the exit delay, nothing has ended the process.
    QElapsedTimer settle;
    settle.start();
    // The event loop must keep running here, since a pending exit timer could not fire during a
    // plain sleep and would go unnoticed.
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(ends, 0);
    // The notifier and the hooks are shared by the whole process, so they are reset for later
    // tests; the end hook becomes one that does nothing.
    KoWhiteBoard::instance().setNotify(nullptr);
    kowbtest::EndProcessHook() = [](int) {};
    kowbtest::ProcessEndDelayHook() = delay;
}
