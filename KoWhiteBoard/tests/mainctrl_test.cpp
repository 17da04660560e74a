// The session controller on its own: the initial show type, the answers to
// failed room requests, folding, the network appraisal, the IM relay and the
// client watch.

#include "sessionendrecorder.h"
#include "mainctrl.h"

#include "canvas.h"
#include "clearmenu.h"
#include "globals.h"
#include "sharedbox.h"
#include "menubar.h"
#include "sessionend.h"
#include "startup.h"
#include "tab.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Service/serviceevent.h>
#include <Common/xdata/xdatavalue.h>
#include <platform/sync.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <platform/text.h>
#include "msgboxes.h"
#include <QSignalSpy>
#include <QThread>

#include "boardlogs.h"
#include "ownboardfolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using kowb::test::ReadLogs;

// Holds what every controller test shares: the role written to the globals, and recorders in place
// of the critical box and the process end. A test picks a role with Session, builds the controller
// with Make, drives it by direct calls or events, then reads boxes and exits. The order matters,
// as each test here sets its role before building the controller that should have it.
class MainCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Util::Path::SetIsKoIMChannel(true); // no IM group information: the connect goes nowhere
        kowbtest::CriticalBoxHook() = [this](const QString& t) { boxes.push_back(t); };
        kowbtest::EndProcessHook() = [this](int code) { exits.push_back(code); };
        // The default role is the starter of a whiteboard. Tests for a viewer or an annotation
        // call Session again before Make.
        Session(1, 0);
    }
    // These values are process-wide, so a viewer or annotation role set by one test would
    // otherwise carry over into the next one.
    void TearDown() override
    {
        Globals::SetStartParam(KoBoardStartParm());
        Globals::SetSettings(_WhiteboardSettings_{});
        Util::Path::SetIsKoIMChannel(false);
    }
    // The role is kept in several places that must agree: the start parameters, the settings and
    // the Startup instance. Session(0, 1), for example, gives isInitiator 0, isAnnotate 1 and
    // bIsLayer true. An empty clientMutex means there is no client to watch.
    void Session(int initiator, int annotate, const std::string& clientMutex = std::string())
    {
        KoBoardStartParm p;
        p.isInitiator = initiator;
        p.isAnnotate = annotate;
        p.strClientMutex = clientMutex;
        Globals::SetStartParam(p);
        Globals::SetBoardTypeName(annotate ? QStringLiteral("批注") : QStringLiteral("白板"));
        _WhiteboardSettings_ s{};
        s.bIsLayer = annotate != 0;
        Globals::SetSettings(s);
        Startup::Instance().SetIsInitiator(initiator);
    }
    // An empty object takes the place of the join reply. The caller owns the controller, so it
    // ends with the caller's scope, which the Live() checks rely on.
    std::unique_ptr<CMainControl> Make()
    {
        Util::XData::Value data = Util::XData::ValueBase::CreateObject(0);
        return std::make_unique<CMainControl>(L"room-1", L"room-1", data);
    }
    std::vector<QString> boxes;
    std::vector<int> exits;
    OwnBoardFolders m_folders;
};

} // namespace

TEST_F(MainCtrlTest, InitialShowType)
{
    // A menuState of 0 means the row leaves the initial state alone. Such rows come first, so none
    // of them runs after a row that has set it. The last row shows the override: a whiteboard
    // viewer gets 2 by default, but 1 once the menu state is set to 1.
    const struct {
        int initiator, annotate, menuState, showType;
    } cases[] = {{1, 0, 0, 1}, {0, 0, 0, 2}, {1, 1, 0, 0}, {0, 1, 2, 2}, {0, 0, 1, 1}};
    for (const auto& c : cases) {
        Session(c.initiator, c.annotate);
        if (c.menuState)
            CMainControl::SetMenuInitState(c.menuState);
        auto ctrl = Make();
        // The failure text is the three inputs run together, so "012" is the viewer of an
        // annotation with menu state 2.
        EXPECT_EQ(ctrl->toolbarShowType(), c.showType) << c.initiator << c.annotate << c.menuState;
        EXPECT_EQ(CMainControl::Live(), ctrl.get());
        EXPECT_EQ(CMeetingHub::GetMeetingHandler(), static_cast<CMeetingHandler*>(ctrl.get()));
        EXPECT_EQ(ctrl->channelState(), 1); // the group session was asked to connect
    }
    // Each round's controller was destroyed at the end of its round, and the last one must have
    // cleared the live pointer.
    EXPECT_EQ(CMainControl::Live(), nullptr);
}

