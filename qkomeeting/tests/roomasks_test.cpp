// The asks between this client and the host as one part of the room, on
// their own: a plain widget in place of the room and a recording host for
// each of the three parts.
#include "roomasks.h"
#include "roomaskshosts.h"

#include "applylistwidget.h"
#include "dlgtormsgbox.h"
#include "qglobaldata.h"
#include "resizeablewindowwidget.h"
#include "roomboxes.h"
#include "thisclient.h"
#include "tiphook.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The fixture builds the asks with three recording hosts and three bare page widgets. Each test
// reaches the parts through asks and reads the outcome from the host pointers.
class RoomAsksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // Boxes left open by an earlier test are closed first, since LastBox() would otherwise be
        // able to find one that this test did not open.
        DlgTORMsgBox::CloseAll();
        BlankSelf();
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        frame = new ResizeableWindowWidget(room.get());
        dot = new QLabel(room.get());
        tab = new QPushButton(room.get());
        // Each host is owned here only until it is moved into the asks. The raw pointers taken in
        // between stay for reading the records.
        auto ownedHands = std::make_unique<RecordingHandsHost>();
        auto ownedRequests = std::make_unique<RecordingRequestsHost>();
        auto ownedActions = std::make_unique<RecordingHostActionsHost>();
        handsHost = ownedHands.get();
        requestsHost = ownedRequests.get();
        actionsHost = ownedActions.get();
        asks = new RoomAsks(room.get(), {std::move(ownedHands), std::move(ownedRequests), std::move(ownedActions)},
                            {frame, dot, tab});
    }
    void TearDown() override
    {
        // The boxes are closed before the room goes, as the ones opened by these tests concern
        // that room.
        DlgTORMsgBox::CloseAll();
        room.reset();
        *QGlobalData::Instance()->GetMyVideoCtrl() = CVideoCtrl();
        TipHook::Clear();
    }

    RecordingHandsHost* handsHost = nullptr;
    RecordingRequestsHost* requestsHost = nullptr;
    RecordingHostActionsHost* actionsHost = nullptr;
    std::unique_ptr<QWidget> room;
    ResizeableWindowWidget* frame = nullptr;
    QLabel* dot = nullptr;
    QPushButton* tab = nullptr;
    RoomAsks* asks = nullptr;
};

TEST_F(RoomAsksTest, EachPartAnswersToItsOwnHostAndPage)
{
    asks->Hands().ShowHandUpNotice();
    QPushButton* notice = asks->Hands().HandUpNoticeButton();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->parentWidget(), room.get());
    // The recording host answers (320, 440) as the anchor. The button is centred on that x and has
    // its top at that y, so a button 100 px wide would start at x 270.
    EXPECT_EQ(notice->pos(), QPoint(320 - notice->width() / 2, 440));
    notice->click();

    // The camera is marked open first, so the host's order has something to close and both the
    // notice and the close are expected.
    QGlobalData::Instance()->GetMyVideoCtrl()->SetOpenCamera(true);
    asks->HostActions().OnHostCloseCamera();

    // Showing the notice and clicking it ask for the tool bar once in all. The remaining checks
    // prove that no event strayed to another part's host.
    EXPECT_EQ(handsHost->barShows, 1);
    EXPECT_EQ(handsHost->opened, std::vector<bool>{true}) << "the request page";
    EXPECT_TRUE(handsHost->notices.isEmpty());
    EXPECT_TRUE(handsHost->changes.empty());
    EXPECT_TRUE(requestsHost->calls.isEmpty());
    EXPECT_EQ(actionsHost->calls, (std::vector<std::string>{"notice 主持人关闭了您的摄像头", "close camera"}));
    // The request list fills the page's frame it was given.
    ApplyListWidget* list = asks->Requests().List();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(frame->isAncestorOf(list));
}

TEST_F(RoomAsksTest, AHostsDeviceRequestOpensTheDeviceOnlyWhenTheUserAgrees)
{
    // The two rows differ only in the button pressed. Both end the question, but only agreement
    // may run the opener.
    const struct {
        const char* button;
        bool opened;
    } cases[] = {{"pushButtonOK", true}, {"pushButtonCancel", false}};
    CCustomerInfo asker;
    asker.customer_id = 901;
    asker.device_id = "asks-host";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        TipHook::Clear();
        // A fresh counter per round keeps the first round's opening out of the second, where the
        // expected count is 0.
        int opens = 0;
        asks->HostActions().AskForDevice(QStringLiteral("主持人请求打开您的麦克风"), "[test]", asker, false,
                                         [&] { ++opens; },
                                         &CKoSignalHelper::AgreeHostOrAdminOpenMic,
                                         &CKoSignalHelper::RefuseHostOrAdminOpenMic);
        DlgTORMsgBox* box = LastBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(TipHook::Records().last().parent.data(), room.get());
        // The button is found by its object name, so renaming it in the box's form breaks this
        // test.
        box->findChild<QPushButton*>(c.button)->click();
        EXPECT_EQ(opens, c.opened ? 1 : 0);
    }
}

TEST_F(RoomAsksTest, ThePartsGoBeforeTheHostsTheyReferTo)
{
    // A QPointer turns null when its object is destroyed. That makes it possible to ask about the
    // parts after asks is gone without touching freed memory.
    QPointer<RoomHands> hands(&asks->Hands());
    QPointer<RoomRequests> requests(&asks->Requests());
    QPointer<RoomHostActions> actions(&asks->HostActions());
    // Deleting the one object must take all three parts with it.
    delete asks;
    asks = nullptr;
    EXPECT_TRUE(hands.isNull());
    EXPECT_TRUE(requests.isNull());
    EXPECT_TRUE(actions.isNull());
}

} // namespace
