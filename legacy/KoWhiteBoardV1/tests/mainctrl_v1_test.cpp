// The older session controller's boxes: a board stop that failed or timed
// out says so before the process ends with -1, and a failed websocket
// reconnect names its code; a reconnect that worked asks for the room again.
// The session ends from the controller's timer with the exit notice, never
// by ending the process.
#include "sessionendrecorder.h"
#include "clearmenu.h"
#include "globals.h"
#include "guiloop.h"
#include "mainctrl.h"
#include "menubar.h"
#include "sessionend.h"
#include "startup.h"

#include <Slatehost/roomprotocol.h>

#include <Common/log.h>
#include <Common/path.h>
#include <Service/serviceevent.h>
#include <platform/msgbus.h>
#include <platform/sync.h>
#include <platform/text.h>
#include <Common/xdata/xdatavalue.h>
#include <testsupport/temphome.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QThread>

#include "boardlogs.h"
#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using kowb::test::ReadLogs;
class MainCtrlV1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        kowbtest::CriticalBoxHook() = [this](const QString& t) {
            boxes.push_back(t);
            boxThreads.push_back(QThread::currentThread());
        };
        kowbtest::EndProcessHook() = [this](int code) { exits.push_back(code); };
        KoBoardStartParm p;
        p.isInitiator = 1;
        Globals::SetStartParam(p);
        Globals::SetBoardTypeName(QStringLiteral("白板"));
        Globals::SetSettings(WbSettings{});
        Startup::Instance().SetIsInitiator(1);
    }
    void TearDown() override
    {
        Globals::SetStartParam(KoBoardStartParm());
        Globals::SetSettings(WbSettings{});
    }
    std::unique_ptr<CMainControl> Make()
    {
        Util::XData::Value data = Util::XData::ValueBase::CreateObject(0);
        return std::make_unique<CMainControl>(L"room-1", L"room-1", data);
    }

    OwnBoardFolders m_folders;
    std::vector<QString> boxes;
    std::vector<QThread*> boxThreads;
    std::vector<int> exits;
};

// Raises service events as the service library does: on a thread of its own.
void RaiseOnAnotherThread(const std::function<void()>& raise)
{
    std::thread raiser(raise);
    raiser.join();
}


} // namespace

TEST_F(MainCtrlV1, BoardStopFailuresShowABoxAndEndWithMinusOne)
{
    auto ctrl = Make();
    const struct {
        int code;
        const char* box;
    } cases[] = {
        {10000002, "关闭白板超时，请稍后再试"},
        {5, "[5] 关闭白板超时，请稍后再试"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        boxes.clear();
        exits.clear();
        ctrl->OnMsgSend(c.code, CString(L"room.board.stop"), nullptr, nullptr);
        EXPECT_EQ(boxes, std::vector<QString>{QString::fromUtf8(c.box)});
        EXPECT_EQ(exits, std::vector<int>{-1});
    }
    boxes.clear();
    exits.clear();
    ctrl->OnMsgSend(0, CString(L"room.board.stop"), nullptr, nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(exits.empty());
}

TEST_F(MainCtrlV1, WebsocketReconnectResults)
{
    auto ctrl = Make();
    // Success asks for the room's status again (here, without a cloud, that
    // request fails on its own); it is no reconnect failure.
    for (int code : {0, 30000001}) {
        boxes.clear();
        ctrl->OnWebsocketLoginResult(code);
        for (const QString& box : boxes)
            EXPECT_FALSE(box.contains(QStringLiteral("Websocket重连失败"))) << code;
    }
    exits.clear();
    for (int code : {1002, 1003, 20000000}) {
        boxes.clear();
        ctrl->OnWebsocketLoginResult(code);
        EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("[%1] Websocket重连失败").arg(code)});
        EXPECT_TRUE(exits.empty()) << "the session goes on";
    }
}

TEST_F(MainCtrlV1, OnlyTheCanvasPlaceReachesTheRoom)
{
    std::vector<WPARAM> codes;
    HWND room = platform::RegisterMessageWindow(L"KoMeetingRoom", L"room", [&](HWND, UINT msg, WPARAM wp, LPARAM) {
        if (msg == slatehost::room::kMsgWb2Mt)
            codes.push_back(wp);
        return LRESULT(0);
    });
    ASSERT_NE(room, nullptr);
    KoBoardStartParm p;
    p.isInitiator = 1;
    p.isAnnotate = 1; // the newer build reports even the pop-ups of an annotation
    p.hMeetingWnd = room;
    Globals::SetStartParam(p);
    WbSettings s;
    s.hWndMeeting = room;
    s.bIsLayer = true;
    Globals::SetSettings(s);

    for (int code : {5, 6, 7, 8})
        Globals::UnShareWindow(77, L"w", code);
    auto ctrl = Make();
    ctrl->SendFoldState(true);
    ctrl->SendFoldState(false);
    platform::PumpMessages(50);
    // Only the canvas's place (code 4) is ever told.
    for (WPARAM code : codes)
        EXPECT_EQ(code, WPARAM(slatehost::room::WB2MT_MOVE_FLOAT));

    // The bus itself delivers: a report posted by hand arrives.
    const size_t before = codes.size();
    ASSERT_TRUE(PostMessageW(room, slatehost::room::kMsgWb2Mt, slatehost::room::WB2MT_CANVAS_WND, 0));
    platform::PumpMessages(50);
    ASSERT_EQ(codes.size(), before + 1);
    EXPECT_EQ(codes.back(), WPARAM(slatehost::room::WB2MT_CANVAS_WND));
    ctrl.reset();
    DestroyWindow(room);
}

