// The room's passing notices on their own: a plain widget in place of the
// room, a recording host, the client's tip record and the hub's toast list.
#include "roomtoasts.h"

#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "testenv.h"
#include "tiphook.h"
#include "toast.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Answers for the room with values a test can change, and counts the calls: asked shows whether
// the room was consulted at all, timedOut whether the wait for the connection was given up.
class RecordingToastsHost : public RoomToastsHost {
public:
    bool ShowsConnectionLoss() override
    {
        ++asked;
        return showsLoss;
    }
    int ReconnectTimeoutSeconds() const override { return timeoutSeconds; }
    void ReconnectTimedOut() override { ++timedOut; }

    bool showsLoss = true;
    int timeoutSeconds = 12;
    int asked = 0;
    int timedOut = 0;
};

// Builds the notices over a plain widget of a fixed size, on which the tip's position depends. The
// host is owned by toasts, so the raw host pointer serves only while toasts lives.
class RoomToastsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        room = std::make_unique<QWidget>();
        room->resize(900, 700);
        auto owned = std::make_unique<RecordingToastsHost>();
        host = owned.get();
        toasts = new RoomToasts(room.get(), std::move(owned));
        // As the room wires it: every toast that goes is reported.
        QObject::connect(QGlobalData::Instance(), &QGlobalData::sigToastDelete, toasts, &RoomToasts::OnToastDeleted);
    }
    void TearDown() override
    {
        // The notice is taken down first, while toasts and the room it was built on still exist.
        toasts->RemoveLostNotice();
        room.reset();
        TipHook::Clear();
    }
    // The notice opens a moment after the loss; give it the time.
    static void Settle() { SpinUntil([] { return false; }, 30); }
    // Returns as soon as the notice is there and gives up after 1000 ms, so a slow machine does
    // not fail the test early.
    bool NoticeOpened() const
    {
        return SpinUntil([&] { return toasts->LostNotice() != nullptr; }, 1000);
    }

    std::unique_ptr<QWidget> room;
    RecordingToastsHost* host = nullptr;
    RoomToasts* toasts = nullptr;
};

TEST(RoomToastsNoticeTime, OutlastsTheReconnectAttempts)
{
    // Five seconds are added to the reconnect time: 30 seconds give 30000 + 5000 = 35000 ms, and 0
    // still leaves the notice up for 5000.
    const struct {
        int seconds;
        int ms;
    } cases[] = {{0, 5000}, {1, 6000}, {30, 35000}};
    for (const auto& c : cases)
        EXPECT_EQ(RoomToasts::LostNoticeMs(c.seconds), c.ms) << c.seconds;
}

TEST_F(RoomToastsTest, TwoLossesShowOneNoticeAndTheReturnReplacesIt)
{
    toasts->OnRtcConnectionLost(false);
    // The second loss comes before the first notice has opened, which is when two notices could
    // most easily be queued.
    toasts->OnRtcConnectionLost(false);
    ASSERT_TRUE(NoticeOpened());
    Settle();
    ASSERT_EQ(TipHook::Records().size(), 1) << "one notice for two losses";
    // Copied rather than referenced, since the record list grows when the return is announced.
    const TipRecord lost = TipHook::Records()[0];
    EXPECT_EQ(lost.text, QStringLiteral("网络异常，重连中..."));
    // With the host's 12 seconds this is 17000 ms.
    EXPECT_EQ(lost.timeoutMs, RoomToasts::LostNoticeMs(host->timeoutSeconds));
    EXPECT_EQ(lost.parent.data(), room.get());
    EXPECT_TRUE(toasts->IsConnectionLost());
    // LostNotice() is null after the return, so a QPointer keeps hold of the old widget and turns
    // null by itself if that is deleted.
    QPointer<QWidget> notice = toasts->LostNotice();

    toasts->OnRtcConnectionLost(true);
    EXPECT_FALSE(toasts->IsConnectionLost());
    ASSERT_TRUE(SpinUntil([] { return TipHook::Records().size() == 2; }, 1000));
    EXPECT_EQ(TipHook::Records()[1].text, QStringLiteral("网络连接成功"));
    EXPECT_EQ(TipHook::Records()[1].timeoutMs, 3000);
    EXPECT_EQ(toasts->LostNotice(), nullptr);
    // Either end counts, because the widget may be hidden some time before it is deleted.
    EXPECT_TRUE(SpinUntil([&] { return notice.isNull() || notice->isHidden(); }, 1000)) << "the loss notice went";
    EXPECT_EQ(host->timedOut, 0) << "a notice removed for the return is no time-out";
}

