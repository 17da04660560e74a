// The share bars on their own: a plain widget for the room and a host that
// counts what the bars ask of it, with the process-wide share bars.
#include "roomsharebars.h"

#include "chatwidget.h"
#include "dlgshareothertipbar.h"
#include "dlgsharetipbar.h"
#include "dlgsharetoolmoremenu.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "toolbarmorewidget.h"

#include <testsupport/temphome.h>

#include <QSignalSpy>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

struct HostRecord {
    int requestsOpened = 0;
    int panelsAsked = 0;
    ToolBarMoreWidget* panel = nullptr;
    QWidget* title = nullptr;
};

class RecordingHost : public RoomShareBarsHost {
public:
    explicit RecordingHost(HostRecord& record) : r(record) {}
    void OpenRequests() override { ++r.requestsOpened; }
    ToolBarMoreWidget* MorePanel() override
    {
        ++r.panelsAsked;
        return r.panel;
    }
    QWidget* TitleBar() const override { return r.title; }

private:
    HostRecord& r;
};

class ShareBarsConcernTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        room = std::make_unique<QWidget>();
        room->resize(800, 600);
        title = new QWidget(room.get());
        title->setGeometry(0, 0, 800, 35);
        host.title = title;
        room->show();
        bars = new RoomShareBars(room.get(), std::make_unique<RecordingHost>(host));
    }
    void TearDown() override
    {
        room.reset();
        QGlobalData::Instance()->SetMySelfShare(false);
    }

    km::test::TempHome home;
    ClientFixture client;
    HostRecord host;
    std::unique_ptr<QWidget> room;
    QWidget* title = nullptr;
    RoomShareBars* bars = nullptr;
};

TEST_F(ShareBarsConcernTest, TheShareMenuReachesThePanelOnceHoweverOftenItOpensAndANewPanelToo)
{
    bars->FollowOwnShare(nullptr);
    ToolBarMoreWidget first(1), second(1);
    host.panel = &first;
    DlgShareToolMoreMenu* menu = DlgShareToolMoreMenu::GetInstance();
    QSignalSpy firstAudio(&first, &ToolBarMoreWidget::sigMoreAudioSetting);
    QSignalSpy secondAudio(&second, &ToolBarMoreWidget::sigMoreAudioSetting);

    emit menu->sigShowShareToolMoreMenu(false);
    EXPECT_EQ(host.panelsAsked, 0) << "a closing menu asks for nothing";
    emit menu->sigShowShareToolMoreMenu(true);
    emit menu->sigShowShareToolMoreMenu(true);
    EXPECT_EQ(host.panelsAsked, 2);
    emit menu->sigShareToolMoreMenuClickAudioSet();
    EXPECT_EQ(firstAudio.count(), 1);

    // The room made a new panel: the menu's entries reach it as well.
    host.panel = &second;
    emit menu->sigShowShareToolMoreMenu(true);
    emit menu->sigShareToolMoreMenuClickAudioSet();
    EXPECT_EQ(secondAudio.count(), 1);
    EXPECT_EQ(firstAudio.count(), 2);
}

TEST_F(ShareBarsConcernTest, TheTipBarFollowsTheLocalShareAndItsRequestMarkOpensTheRequests)
{
    DlgShareTipBar* tip = DlgShareTipBar::GetInstance();
    ChatWidget chat;
    bars->FollowOwnShare(&chat);
    QSignalSpy shown(tip, &DlgShareTipBar::sigShowShareTipBar);
    QSignalSpy chatMark(tip, &DlgShareTipBar::sigHadRecvMessage);

    QGlobalData::Instance()->SetMySelfShare(true);
    emit QGlobalData::Instance()->sigLocalShareStatusChange();
    ASSERT_GE(shown.count(), 1);
    EXPECT_TRUE(shown.last().at(0).toBool());

    emit chat.sigHadRecvMessage();
    EXPECT_EQ(chatMark.count(), 1);
    emit tip->sigClickApplyTip();
    EXPECT_EQ(host.requestsOpened, 1);

    // A room that goes takes the tip bar down.
    shown.clear();
    room.reset();
    ASSERT_EQ(shown.count(), 1);
    EXPECT_FALSE(shown.at(0).at(0).toBool());
    emit tip->sigClickApplyTip();
    EXPECT_EQ(host.requestsOpened, 1);
}

TEST_F(ShareBarsConcernTest, TheOtherSharesTipBarIsMadeOnceInTheRoomAndPlacedInItsTitleBar)
{
    bars->PlaceOtherTipBar(); // nothing to place yet
    DlgShareOtherTipBar* bar = bars->OtherTipBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->parentWidget(), room.get());
    EXPECT_EQ(bars->OtherTipBar(), bar);
    // Placed, it stands centred in the title bar.
    bars->PlaceOtherTipBar();
    EXPECT_EQ(bar->parentWidget(), title);
    EXPECT_EQ(bar->pos(), QPoint((title->width() - bar->width()) / 2, (title->height() - bar->height()) / 2));
}

} // namespace
