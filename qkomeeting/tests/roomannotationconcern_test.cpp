// The annotation on its own: a plain widget for the room and a host that
// stands for the whiteboard host program and writes down what it is asked.
#include "roomannotation.h"

#include "dlgwhiteboardannotationauth.h"
#include "koboardhelper.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sharemanager.h>

#include <testsupport/temphome.h>

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct BoardState {
    bool running = false;
    bool annotates = false;
    QStringList asked;
    const QWidget* toolBar = nullptr;
};

class RecordingHost : public RoomAnnotationHost {
public:
    explicit RecordingHost(BoardState& state) : b(state) {}
    bool BoardRunning() const override { return b.running; }
    bool BoardAnnotates() const override { return b.annotates; }
    void StartBoardNote() override { b.asked << QStringLiteral("start note"); }
    void ContinueBoard() override { b.asked << QStringLiteral("continue"); }
    WhiteboardHostLink* BoardLink() const override { return nullptr; }
    bool BoardToolBarToldAt(int) const override { return false; }
    void MoveBoardToolBar(int bottom) override { b.asked << QStringLiteral("tool bar %1").arg(bottom); }
    void ShowBoardCanvas(bool show) override { b.asked << QStringLiteral("canvas %1").arg(show); }
    const QWidget* ToolBar() const override { return b.toolBar; }

private:
    BoardState& b;
};

class RoomAnnotationConcernTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room = std::make_unique<QWidget>();
        room->resize(800, 600);
        room->show();
        annotation = new RoomAnnotation(room.get(), std::make_unique<RecordingHost>(board));
        annotation->MakeWindows();
        TipHook::Clear();
    }
    void TearDown() override
    {
        room.reset();
        ShareManager::GetInstance().Reset();
        CGlobal::Instance().SetOtherShareScreen(false);
        CKoBoardHelper::GetInstance().SetOpenComments(false);
        TipHook::Clear();
    }

    km::test::TempHome home;
    ClientFixture client;
    BoardState board;
    std::unique_ptr<QWidget> room;
    RoomAnnotation* annotation = nullptr;
};

TEST_F(RoomAnnotationConcernTest, TheOwnShareAnnotateButtonAsksForTheLayerOnlyOverADesktop)
{
    const struct {
        int status;
        bool started;
        const char* tip;
    } cases[] = {
        {ShareManager::ShareWindow, false, "当前共享不支持批注"},
        {ShareManager::ShareWhiteboard, false, "当前共享不支持批注"},
        {ShareManager::ShareScreen, true, "开始请求共享批注..."},
        {ShareManager::ShareHdmiInput, true, "开始请求共享批注..."},
    };
    for (const auto& c : cases) {
        board.asked.clear();
        TipHook::Clear();
        CKoBoardHelper::GetInstance().SetOpenComments(false);
        ShareManager::GetInstance().SetShareStatus(ShareManager::ShareStatus(c.status));

        annotation->OnClickOpenComments();

        ASSERT_FALSE(TipHook::Texts().isEmpty()) << c.status;
        EXPECT_EQ(TipHook::Texts().first(), QString::fromUtf8(c.tip)) << c.status;
        EXPECT_EQ(board.asked.contains("start note"), c.started) << c.status;
        EXPECT_EQ(CKoBoardHelper::GetInstance().GetOpenComments(), c.started) << c.status;
    }
}

TEST_F(RoomAnnotationConcernTest, TheViewersAnnotateButtonNeedsAnothersScreenShownLarge)
{
    const struct {
        bool otherScreen, smallWindow, started;
        const char* tip;
    } cases[] = {
        {true, true, false, "共享在小窗时不支持批注"},
        {false, false, false, "当前共享不支持批注"},
        {true, false, true, "正在初始化共享批注..."},
    };
    for (const auto& c : cases) {
        board.asked.clear();
        TipHook::Clear();
        CGlobal::Instance().SetOtherShareScreen(c.otherScreen);
        ShareManager::GetInstance().SetShareScreenInSmallWnd(c.smallWindow);

        annotation->OnClickOpenComments2();

        ASSERT_FALSE(TipHook::Texts().isEmpty()) << c.tip;
        EXPECT_EQ(TipHook::Texts().first(), QString::fromUtf8(c.tip));
        EXPECT_EQ(board.asked.contains("start note"), c.started) << c.tip;
    }
}