TEST_F(RoomToastsTest, WhatARoomOnItsWayOutOrWithoutALossHearsTellsNothing)
{
    toasts->OnRtcConnectionLost(true); // back without a loss
    // From here the host answers no, as a room being left would. The return above did not ask it,
    // which is why asked ends at 1 and not 2.
    host->showsLoss = false;
    toasts->OnRtcConnectionLost(false); // lost while leaving
    Settle();
    EXPECT_EQ(host->asked, 1) << "only a loss asks the room";
    EXPECT_TRUE(TipHook::Records().isEmpty());
    EXPECT_FALSE(toasts->IsConnectionLost());
    EXPECT_EQ(toasts->LostNotice(), nullptr);
}

TEST_F(RoomToastsTest, AReturnBeforeTheNoticeOpensShowsNoLoss)
{
    toasts->OnRtcConnectionLost(false);
    // No event loop runs between the two calls, so the return arrives while the opening of the
    // notice is still pending and has to cancel it.
    toasts->OnRtcConnectionLost(true);
    Settle();
    EXPECT_TRUE(TipHook::Records().isEmpty());
    EXPECT_EQ(toasts->LostNotice(), nullptr);
    EXPECT_FALSE(toasts->IsConnectionLost());
}

TEST_F(RoomToastsTest, ANoticeThatRunsOutWhileLostEndsTheWait)
{
    toasts->OnRtcConnectionLost(false);
    ASSERT_TRUE(NoticeOpened());
    // Another toast going is not the loss notice.
    Toast* other = Toast::showTipMeetingRoom(QStringLiteral("x"), room.get(), nullptr, QString(), 3000, false);
    // The pointer decides: a toast other than the loss notice neither counts as a time-out nor
    // clears the notice.
    emit QGlobalData::Instance()->sigToastRemove(other);
    EXPECT_EQ(host->timedOut, 0);
    ASSERT_NE(toasts->LostNotice(), nullptr);
    // What the notice does when its time is up.
    emit QGlobalData::Instance()->sigToastRemove(static_cast<Toast*>(toasts->LostNotice()));
    // The connection is still lost when the notice goes, and that is what makes it a time-out;
    // after a return or an exit the count stays at 0.
    EXPECT_EQ(host->timedOut, 1);
    EXPECT_EQ(toasts->LostNotice(), nullptr);
}

TEST_F(RoomToastsTest, TheRoomsExitRemovesTheNoticeWithoutATimeOut)
{
    toasts->OnRtcConnectionLost(false);
    ASSERT_TRUE(NoticeOpened());
    QPointer<QWidget> notice = toasts->LostNotice();
    toasts->RemoveLostNotice();
    EXPECT_EQ(toasts->LostNotice(), nullptr);
    EXPECT_EQ(host->timedOut, 0);
    EXPECT_TRUE(SpinUntil([&] { return notice.isNull() || notice->isHidden(); }, 1000));
    // Taking the notice down and forgetting the loss are two separate calls, and the lost state is
    // checked after both.
    toasts->ForgetLoss();
    EXPECT_FALSE(toasts->IsConnectionLost());
}

TEST_F(RoomToastsTest, TheBlueTipIsOneWindowOverTheRoom)
{
    // A child widget counts as visible only when its parent is shown, so the isVisible() check
    // below needs this.
    room->show();
    toasts->ShowToolTip(QStringLiteral("麦克风"), 120);
    MyBlueToolTip* tip = toasts->ToolTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->parentWidget(), room.get());
    EXPECT_EQ(tip->label->text(), QStringLiteral("麦克风"));
    // The number passed in is the x position; y comes out as 600 in this room 700 high, and stays
    // there when the tip moves to 300.
    EXPECT_EQ(tip->pos(), QPoint(120, 600));
    EXPECT_EQ(tip->size(), QSize(178, 38));
    EXPECT_TRUE(tip->isVisible());
    toasts->ShowToolTip(QStringLiteral("摄像头"), 300);
    EXPECT_EQ(toasts->ToolTip(), tip) << "the same tip, moved";
    EXPECT_EQ(tip->label->text(), QStringLiteral("摄像头"));
    EXPECT_EQ(tip->pos(), QPoint(300, 600));
}

} // namespace