TEST_F(MainCtrlV1, AppraisalBlinksTheMarkAndTellsTheToolBarNothing)
{
    auto ctrl = Make();
    const int showType = ctrl->toolbarShowType();
    QSignalSpy updates(ctrl.get(), &CMainControl::updateWbUI);
    ctrl->OnNetOverallAppraiseChange(NetAppraiseWeak);
    EXPECT_TRUE(ctrl->netWarnBlink());
    EXPECT_EQ(updates.count(), 1);
    EXPECT_FALSE(ctrl->menuBar()->isDisConnect());
    EXPECT_EQ(ctrl->toolbarShowType(), showType);
    // The same value again is no change.
    ctrl->OnNetOverallAppraiseChange(NetAppraiseWeak);
    EXPECT_EQ(updates.count(), 1);
    // Each tick of the 800 ms timer toggles the mark.
    QElapsedTimer clock;
    clock.start();
    while (ctrl->netWarnBlink() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(ctrl->netWarnBlink());
    while (!ctrl->netWarnBlink() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ctrl->netWarnBlink());
    // Offline is another change; smooth stops the blinking with the mark off.
    ctrl->OnNetOverallAppraiseChange(NetAppraiseOffline);
    EXPECT_EQ(updates.count(), 2);
    ctrl->OnNetOverallAppraiseChange(NetAppraiseSmooth);
    EXPECT_FALSE(ctrl->netWarnBlink());
    EXPECT_EQ(updates.count(), 3);
    EXPECT_FALSE(ctrl->menuBar()->isDisConnect());
    EXPECT_EQ(ctrl->toolbarShowType(), showType);
}

TEST(StartupV1, ExitNoticeLetsGoOfSignalsAndStopsAPendingLogin)
{
    Startup s;
    s.SetIsInitiator(1); // a joining participant would wait for the starter first
    int notices = 0;
    s.Start(L"123456789", L"board-1", L"", [&](OnBoardNotifyParm& p) {
        if (p.code == BOARD_NOTIFY_EXIT)
            ++notices;
    });
    // The worker's loop is not run here.
    QCoreApplication::removePostedEvents(&s, QEvent::MetaCall);
    int updates = 0;
    QObject::connect(&s, &Startup::UpdateUI, [&] { ++updates; });
    s.Update(0, 0, L"u", L"n");
    ASSERT_EQ(updates, 1); // the connection works before the notice
    s.handleExitNotify();
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(s.LoginState(), CLoginDelegate::kLoginStopped);
    s.Update(0, 0, L"u", L"n");
    EXPECT_EQ(updates, 1);
}

TEST_F(MainCtrlV1, ClientMutexGoneFinishesTheExitAndLeavesTheProcessToTheHost)
{
    const std::wstring name = L"KmTestClientV1" + std::to_wstring(::getpid());
    const int delay = kowb::ProcessEndDelayMs();
    kowbtest::ProcessEndDelayHook() = 300;
    const struct {
        const char* what;
        bool named;
        bool held;
        bool ends;
    } cases[] = {
        {"client running", true, true, false},
        {"client gone", true, false, true},
        {"no name: no watch", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        exits.clear();
        HANDLE held = c.held ? CreateMutexW(nullptr, FALSE, name.c_str()) : nullptr;
        ASSERT_EQ(held != nullptr, c.held);
        KoBoardStartParm p;
        p.isInitiator = 0; // a viewer only leaves the room
        p.strAppName = c.named ? platform::WideToUtf8(name) : std::string();
        Globals::SetStartParam(p);
        Startup::Instance().SetIsInitiator(0);
        kowb::GuiLoop::ResetQuit();
        auto ctrl = Make();
        QSignalSpy notices(ctrl.get(), &SessionController::triggerExitAction);
        QElapsedTimer clock;
        clock.start();
        ctrl->commonTimer();
        EXPECT_EQ(ctrl->exitRequested(), c.ends);
        if (c.ends) {
            // Finished by the controller's own timer once the delay is over.
            EXPECT_EQ(notices.count(), 0) << "not before the room heard the leave";
            EXPECT_TRUE(notices.wait(5000));
            EXPECT_GE(clock.elapsed(), 300);
            EXPECT_TRUE(kowb::GuiLoop::QuitRequested()) << "the session loop is told to end";
            ctrl->commonTimer();
            EXPECT_FALSE(notices.wait(700)) << "one exit notice only";
        } else {
            EXPECT_FALSE(notices.wait(700));
            EXPECT_FALSE(kowb::GuiLoop::QuitRequested());
        }
        EXPECT_EQ(notices.count(), c.ends ? 1 : 0);
        EXPECT_TRUE(exits.empty()) << "the library never ends the process";
        if (held)
            CloseHandle(held);
    }
    kowb::GuiLoop::ResetQuit();
    kowbtest::ProcessEndDelayHook() = delay;
}

TEST_F(MainCtrlV1, ExitFormsAtOnceOrAfterTheDelay)
{
    const int delay = kowb::ProcessEndDelayMs();
    kowbtest::ProcessEndDelayHook() = 5000;
    const struct {
        const char* what;
        int delayMs;
    } cases[] = {{"at once", 0}, {"after 800 ms", 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kowb::GuiLoop::ResetQuit();
        auto ctrl = Make();
        QSignalSpy notices(ctrl.get(), &SessionController::triggerExitAction);
        QElapsedTimer clock;
        clock.start();
        ctrl->requestExit(c.delayMs);
        ctrl->requestExit(60000); // a later request does not put the end off
        ASSERT_TRUE(notices.wait(5000));
        EXPECT_GE(clock.elapsed(), c.delayMs);
        EXPECT_EQ(notices.count(), 1);
        EXPECT_TRUE(kowb::GuiLoop::QuitRequested());
    }
    EXPECT_TRUE(exits.empty());
    kowb::GuiLoop::ResetQuit();
    kowbtest::ProcessEndDelayHook() = delay;
}

TEST_F(MainCtrlV1, ExternalBarIsOnlyLogged)
{
    ASSERT_EQ(Util::Log::Init(), 1);
    Util::Log::SetLevel(Util::Log::LOG_LEVEL_DEBUG);
    ASSERT_EQ(Util::Log::Change(L"extbar", 0), 1);
    auto ctrl = Make();
    QSignalSpy notices(ctrl.get(), &SessionController::triggerExitAction);
    ctrl->setExternalBar(true);
    ctrl->setExternalBar(false);
    Util::Log::Flush();
    Util::Log::UnInit();
    const std::string text = ReadLogs();
    EXPECT_NE(text.find("Enter CMainControl::setExternalBar, enabled: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Enter CMainControl::setExternalBar, enabled: 0"), std::string::npos);
    EXPECT_FALSE(ctrl->exitRequested());
    EXPECT_EQ(notices.count(), 0);
    EXPECT_TRUE(boxes.empty());
}

// The tool bar's clean clears the whole page.
TEST_F(MainCtrlV1, TheBarsCleanClearsTheWholePage)
{
    ASSERT_EQ(Util::Log::Init(), 1);
    Util::Log::SetLevel(Util::Log::LOG_LEVEL_DEBUG);
    ASSERT_EQ(Util::Log::Change(L"barclean", 0), 1);
    auto ctrl = Make();
    Q_EMIT ctrl->menuBar()->clean();
    Util::Log::Flush();
    Util::Log::UnInit();
    const std::string text = ReadLogs();
    EXPECT_NE(text.find("clearType=0"), std::string::npos) << text;
    EXPECT_EQ(text.find("Enter CMainControl::onRedo"), std::string::npos);
}

TEST(MainCtrlV1Interface, HasNoSignalsOfItsOwnForServiceOrImEvents)
{
    const char* const absent[] = {"joinRoom",       "rejoinRoom",           "SendMsg",
                                  "sgTIMMsgCome",   "sgIMDisconnect",       "sgWebsocketLoginResult",
                                  "sgNetWsTimAppraiseChange", "sgNetOverallAppraiseChange"};
    const QMetaObject& meta = CMainControl::staticMetaObject;
    for (const char* name : absent) {
        SCOPED_TRACE(name);
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            EXPECT_NE(meta.method(i).name(), QByteArray(name));
    }
    // The handlers those signals fed in the newer build are still there.
    for (const char* slot : {"OnWebsocketLoginResult(int32_t)", "OnNetWsTimAppraiseChange(NetOverallAppraise)",
                             "OnNetOverallAppraiseChange(NetOverallAppraise)"})
        EXPECT_GE(meta.indexOfSlot(slot), 0) << slot;
}

// The older controller's own slots and signals: the restore button's click
// and the fold relay, four rights, a clean without a type; none of the
// newer controller's tool, settings or show slots.
TEST(MainCtrlV1Interface, ItsSlotsAndSignalsAreTheOlderOnes)
{
    const QMetaObject& meta = CMainControl::staticMetaObject;
    for (const char* name : {"SelectTextColor", "onUnfold", "onRedo", "onUpdateSettings", "onShow", "toKoToolBar"}) {
        SCOPED_TRACE(name);
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
            EXPECT_NE(meta.method(i).name(), QByteArray(name));
    }
    EXPECT_GE(meta.indexOfSlot("onTrayClicked()"), 0);
    EXPECT_GE(meta.indexOfSignal("toFoldToolBar()"), 0);
    EXPECT_GE(meta.indexOfSlot("onClean()"), 0);
    EXPECT_LT(meta.indexOfSlot("onClean(int)"), 0);
    EXPECT_GE(meta.indexOfSlot("onUpdateUI(int32_t,int32_t,int32_t,int32_t)"), meta.methodOffset());
    EXPECT_LT(meta.indexOfSlot("onUpdateUI(int32_t,int32_t,int32_t,int32_t,int32_t,CString,CString)"),
              meta.methodOffset());
}

// The fold button hides the tool bar and says so; the restore button's
// click brings the tool bar back and hides itself.
TEST_F(MainCtrlV1, TheFoldIsHandedOnAndTheTrayClickUnfolds)
{
    auto ctrl = Make();
    QSignalSpy folded(ctrl.get(), &CMainControl::toFoldToolBar);
    ctrl->onTrayClicked();
    ASSERT_TRUE(ctrl->menuBar()->isVisible());
    Q_EMIT ctrl->menuBar()->fold();
    EXPECT_EQ(folded.count(), 1);
    EXPECT_FALSE(ctrl->menuBar()->isVisible());
    EXPECT_TRUE(ctrl->trayBtn()->isVisible());
    Q_EMIT ctrl->trayBtn()->clicked();
    EXPECT_TRUE(ctrl->menuBar()->isVisible());
    EXPECT_FALSE(ctrl->trayBtn()->isVisible());
    EXPECT_EQ(folded.count(), 1);
}

TEST_F(MainCtrlV1, ServiceEventsRaisedOnAnotherThreadAreHandledOnTheGuiThread)
{
    auto ctrl = Make();
    RaiseOnAnotherThread([] {
        ServiceEvent::LoginResult().emit(1002);
        ServiceEvent::NetOverallAppraiseChange().emit(NetAppraiseWeak);
    });
    // Nothing ran on the raising thread: the boxes and the mark wait for the GUI loop.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(ctrl->netWarnBlink());
    QElapsedTimer clock;
    clock.start();
    while ((boxes.empty() || !ctrl->netWarnBlink()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("[1002] Websocket重连失败")});
    EXPECT_EQ(boxThreads, std::vector<QThread*>{QCoreApplication::instance()->thread()});
    EXPECT_TRUE(ctrl->netWarnBlink());
    EXPECT_TRUE(exits.empty());
}

TEST_F(MainCtrlV1, ServiceEventsStillQueuedWhenTheControllerLetGoAreDropped)
{
    const struct {
        const char* what;
        bool destroy;
    } cases[] = {{"controller destroyed", true}, {"controller let go of the events", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        auto ctrl = Make();
        RaiseOnAnotherThread([] { ServiceEvent::LoginResult().emit(1003); });
        if (c.destroy)
            ctrl.reset();
        else
            ctrl->disconnect();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_TRUE(boxes.empty());
        // Raised once the controller let go, an event is not queued at all.
        RaiseOnAnotherThread([] { ServiceEvent::LoginResult().emit(1003); });
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        EXPECT_TRUE(boxes.empty());
    }
}

// The engine's undo and redo availability: the undo button follows its undo
// bit, the redo bit reaches no button (the bar has none).
TEST_F(MainCtrlV1, UndoFollowsTheEngineAndRedoHasNoButton)
{
    auto ctrl = Make();
    ctrl->onTrayClicked();
    MenuBar* bar = ctrl->menuBar();
    ASSERT_TRUE(bar->isVisible());
    const struct {
        unsigned flags;
        bool undo;
    } cases[] = {{1, true}, {2, false}, {3, true}, {0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        ctrl->OnActionCmdAvailable(c.flags);
        QCoreApplication::processEvents();
        EXPECT_EQ(ctrl->undoRedo(), c.flags);
        EXPECT_EQ(bar->button(MenuBar::kUndo)->isEnabled(), c.undo);
        for (int i = 0; i < MenuBar::kButtonCount; ++i)
            if (i != MenuBar::kUndo && bar->isPresent(i))
                EXPECT_TRUE(bar->button(i)->isEnabled()) << bar->button(i)->text().toStdString();
    }
}
