// The room's side of the share bars and the annotation layer: rights changes
// from the message switch, the engine errors that act through the share tool
// bar, the focus-out filter for the share menus, the layer following the
// room, and the discussion rows of the share more menu.
#include "roompeoplefixture.h"
#include "meetingroomdialogaccess.h"

#include "boardhostroomfixture.h"

#include "dlgsharetoolbar.h"
#include "dlgsharetoolmoremenu.h"
#include "dlgtormsgbox.h"
#include "recordingrtc.h"
#include "testenv.h"
#include "tiphook.h"
#include "toolbarmorewidget.h"
#include "toolbarwidget.h"

#include <Slatehost/roomprotocol.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>
#include <platform/qt/qtmessagepump.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>

namespace {

// Presses a button of the modal box once it is open (looked for every 10 ms
// for at most 5 s).
void WhenModalOpen(const char* button)
{
    const QString name = QString::fromLatin1(button);
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, name, tries] {
        auto* box = qobject_cast<DlgTORMsgBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            if (++*tries > 500) {
                ADD_FAILURE() << "no modal box opened";
                poll->deleteLater();
                poll->stop();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        QPushButton* b = box->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        b->click();
    });
    poll->start(10);
}

class RoomShareHooksTest : public RoomFocusTest {
protected:
    void SetUp() override
    {
        media = std::make_unique<RecordingRtc>();
        RoomFocusTest::SetUp();
        m_noDiscussion = CGlobal::Instance().m_bNoDiscussion;
    }
    void TearDown() override
    {
        DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
        bar->SetMicListShown(false);
        bar->hide();
        DlgTORMsgBox::CloseAll();
        hub->SetMySelfShare(false);
        hub->m_strHelpRequestId.clear();
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = false;
        CGlobal::Instance().m_bNoDiscussion = m_noDiscussion;
        ShareManager::GetInstance().Reset();
        RoomFocusTest::TearDown();
        media.reset();
        TipHook::Clear();
    }
    void PostError(int code) { Post(WM_RTC_ERROR, uintptr_t(code), 0); }
    void PostRights(const FullCustomerInfo& who, bool enable)
    {
        auto* record = new stMsgContent;
        record->acting = who.customer;
        Post(WM_COMMENT_RIGHT_CHANGED, reinterpret_cast<uintptr_t>(record), enable ? 1 : 0);
    }
    ToolBarWidget* Toolbar() const { return room->findChild<ToolBarWidget*>(); }

    std::unique_ptr<RecordingRtc> media;
    bool m_noDiscussion = false;
};

TEST_F(RoomShareHooksTest, RightsChangesReachTheRoomOnlyForParticipantsItHolds)
{
    const struct {
        FullCustomerInfo who;
        bool enable;
        const char* tip; // none: nothing happens
    } cases[] = {
        {Other(2), true, "开启白板批注权限"},
        {Other(2), false, "关闭白板批注权限"},
        {Self(), true, "开启白板批注权限"},
        {Other(9), true, nullptr},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        PostRights(c.who, c.enable);
        const QStringList expected = c.tip ? QStringList{QString::fromUtf8(c.tip)} : QStringList{};
        EXPECT_EQ(Tips(), expected) << c.who.userName;
    }
}

TEST_F(RoomShareHooksTest, ARightsChangeWaitsForAHiddenRoom)
{
    room->hide();
    TipHook::Clear();
    PostRights(Other(3), true);
    EXPECT_TRUE(Tips().isEmpty());
    room->show();
    EXPECT_TRUE(SpinUntil([this] { return Tips() == QStringList{QStringLiteral("开启白板批注权限")}; }, 2000))
        << Tips().join(QLatin1Char('|')).toStdString();
}

TEST_F(RoomShareHooksTest, DeviceErrorsCloseTheDeviceThroughTheShareToolBar)
{
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    const struct {
        int code;
        bool mic;
        int boxType;
        const char* text;
    } cases[] = {
        {3020, true, 1, "您的通话发生异常错误，已自动关闭，请重新开启"},
        {3021, false, 0, "您的视频发生异常错误，已自动关闭，请重新开启"},
    };
    for (const auto& c : cases) {
        TipHook::Clear();
        QSignalSpy mic(bar, &DlgShareToolBar::sigShareToolClickMic);
        QSignalSpy camera(bar, &DlgShareToolBar::sigShareToolClickCamera);
        PostError(c.code);
        QSignalSpy& acted = c.mic ? mic : camera;
        ASSERT_EQ(acted.size(), 1) << c.code;
        EXPECT_TRUE(acted[0][0].toBool()) << "an engine error, not a click";
        EXPECT_EQ((c.mic ? camera : mic).size(), 0) << c.code;
        EXPECT_EQ(Tips(), QStringList{QString::fromUtf8(c.text)});
        EXPECT_NE(DlgTORMsgBox::TypedBox(c.boxType), nullptr) << c.code;
    }
}

