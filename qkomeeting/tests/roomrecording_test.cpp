// The room's local recording on its own: a plain widget in place of the
// room, a recording host and the real recording bar.
#include "roomrecording.h"

#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "quality/recordfloatbar.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QGuiApplication>
#include <QScreen>
#include <QStorageInfo>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Checks the local recording by driving RoomRecording directly and reading back what it tells this
// host: tips are collected, state changes counted, and the right to record and the room's geometry
// are plain fields a test sets. The first test needs no widget and feeds geometry to the static
// PlaceFor. The others share a fixture in which the host belongs to the recording, so tests reach
// it through a raw pointer. Changed surroundings take effect when PlaceBar is called, and the
// shared message box and the free-space limit are process-wide, so TearDown puts them back.
class RecordingHost : public RoomRecordingHost {
public:
    bool MayRecord() const override { return mayRecord; }
    void Tip(const QString& text) override { tips << text; }
    void RecordingChanged() override { ++changes; }
    RecordBarSurroundings BarSurroundings() const override { return surroundings; }

    bool mayRecord = true;
    QStringList tips;
    int changes = 0;
    RecordBarSurroundings surroundings;
};

// Two rules cover the table. The bar is on top just when the own share runs without extended mode,
// and it moves when it is on top or has not been dragged. A dragged bar thus keeps its place
// except over a one-desktop share.
TEST(RoomRecordingPlace, FollowsTheRoomOrStaysOnTopOfTheOwnShare)
{
    RecordBarSurroundings room;
    room.room = QPoint(100, 50);
    room.roomHeight = 700;
    room.toolBarY = 620;
    room.shareArea = QRect(1920, 0, 1280, 984);
    // With a bar 48 high the expected points work out as follows: x is 100 - 4 = 96, above the
    // tool bar y is 50 + 620 - 48 - 14 = 608, at the room's foot 50 + 700 - 48 - 104 = 598, and
    // over the share the corner (1920, 0) plus (10, 28) gives (1930, 28).
    const int h = 48;
    const struct {
        const char* name;
        bool share, extended, moved;
        QPoint pos;
        bool onTop, move;
    } cases[] = {
        {"above the tool bar", false, false, false, {96, 50 + 620 - 48 - 14}, false, true},
        {"a dragged bar stays", false, false, true, {96, 50 + 620 - 48 - 14}, false, false},
        {"extended mode ignores no share", false, true, false, {96, 50 + 620 - 48 - 14}, false, true},
        {"own share, one desktop", true, false, false, {1930, 28}, true, true},
        {"own share moves even a dragged bar", true, false, true, {1930, 28}, true, true},
        {"own share, extended: room's foot", true, true, false, {96, 50 + 700 - 48 - 104}, false, true},
        {"own share, extended, dragged", true, true, true, {96, 50 + 700 - 48 - 104}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordBarSurroundings s = room;
        s.ownShare = c.share;
        s.dualExtended = c.extended;
        const RecordBarPlace place = RoomRecording::PlaceFor(s, h, c.moved);
        EXPECT_EQ(place.onTop, c.onTop);
        EXPECT_EQ(place.move, c.move);
        // A place that is not to be applied has no promised position, so pos is compared just for
        // the moving cases.
        if (c.move) {
            EXPECT_EQ(place.pos, c.pos);
        }
    }
}

class RoomRecordingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // No minimum of free space, so how full the test machine's disk is cannot keep a recording
        // from starting.
        CGlobal::Instance().SetStoreMinFreeSpace(0);
        room = std::make_unique<QWidget>();
        room->setGeometry(80, 60, 900, 700);
        room->show();
        auto owned = std::make_unique<RecordingHost>();
        // Taken before the move below empties `owned`; it is valid as long as the recording keeps
        // its host.
        host = owned.get();
        // The room's place as the host tells it; the bar follows the host's word.
        host->surroundings.room = QPoint(300, 200);
        host->surroundings.roomHeight = 700;
        host->surroundings.toolBarY = 600;
        recording = new RoomRecording(room.get(), std::move(owned));
    }
    void TearDown() override
    {
        // A test may end, or fail an assertion, while still recording; the recording is stopped
        // while the room and its bar still exist.
        if (recording->IsRecording())
            recording->StopForExit();
        // The box is one shared object, and the test without the right leaves it open.
        QDlgMessageBox::Shared()->hide();
        room.reset();
        CGlobal::Instance().SetStoreMinFreeSpace(5120);
        TipHook::Clear();
    }

    // Declared before the client, so the temporary home exists when the client is built and
    // outlives it.
    km::test::TempHome home;
    ClientFixture client;
    std::unique_ptr<QWidget> room;
    RecordingHost* host = nullptr;
    // Built on the room's widget and not deleted by the fixture; not to be used once the room is
    // reset.
    RoomRecording* recording = nullptr;
};