TEST_F(MainCtrlTest, FailedRequestsTable)
{
    auto ctrl = Make();
    // Code 10000002 picks the time-out text, which carries no number; other codes that open a box
    // are put in front of the text, so 9 gives "[9] ...". An exit code of -1 follows a box, while
    // a failed room.board.stop opens none and ends the process with the request's own code, here
    // 5. Unknown commands are ignored.
    const struct {
        const wchar_t* cmd;
        int code;
        const char* box; // empty: none
        int exitCode;    // 0: the process goes on
    } cases[] = {
        {L"room.board.lock", 10000002, "锁定白板超时，请稍后再试", 0},
        {L"room.board.unlock", 10000002, "解锁白板超时，请稍后再试", 0},
        {L"room.board.unlock", 7, "[7] 锁定白板失败，请稍后再试", 0},
        {L"room.board.whiteboard.list.get", 9, "[9] 获取白板列表失败，请稍后再试", 0},
        {L"room.board.start", 10000002, "新建白板超时，请稍后再试", -1},
        {L"room.board.start", 4, "[4] 新建白板失败，请稍后再试", -1},
        {L"room.board.stop", 5, "", 5},
        {L"room.share.stop", 3, "[3] 停止共享失败，请稍后再试", -1},
        {L"room.board.status", 3, "", 0},
        {L"no.such.command", 3, "", 0},
    };
    // All rows use one controller, so both records are emptied first; otherwise a row expecting
    // silence would see the previous row's box.
    for (const auto& c : cases) {
        boxes.clear();
        exits.clear();
        ctrl->OnMsgSend(c.code, CString(c.cmd), nullptr, nullptr);
        if (std::string(c.box).empty())
            EXPECT_TRUE(boxes.empty()) << c.code;
        else
            EXPECT_EQ(boxes, std::vector<QString>{QString::fromUtf8(c.box)});
        if (c.exitCode)
            EXPECT_EQ(exits, std::vector<int>{c.exitCode});
        else
            EXPECT_TRUE(exits.empty());
    }
    // A status time-out retries after 3 s; the material refusal says nothing.
    boxes.clear();
    ctrl->OnMsgSend(10000002, CString(L"room.status.get"), nullptr, nullptr);
    EXPECT_TRUE(ctrl->retryTimerRunning());
    EXPECT_TRUE(boxes.empty());
    ctrl->OnMaterialUploadResult(10000004, nullptr);
    EXPECT_TRUE(boxes.empty());
    // Any code without special handling would do here; 12 shows that the number reaches the text.
    ctrl->OnMaterialUploadResult(12, nullptr);
    EXPECT_EQ(boxes, std::vector<QString>{QStringLiteral("[12] 上传素材失败，请稍后再试")});
}

// The tool bar's redo and clean reach the canvas: the redo, and the clean
// of the kind the bar names.
TEST_F(MainCtrlTest, TheBarsRedoAndCleanReachTheCanvas)
{
    // The canvas calls are observed only through their log lines, so the log must be open at debug
    // level before the signals are emitted.
    ASSERT_EQ(Util::Log::Init(), 1);
    Util::Log::SetLevel(Util::Log::LOG_LEVEL_DEBUG);
    ASSERT_EQ(Util::Log::Change(L"barcalls", 0), 1);
    auto ctrl = Make();
    // The test emits the bar's own signals, so it covers the wiring made by the controller as well
    // as the slots. No events are processed before the log is closed, so the slots have to run
    // inside the emit.
    Q_EMIT ctrl->menuBar()->clean(2);
    Q_EMIT ctrl->menuBar()->redo();
    // Flushed and closed before reading, so that the lines are in the files by then.
    Util::Log::Flush();
    Util::Log::UnInit();
    const std::string text = ReadLogs();
    EXPECT_NE(text.find("clearType=2"), std::string::npos) << text;
    // A 0 here would mean that the kind named by the bar was lost on the way.
    EXPECT_EQ(text.find("clearType=0"), std::string::npos);
    EXPECT_NE(text.find("Enter CMainControl::onRedo"), std::string::npos);
}

