// The watching-share bar: its size from the sharer's name, when it shows,
// its place in the title bar, and what a press on the annotate segment does.
#include "dlgshareothertipbar.h"
#include "koboardhelper.h"
#include "meetingroomsharemanager.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/sdksignal.h>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Puts the bar into an 800 x 40 title widget and checks its size, place, colours and visibility,
// then what a press on its annotate segment sets off. The bar takes its state from shared
// singletons: CGlobal says whether another user shares a screen or board, MeetingRoomShareManager
// holds the kind of share, and CKoBoardHelper whether comments are open. SetUp registers a sharer
// named Ada, and TearDown puts the singletons back, since they outlive each test.
class ShareOtherTipBarTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        title.resize(800, 40);
        bar.SetTitleWidget(&title);
        record->Reset();
        QGlobalData::Instance()->CreateMyVideoCtrl();
        auto* sharer = new CVideoCtrl;
        sharer->m_qstrName = QStringLiteral("Ada");
        QGlobalData::Instance()->InsertVideoCtrl(id.toStdString(), sharer);
    }
    void TearDown() override
    {
        // A reported share makes a second entry under the tile's own id, so both that one and the
        // sharer's are removed.
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(MeetingRoomShareManager::ShareTileId(id));
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(id.toStdString());
        CGlobal::Instance().SetOtherShareScreen(false);
        CGlobal::Instance().SetOtherShareBoard(false);
        CKoBoardHelper::GetInstance().SetOpenComments(false);
        record->Reset();
    }
    void PressAnnotate()
    {
        QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, bar.AnnotateRect().center());
    }

    // Must stay above `bar`. SetTitleWidget makes the bar a child of the title, and a widget
    // deletes the children it still has; declared later, the bar is destroyed first and leaves its
    // parent in time.
    QWidget title;
    DlgShareOtherTipBar bar{nullptr, 30};
    MeetingRoomShareManager* record = MeetingRoomShareManager::Instance();
    QString id = QStringLiteral("u-ada");
};

TEST_F(ShareOtherTipBarTest, SizeFollowsTheNameAndTheBarSitsInTheTitle)
{
    bar.SetShareName(QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(bar.TipText(), QStringLiteral("您正在观看Ada Lovelace的共享"));
    QFont font;
    font.setPixelSize(14);
    // Measured with a 14 px font like the bar's own. Around the text come 20 px in the name
    // segment and 76 px for annotating, which makes 96: a text 204 px wide gives a 300 px bar at x
    // (800 - 300) / 2 = 250.
    const int w = QFontMetrics(font).boundingRect(bar.TipText()).width();
    EXPECT_EQ(bar.size(), QSize(w + 96, 28));
    EXPECT_EQ(bar.AnnotateRect(), QRect(w + 20, 0, 76, 28)) << "the annotate segment is the last 76 px";
    EXPECT_EQ(bar.parentWidget(), &title);
    EXPECT_EQ(bar.pos(), QPoint((800 - (w + 96)) / 2, (40 - 28) / 2));
}

TEST_F(ShareOtherTipBarTest, ShownOnlyForAnotherUsersScreenOrWindow)
{
    struct Case {
        bool otherScreen, otherBoard, show, visible;
    };
    // A board share wins over a screen share, and Show(true) has no effect unless another user
    // shares a screen.
    const Case cases[] = {
        {true, false, true, true},  {true, false, false, false}, {false, false, true, false},
        {false, true, true, false}, {true, true, true, false},
    };
    // A child widget counts as visible only while its parent is shown.
    title.show();
    for (const Case& c : cases) {
        CGlobal::Instance().SetOtherShareScreen(c.otherScreen);
        CGlobal::Instance().SetOtherShareBoard(c.otherBoard);
        bar.Show(c.show);
        EXPECT_EQ(bar.isVisible(), c.visible) << c.otherScreen << c.otherBoard << c.show;
    }
}

TEST_F(ShareOtherTipBarTest, PaintedSegments)
{
    bar.SetShareName(QStringLiteral("Ada"));
    const QImage img = bar.grab().toImage();
    const QRect ann = bar.AnnotateRect();
    EXPECT_EQ(img.pixelColor(ann.left() - 10, 2), QColor(QStringLiteral("#3CBE41")));
    EXPECT_EQ(img.pixelColor(ann.right() - 4, 14), QColor(QStringLiteral("#3994FF")));
}

TEST_F(ShareOtherTipBarTest, AnnotatePressOpensCommentsOnAnAnnotatableShare)
{
    bar.SetShareName(QStringLiteral("Ada"));
    int opens = 0;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigClickOpenComments2, &bar, [&] { ++opens; });

    // A whiteboard-kind share cannot be annotated.
    record->HandleOtherOpenShare(id, 3, true, false);
    // Counted from here, because tips recorded earlier may still be in the list.
    const int tips = TipTexts().size();
    PressAnnotate();
    ASSERT_EQ(TipTexts().size(), tips + 1);
    EXPECT_EQ(TipTexts().last(), QStringLiteral("当前共享不支持批注"));
    EXPECT_EQ(opens, 0);
    record->Reset();

    record->HandleOtherOpenShare(id, 2, true, false);
    QTest::mousePress(&bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // on the name: nothing
    EXPECT_EQ(opens, 0);
    PressAnnotate();
    EXPECT_EQ(opens, 1);
    // The first request comes with the press itself, the second later from the event loop, as long
    // as comments are not reported open.
    ASSERT_TRUE(SpinUntil([&] { return opens == 2; }, 3000)) << "asked again while annotation is not open";
    CKoBoardHelper::GetInstance().SetOpenComments(true);
    PressAnnotate();
    // The condition can't come true, so this just runs events for a while, giving an unwanted
    // repeat time to show up. The total stays at 3: two from the earlier press and one from this.
    SpinUntil([] { return false; }, 150);
    EXPECT_EQ(opens, 3);
}

TEST_F(ShareOtherTipBarTest, CommentsStartedHidesTheBoardButtonWhileAnotherShares)
{
    int hides = 0;
    QObject::connect(QGlobalData::Instance(), &QGlobalData::sigWBBtnPressHide, &bar,
                     [&](bool hideTool, QWidget* wb) {
                         EXPECT_FALSE(hideTool);
                         EXPECT_EQ(wb, nullptr);
                         ++hides;
                     });
    emit SDKSignal::GetInstance()->sigCommentsStartComents();
    EXPECT_EQ(hides, 0);
    // The same signal was ignored a moment ago; this flag alone makes the difference.
    CGlobal::Instance().SetOtherShareScreen(true);
    emit SDKSignal::GetInstance()->sigCommentsStartComents();
    EXPECT_EQ(hides, 1);
}

} // namespace