TEST_F(RoomShareHooksTest, AFailedShareSoundIsOffUnlessTheUserRetries)
{
    const struct {
        int code;
        const char* button;
        bool on;
    } cases[] = {
        {3018, "pushButtonOK", true},
        {3018, "pushButtonCancel", false},
        {3101, "pushButtonOK", true},
        {3101, "pushButtonCancel", false},
    };
    for (const auto& c : cases) {
        CGlobal::Instance().SetShareAudio(true);
        media->engine->ClearCalls();
        TipHook::Clear();
        WhenModalOpen(c.button);
        PostError(c.code);
        EXPECT_EQ(CGlobal::Instance().GetShareAudio(), c.on) << c.code << " " << c.button;
        std::vector<std::string> expected{"EnableShareAudio(0)"};
        if (c.on)
            expected.push_back("EnableShareAudio(1)");
        EXPECT_EQ(media->engine->CallsStartingWith("EnableShareAudio"), expected) << c.code << " " << c.button;
        const QList<TipRecord> records = TipHook::Records();
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].text, QStringLiteral("共享音频失败，是否重试？"));
        EXPECT_EQ(records[0].parent.data(), room.get());
    }
}

TEST_F(RoomShareHooksTest, TheResolutionQuestionSitsOnTheShareToolBarWhileItShows)
{
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    bar->hide();
    Post(WM_RTC_WARNING, 6101, 0);
    bar->show();
    Post(WM_RTC_WARNING, 6101, 0);
    const QList<TipRecord> records = TipHook::Records();
    ASSERT_EQ(records.size(), 2);
    for (const TipRecord& r : records)
        EXPECT_EQ(r.text, QStringLiteral("当前系统资源占用过高，是否降低共享分辨率保障共享流畅？"));
    EXPECT_EQ(records[0].parent.data(), room.get()) << "a hidden bar is no place for a box";
    EXPECT_EQ(records[1].parent.data(), static_cast<QWidget*>(bar));
}

TEST_F(RoomShareHooksTest, ShareErrorsEndTheOwnShare)
{
    ToolBarWidget* toolbar = Toolbar();
    ASSERT_NE(toolbar, nullptr);
    for (int code : {3022, 3023, 3103}) {
        hub->SetMySelfShare(true);
        TipHook::Clear();
        QSignalSpy end(toolbar, &ToolBarWidget::sigToolbarClickShareScreen);
        PostError(code);
        ASSERT_EQ(end.size(), 1) << code;
        EXPECT_FALSE(end[0][0].toBool()) << code;
        EXPECT_TRUE(end[0][1].toBool()) << "ended at once, " << code;
        EXPECT_EQ(Tips(), QStringList{QStringLiteral("您的共享发生异常错误，已自动关闭，请重新开启")});
        DlgTORMsgBox::CloseAll();
    }
    // Without an own share the box still tells, but nothing is ended.
    hub->SetMySelfShare(false);
    QSignalSpy end(toolbar, &ToolBarWidget::sigToolbarClickShareScreen);
    PostError(3022);
    EXPECT_EQ(end.size(), 0);
}

TEST_F(RoomShareHooksTest, AClosedSharedWindowEndsOnlyAWindowShare)
{
    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareScreen);
    hub->SetMySelfShare(true);
    PostError(3016);
    EXPECT_TRUE(Tips().isEmpty()) << Tips().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(hub->IsMySelfShare()) << "a display share goes on";

    ShareManager::GetInstance().SetShareStatus(ShareManager::ShareWindow);
    media->engine->ClearCalls();
    PostError(3016);
    ASSERT_FALSE(Tips().isEmpty());
    EXPECT_EQ(Tips().first(), QStringLiteral("由于共享的窗口被关闭，屏幕共享已结束"));
    EXPECT_FALSE(hub->IsMySelfShare());
    EXPECT_EQ(ShareManager::GetInstance().GetShareStatus(), ShareManager::NoShare);
    EXPECT_FALSE(media->engine->CallsStartingWith("StopWindowShare").empty());
}