TEST_F(MainCtrlTest, FoldAndUnfold)
{
    auto ctrl = Make();
    // Bar and tray button take turns: folding gives show type 2 with only the tray button visible,
    // unfolding gives 1 with only the bar.
    ctrl->onFold();
    EXPECT_EQ(ctrl->toolbarShowType(), 2);
    EXPECT_TRUE(ctrl->trayBtn()->isVisible());
    EXPECT_FALSE(ctrl->menuBar()->isVisible());
    ctrl->onUnfold();
    EXPECT_EQ(ctrl->toolbarShowType(), 1);
    EXPECT_TRUE(ctrl->menuBar()->isVisible());
    EXPECT_FALSE(ctrl->trayBtn()->isVisible());

    // Without the edit right the host cannot unfold.
    Session(0, 0);
    auto viewer = Make();
    viewer->foldToolbar(true);
    EXPECT_EQ(viewer->toolbarShowType(), 2);
    viewer->foldToolbar(false);
    EXPECT_EQ(viewer->toolbarShowType(), 2);
    // The same foldToolbar(false) left the type at 2 just before; with the edit right it now gives
    // 1.
    viewer->setOpenEdit(true);
    viewer->foldToolbar(false);
    EXPECT_EQ(viewer->toolbarShowType(), 1);
}

TEST_F(MainCtrlTest, ToolBarFollowsRightsOnceTheBoardAndGroupAreReady)
{
    Session(0, 0);
    auto ctrl = Make();
    // Both steps, the available commands and the group join, come before the first update, so the
    // hidden bar below is due to the missing right and not to a board that is not ready.
    ctrl->OnActionCmdAvailable(3);
    ctrl->OnTIMJoinRoom(0); // IM-channel mode: the group is joined
    ctrl->UpdateWhiteBoardToolBarUI();
    EXPECT_FALSE(ctrl->menuBar()->isVisible()); // a viewer without edit right
    EXPECT_FALSE(ctrl->trayBtn()->isVisible());
    EXPECT_EQ(ctrl->tools().opType(), 0);
    // Only the second argument, sharable, is 1, and that is what opens editing for the viewer.
    ctrl->onUpdateUI(0, 1, 0, 0, 0, CString(), CString()); // editing opened
    EXPECT_TRUE(ctrl->getOpenEdit());
    EXPECT_TRUE(ctrl->trayBtn()->isVisible()); // folded by default for a viewer
    ctrl->onUnfold();
    ctrl->UpdateWhiteBoardToolBarUI();
    EXPECT_TRUE(ctrl->menuBar()->isVisible());
    EXPECT_EQ(ctrl->tools().opType(), 2);
    EXPECT_TRUE(ctrl->menuBar()->button(MenuBar::kUndo)->isEnabled());
    EXPECT_FALSE(ctrl->tab()->isEnabled()); // the navigator is the starter's
    ctrl->OnResetOpType();
    // Delivers whatever is still queued after the reset, so the next update sees its result
    // without a running event loop.
    QCoreApplication::sendPostedEvents();
    ctrl->UpdateWhiteBoardToolBarUI();
    EXPECT_EQ(ctrl->tools().opType(), 1);
    ctrl->onShow(false);
    EXPECT_FALSE(ctrl->menuBar()->isVisible());
    EXPECT_EQ(ctrl->tools().opType(), 0);
}

TEST_F(MainCtrlTest, AppraisalFoldsOnTroubleAndKeepsQuietOnRepeats)
{
    auto ctrl = Make();
    // Attached after construction, so only updates caused by the appraisals count: weak, weak,
    // smooth gives 1, 1, 2.
    QSignalSpy updates(ctrl.get(), &CMainControl::updateWbUI);
    ctrl->OnNetOverallAppraiseChange(NetAppraiseWeak);
    EXPECT_TRUE(ctrl->netWarnBlink());
    EXPECT_TRUE(ctrl->menuBar()->isDisConnect());
    EXPECT_EQ(ctrl->toolbarShowType(), 2); // the bar folded itself
    ctrl->OnNetOverallAppraiseChange(NetAppraiseWeak);
    EXPECT_EQ(updates.count(), 1);
    ctrl->OnNetOverallAppraiseChange(NetAppraiseSmooth);
    EXPECT_FALSE(ctrl->netWarnBlink());
    EXPECT_FALSE(ctrl->menuBar()->isDisConnect());
    EXPECT_EQ(updates.count(), 2);
    // Logon results other than 0 and 30000001 change nothing.
    ctrl->OnWebsocketLoginResult(20000000);
    EXPECT_FALSE(ctrl->wsLoggedOn());
}