TEST_F(RoomRecordingTest, WithoutTheRightTheRightIsAskedForAndNothingRecords)
{
    host->mayRecord = false;
    recording->OnRecordRequested();
    EXPECT_FALSE(recording->IsRecording());
    EXPECT_FALSE(recording->Bar()->isVisible());
    EXPECT_TRUE(host->tips.isEmpty());
    QDlgMessageBox* box = QDlgMessageBox::Shared();
    EXPECT_TRUE(box->isVisible());
    // The type tells the box that asks for the right from other uses of the same shared box.
    EXPECT_EQ(box->GetMsgType(), MsgDlgBox_ApplyRecord);
}

TEST_F(RoomRecordingTest, ARequestStartsOnceAndTheSecondStartStops)
{
    recording->OnRecordRequested();
    ASSERT_TRUE(recording->IsRecording());
    RecordFloatBar* bar = recording->Bar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->IsRunning());
    // The expected tip depends on the machine: with two or more screens it names the main screen
    // and the application, with one it speaks of the whole screen.
    const QString expected = QGuiApplication::screens().size() >= 2
                                 ? QStringLiteral("本地录制仅录制主屏，请保持在主屏使用") + CGlobal::Instance().GetAppName()
                                 : QStringLiteral("正在录制整个屏幕");
    EXPECT_EQ(host->tips, QStringList{expected});
    EXPECT_EQ(host->changes, 1) << "the screenshot ban is lifted";
    EXPECT_EQ(bar->pos(), QPoint(300 - 4, 200 + 600 - bar->height() - 14)) << "placed above the tool bar";

    // The more panel's entry again while recording: nothing.
    recording->OnRecordRequested();
    EXPECT_EQ(host->tips.size(), 1);
    EXPECT_TRUE(bar->isVisible());

    // An approved request while recording ends it.
    recording->StartOrStop(QStringLiteral("again"));
    EXPECT_FALSE(recording->IsRecording());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_GE(host->changes, 2) << "the ban comes back";
    EXPECT_EQ(host->tips.size(), 1) << "no tip for the stop";
}

TEST_F(RoomRecordingTest, AFullDiskLeavesTheRoomNotRecording)
{
    const QString store = CGlobal::Instance().GetStoreDirectory();
    // The limit is in megabytes, hence the two divisions. With 50,000 MB free it becomes 51,024,
    // and the 1,024 on top keeps the disk "full" even if some space is freed during the test.
    CGlobal::Instance().SetStoreMinFreeSpace(int(QStorageInfo(store).bytesAvailable() / 1024 / 1024) + 1024);
    recording->StartOrStop(QStringLiteral("正在录制整个屏幕"));
    EXPECT_FALSE(recording->IsRecording());
    EXPECT_FALSE(recording->Bar()->IsRunning());
    EXPECT_EQ(host->changes, 0) << "the ban was never lifted";
}

TEST_F(RoomRecordingTest, EveryEndClosesTheBarAndClearsTheState)
{
    using End = void (RoomRecording::*)();
    // The ends are called through member pointers on one and the same recording, so each pass also
    // shows that the end before it left a state from which recording can start again.
    const struct {
        const char* name;
        End end;
    } ends[] = {
        {"the engine stopped", &RoomRecording::OnEngineStopped},
        {"the meeting is left", &RoomRecording::StopForExit},
        {"a group room", &RoomRecording::FinishForGroupRoom},
        {"the bar finished", &RoomRecording::OnFinished},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        recording->StartOrStop(QStringLiteral("tip"));
        ASSERT_TRUE(recording->IsRecording());
        (recording->*e.end)();
        EXPECT_FALSE(recording->IsRecording());
        // After OnFinished the bar's visibility is left open, and the test hides the bar itself.
        if (e.end != &RoomRecording::OnFinished)
            EXPECT_FALSE(recording->Bar()->isVisible());
        else
            recording->Bar()->hide();
    }
}

TEST_F(RoomRecordingTest, TheOwnShareKeepsTheBarOnTopAndShownWhileRecording)
{
    recording->StartOrStop(QStringLiteral("tip"));
    RecordFloatBar* bar = recording->Bar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(bar->windowFlags() & Qt::WindowStaysOnTopHint);

    host->surroundings.ownShare = true;
    host->surroundings.shareArea = QRect(0, 0, 1280, 984);
    // Changing the host's fields moves nothing by itself; PlaceBar reads them anew.
    recording->PlaceBar();
    EXPECT_TRUE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->isVisible()) << "new flags hid the bar; a recording brings it back";
    // The share's corner (0, 0) plus the offset (10, 28).
    EXPECT_EQ(bar->pos(), QPoint(10, 28));

    host->surroundings.ownShare = false;
    recording->PlaceBar();
    EXPECT_FALSE(bar->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(bar->isVisible());

    // Not recording: a flag change leaves the bar hidden.
    recording->StopForExit();
    // The same change from no share to own share that kept the bar visible above, now without a
    // recording.
    host->surroundings.ownShare = true;
    recording->PlaceBar();
    EXPECT_FALSE(bar->isVisible());
}

} // namespace