TEST_F(RoomShareHooksTest, FocusLeavingTheRoomReachesOpenShareMenusOnly)
{
    ToolBarWidget* toolbar = Toolbar();
    ASSERT_NE(toolbar, nullptr);
    DlgShareToolBar* bar = DlgShareToolBar::GetInstance();
    QSignalSpy focus(hub, &QGlobalData::sigFocusOut);
    QFocusEvent out(QEvent::FocusOut);
    ASSERT_TRUE(bar->IsNoPopupShown());
    QCoreApplication::sendEvent(toolbar, &out);
    EXPECT_EQ(focus.size(), 0) << "no share menu is open";
    bar->SetMicListShown(true);
    QCoreApplication::sendEvent(toolbar, &out);
    ASSERT_EQ(focus.size(), 1);
    EXPECT_EQ(focus[0][0].value<QObject*>(), static_cast<QObject*>(toolbar));
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(toolbar, &in);
    EXPECT_EQ(focus.size(), 1) << "only a focus that leaves";
}

TEST_F(RoomShareHooksTest, TheRoomAnswersTheMoreMenuAboutItsDiscussionRows)
{
    const struct {
        const char* auth;
        bool inGroup;
        bool entry, help;
    } cases[] = {
        {R"({"auth":"HOST","discuss_status":0,"max_grs":5})", false, true, false},
        {R"({"auth":"HOST","discuss_status":2,"max_grs":5})", true, true, false},
        {R"({"auth":"ADMIN","discuss_status":0,"max_grs":5})", false, false, false},
        {R"({"auth":"ADMIN","discuss_status":1,"max_grs":5})", false, true, false},
        {R"({"auth":"VIEWER","discuss_status":2,"max_grs":5})", true, false, true},
        {R"({"auth":"VIEWER","discuss_status":2,"max_grs":5})", false, false, false},
        {R"({"auth":"HOST","discuss_status":0,"max_grs":0})", false, false, false},
        // A rights text without a group limit still names the role.
        {R"({"auth":"VIEWER","discuss_status":2})", true, false, true},
    };
    for (const auto& c : cases) {
        room->OnGroupDiscussionAuth(QString::fromUtf8(c.auth));
        CKoSignalHelper::GetInstance().m_bInGroupDiscussion = c.inGroup;
        // Asked by name, as the menu asks the room.
        bool entry = !c.entry, help = !c.help;
        ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), "IsGroupDiscussEntryShown", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, entry)));
        ASSERT_TRUE(QMetaObject::invokeMethod(room.get(), "IsHelpEntryShown", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, help)));
        EXPECT_EQ(entry, c.entry) << c.auth << " in group " << c.inGroup;
        EXPECT_EQ(help, c.help) << c.auth << " in group " << c.inGroup;
    }
}

TEST_F(RoomShareHooksTest, APendingHelpRequestTurnsTheHelpRowIntoItsCancel)
{
    auto helpCaption = [] {
        DlgShareToolMoreMenu::State s = DlgShareToolMoreMenu::CurrentState();
        s.helpEntry = true;
        for (const DlgShareToolMoreMenu::Row& row : DlgShareToolMoreMenu::VisibleRows(s))
            if (row.item == DlgShareToolMoreMenu::ItemHelp)
                return row.caption;
        return QString();
    };
    hub->m_strHelpRequestId.clear();
    EXPECT_EQ(helpCaption(), QStringLiteral("请求帮助"));
    hub->m_strHelpRequestId = QStringLiteral("me-1700000000");
    EXPECT_EQ(helpCaption(), QStringLiteral("取消帮助"));
}

TEST(ShareMoreMenuHelpTest, TheHelpRowAsksOrCancelsByThePendingRequest)
{
    km::test::TempHome home;
    ClientFixture client;
    QGlobalData* hub = QGlobalData::Instance();
    ToolBarMoreWidget panel(3);
    DlgShareToolMoreMenu* menu = DlgShareToolMoreMenu::GetInstance();
    ASSERT_GT(panel.ConnectShareToolMoreMenu(menu), 0);
    QSignalSpy help(hub, &QGlobalData::sigToolbarClickHelp);
    hub->m_strHelpRequestId.clear();
    emit menu->sigShareToolMoreMenuClickHelp();
    hub->m_strHelpRequestId = QStringLiteral("me-1700000000");
    emit menu->sigShareToolMoreMenuClickHelp();
    hub->m_strHelpRequestId.clear();
    ASSERT_EQ(help.size(), 2);
    EXPECT_TRUE(help[0][0].toBool()) << "no request yet: ask";
    EXPECT_FALSE(help[1][0].toBool()) << "a pending request: cancel it";
}

// ---- the annotation layer follows the room ------------------------------------------