TEST_F(MainCtrlTest, ServiceEventsRaisedOnAnotherThreadAreHandledOnTheGuiThread)
{
    auto ctrl = Make();
    std::thread service([] { ServiceEvent::NetOverallAppraiseChange().emit(NetAppraiseWeak); });
    // The join guarantees that the emit has returned. This thread has processed no events since,
    // so a blink already set could only have come from the service's thread.
    service.join();
    EXPECT_FALSE(ctrl->netWarnBlink()) << "nothing ran on the service's thread";
    // Waits for the queued call in up to 50 rounds of at most 20 ms each, about one second, and
    // stops as soon as the blink is set.
    for (int i = 0; i < 50 && !ctrl->netWarnBlink(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(ctrl->netWarnBlink());
    EXPECT_TRUE(ctrl->menuBar()->isDisConnect());
}

namespace {
// Plays the engine's side of the service events and writes each call as one string. onGui latches:
// a single call on another thread leaves it false for good.
struct Heard {
    std::vector<std::string> sends, messages;
    bool onGui = true;
    void onSend(const char* mid, const char*, const char*, const char*, int code, const char*, const char*)
    {
        onGui = onGui && QThread::currentThread() == qApp->thread();
        sends.push_back(std::string(mid) + " " + std::to_string(code));
    }
    void onMessage(const char* a, const char* b, const char* c, const char* gid, const char* guid, int64_t t,
                   const char* msg)
    {
        onGui = onGui && QThread::currentThread() == qApp->thread();
        messages.push_back(std::string(a) + b + c + "|" + gid + "|" + guid + "|" + std::to_string(t) + "|" + msg);
    }
};
} // namespace

TEST_F(MainCtrlTest, ImTrafficReachesTheEngineOnTheGuiThread)
{
    auto ctrl = Make();
    Heard heard;
    ServiceEvent::OnSend().connect(&heard, &Heard::onSend);
    ServiceEvent::OnMessage().connect(&heard, &Heard::onMessage);
    std::thread tunnel([] {
        Globals::ImMessageEvent().emit("m1", "", "g", "g", "u7", 99, "白板消息");
        Globals::ImSendEvent().emit("m2", "", "g", "g", 0, "", "x");
        Globals::ImDisconnectEvent().emit(0);
    });
    tunnel.join();
    EXPECT_TRUE(heard.messages.empty()); // nothing ran on the tunnel's thread
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The three leading fields arrive empty, so "m1" is not passed on, and the time 99 arrives as
    // 0; group, user and text come through unchanged.
    EXPECT_EQ(heard.messages, std::vector<std::string>{"|g|u7|0|白板消息"});
    EXPECT_EQ(heard.sends, std::vector<std::string>{"m2 0"});
    EXPECT_TRUE(heard.onGui);
    EXPECT_TRUE(ctrl->menuBar()->isDisConnect());
    // heard lives on the stack and has nothing that would disconnect it, so the events must drop
    // its address before it goes out of scope.
    ServiceEvent::OnSend().disconnect(&heard);
    ServiceEvent::OnMessage().disconnect(&heard);
}

TEST_F(MainCtrlTest, ClientGoneEndsTheSession)
{
    // The process id keeps test processes running at the same time from sharing a mutex.
    const std::wstring name = L"KmTestClient" + std::to_wstring(::getpid());
    HANDLE held = CreateMutexW(nullptr, FALSE, name.c_str());
    ASSERT_NE(held, nullptr);
    Session(0, 0, platform::WideToUtf8(name)); // a viewer only leaves the room
    auto ctrl = Make();
    // The timer's handler is called directly, so no real time has to pass. While the mutex is
    // held, the client counts as alive.
    ctrl->commonTimer();
    EXPECT_TRUE(exits.empty());
    // This is the test's only handle to the mutex; closing it plays the client's end, which the
    // next tick must notice.
    CloseHandle(held);
    ctrl->commonTimer();
    EXPECT_EQ(exits, std::vector<int>{0});
    // No name: no watch.
    exits.clear();
    Session(1, 0, std::string());
    auto other = Make();
    other->commonTimer();
    EXPECT_TRUE(exits.empty());
}

TEST_F(MainCtrlTest, CloseAsksInAWhiteboardAndHidesAnAnnotation)
{
    auto ctrl = Make();
    QSignalSpy exitsAsked(ctrl.get(), &CMainControl::triggerExitAction);
    ctrl->OnClose();
    DlgTORMsgBox* box = VisibleSharedBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->textLabel()->text(), QStringLiteral("是否要结束白板共享？"));
    box->cancelButton()->click();
    EXPECT_EQ(exitsAsked.count(), 0);
    // The box is shared, so the pointer taken after the first close is used again for the second.
    // Cancel asked for no exit; OK asks for exactly one.
    ctrl->OnClose();
    box->okButton()->click();
    EXPECT_EQ(exitsAsked.count(), 1);

    Session(1, 1);
    auto annotation = Make();
    QSignalSpy annotationExits(annotation.get(), &CMainControl::triggerExitAction);
    annotation->OnClose();
    EXPECT_EQ(annotationExits.count(), 0);
}