TEST_F(RoomAnnotationConcernTest, TheLayerFollowsTheRoomOnlyOverAnothersShareWhileAnnotating)
{
    const struct {
        bool otherShare, running, annotates, follows;
    } cases[] = {
        {true, true, true, true},   {false, true, true, false}, {true, false, true, false},
        {true, true, false, false}, {false, false, false, false},
    };
    for (const auto& c : cases) {
        CGlobal::Instance().SetOtherShareScreen(c.otherShare);
        board.running = c.running;
        board.annotates = c.annotates;
        const int before = RoomAnnotation::KeepNoteBoardPosCalls();

        annotation->FollowRoom();

        EXPECT_EQ(RoomAnnotation::KeepNoteBoardPosCalls() - before, c.follows ? 1 : 0)
            << c.otherShare << c.running << c.annotates;
    }
}

TEST_F(RoomAnnotationConcernTest, AfterAResizeTheLayerWaitsForTheShareVideosNewPlace)
{
    CGlobal::Instance().SetOtherShareScreen(true);
    board.running = board.annotates = true;
    const int before = RoomAnnotation::KeepNoteBoardPosCalls();

    annotation->FollowRoom(30);

    EXPECT_EQ(RoomAnnotation::KeepNoteBoardPosCalls(), before) << "not at once";
    EXPECT_TRUE(SpinUntil([&] { return RoomAnnotation::KeepNoteBoardPosCalls() == before + 1; }, 2000));

    // The share that ended meanwhile takes the wait along.
    annotation->FollowRoom(30);
    CGlobal::Instance().SetOtherShareScreen(false);
    SpinUntil([] { return false; }, 150);
    EXPECT_EQ(RoomAnnotation::KeepNoteBoardPosCalls(), before + 1);
}

TEST_F(RoomAnnotationConcernTest, TheAnnotationRoomContinuesTheHostOnlyForItsOwnShareOrAValidRecord)
{
    CKoBoardHelper& helper = CKoBoardHelper::GetInstance();
    annotation->OnApplyShareComments();
    EXPECT_EQ(board.asked, QStringList({"continue"})) << "the own share's layer takes the next step";

    board.asked.clear();
    CGlobal::Instance().SetOtherShareScreen(true);
    annotation->OnApplyShareComments();
    EXPECT_TRUE(board.asked.isEmpty()) << "over another's share the layer is only shown";
    helper.SetOpenComments(false);

    const struct {
        const char* json;
        bool continues;
    } cases[] = {
        {"", false}, {"not json", false}, {"[1,2", false}, {"{\"room\":\"x\"}", true},
    };
    for (const auto& c : cases) {
        board.asked.clear();
        annotation->OnSysCreateComments(QString::fromUtf8(c.json));
        EXPECT_EQ(board.asked.contains("continue"), c.continues) << c.json;
    }
}

TEST_F(RoomAnnotationConcernTest, TheRightsChangeIsToldAndTheHostsAskShowsTheRightsDialog)
{
    annotation->OnCommentRightChanged(nullptr, true);
    annotation->OnCommentRightChanged(nullptr, false);
    EXPECT_EQ(TipHook::Texts(), QStringList({QStringLiteral("开启白板批注权限"), QStringLiteral("关闭白板批注权限")}));

    ASSERT_NE(annotation->AuthDialog(), nullptr);
    EXPECT_FALSE(annotation->AuthDialog()->isVisible());
    annotation->ShowAuthDialog();
    EXPECT_TRUE(annotation->AuthDialog()->isVisible());
}

TEST_F(RoomAnnotationConcernTest, AKeepRunEndsAfterItsTicks)
{
    annotation->StartKeepingPos();
    ASSERT_TRUE(annotation->IsKeepNotePosRunning());
    for (int i = RoomAnnotation::KeepNotePosTicks(); i < RoomAnnotation::kKeepNotePosTicks - 1; ++i)
        annotation->slKeepNotePosTmr();
    EXPECT_TRUE(annotation->IsKeepNotePosRunning());
    annotation->slKeepNotePosTmr();
    EXPECT_FALSE(annotation->IsKeepNotePosRunning());
    EXPECT_EQ(RoomAnnotation::KeepNotePosTicks(), 0);
}

} // namespace