class RoomNoteFollowTest : public BoardHostRoomFixture {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(UseTestHost("a-board-key-for-following")); }
    void TearDown() override
    {
        StopUsingTestHost();
        TipHook::Clear();
    }
    static int Calls() { return MeetingRoomDialogTestAccess::KeepNoteBoardPosCalls(); }
    // Whether the room's events asked for the layer's place within limitMs.
    static bool AskedWithin(int since, int limitMs)
    {
        return SpinUntil([since] { return Calls() > since; }, limitMs);
    }
};

TEST_F(RoomNoteFollowTest, TheLayerOverAnothersShareFollowsTheRoomsMovesResizesAndStates)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-follow");
    MeetingRoomDialog r(nullptr, host);
    r.setGeometry(100, 100, 1204, 718);
    r.show();
    r.StartupBoardNote();
    ASSERT_TRUE(r.Board().IsWhiteboardRunning());
    ASSERT_TRUE(SpinUntil([&] { return Report().find("copydata 1 144 cr-follow ") != std::string::npos; }))
        << Report();
    // The keep-position run ends first, so only the room's events ask below.
    while (MeetingRoomDialogTestAccess::Annotation(r).IsKeepNotePosRunning())
        r.slKeepNotePosTmr();

    int before = Calls();
    r.move(r.pos() + QPoint(40, 30));
    EXPECT_TRUE(AskedWithin(before, 1000)) << "move";

    before = Calls();
    r.resize(r.size() + QSize(60, 40));
    EXPECT_TRUE(AskedWithin(before, 2000)) << "resize, 300 ms later";

    // Minimising keeps the geometry: only the state change asks.
    SpinUntil([] { return false; }, 400); // past the resize's 300 ms
    before = Calls();
    r.setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(AskedWithin(before, 1000)) << "window state";
    r.setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();

    // Over no share of another participant the room's events ask nothing.
    CGlobal::Instance().SetOtherShareScreen(false);
    SpinUntil([] { return false; }, 400); // past a resize's pending 300 ms
    before = Calls();
    r.move(r.pos() + QPoint(-20, 10));
    r.resize(r.size() - QSize(30, 20));
    r.setWindowState(Qt::WindowMaximized);
    SpinUntil([] { return false; }, 500);
    EXPECT_EQ(Calls(), before);
    r.Board().TerminateProcessShareBoard();
}

// The board's tool bar stands above the room's, told before the share's
// view has a place (a room just maximised) and again to a host that had no
// window when it was first worked out.
TEST_F(RoomNoteFollowTest, TheBoardsToolBarIsToldTheRoomsToolBarWithoutAPlaceForTheShareYet)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    CKoSignalHelper::GetInstance().SetCommentRoomCode("cr-bar");
    MeetingRoomDialog r(nullptr, host);
    r.setGeometry(100, 100, 1204, 718);
    r.show();
    ASSERT_NE(r.GetToolBar(), nullptr);
    r.GetToolBar()->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(r.GetToolBar()->isVisible());
    r.StartupBoardNote();
    ASSERT_TRUE(r.Board().IsWhiteboardRunning());
    r.KeepNoteBoardPos(); // the host has no window yet
    ASSERT_TRUE(SpinUntil([&] { return Report().find("copydata 1 144 cr-bar ") != std::string::npos; }))
        << Report();
    while (MeetingRoomDialogTestAccess::Annotation(r).IsKeepNotePosRunning())
        r.slKeepNotePosTmr();
    r.GetToolBar()->show();
    QCoreApplication::processEvents();
    r.KeepNoteBoardPos();
    const int top = r.GetToolBar()->mapToGlobal(QPoint(0, 0)).y();
    const std::string want =
        "mt2wb " + std::to_string(slatehost::room::WP_REQ_MOVE_TOOLBAR) + " " + std::to_string(top);
    EXPECT_TRUE(SpinUntil([&] { return Report().find(want) != std::string::npos; })) << Report();
    r.Board().TerminateProcessShareBoard();
}

TEST_F(RoomNoteFollowTest, WithoutAnAnnotationLayerTheRoomsEventsAskNothing)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    MeetingRoomDialog r(nullptr, host);
    r.setGeometry(100, 100, 1204, 718);
    r.show();
    ASSERT_FALSE(r.Board().IsWhiteboardRunning());
    SpinUntil([] { return false; }, 100);
    const int before = Calls();
    r.move(r.pos() + QPoint(40, 30));
    r.resize(r.size() + QSize(60, 40));
    r.setWindowState(Qt::WindowMaximized);
    SpinUntil([] { return false; }, 500);
    EXPECT_EQ(Calls(), before);
}

} // namespace
