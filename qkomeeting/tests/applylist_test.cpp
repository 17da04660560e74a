// The host's request list: newest first, replaced on repeat, answered by
// request id, searched.

#include "applylistwidget.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "videoctrl.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds a request as the signalling side would deliver it. The customer id is the same in each
// one, so rows can differ only by user, nickname, request id and kind.
ApplyItemInfo Request(const std::string& user, const std::string& nick, const std::string& id, int type)
{
    ApplyItemInfo info;
    info.strAApplyUserID = user;
    info.strAApplyNickName = nick;
    info.strAReqID = id;
    info.iCustomerID = 100;
    info.iApplyType = type;
    return info;
}

class ApplyListTest : public ::testing::Test, public ClientFixture {
protected:
    void SetUp() override
    {
        list.resize(400, 300);
        list.show();
    }
    void TearDown() override { QGlobalData::Instance()->DeleteAllVideoCtrls(); }
    // (request id, type) of the rows from the top.
    std::vector<std::pair<std::string, int>> Rows()
    {
        std::vector<std::pair<std::string, int>> rows;
        for (DlgAttendeeApplyItem* row : list.RowsTopDown())
            rows.push_back({row->GetReqID(), row->GetApplyInfo().iApplyType});
        return rows;
    }
    // Removed rows are deleted later, through the event queue. This carries out those deletions at
    // once, without running an event loop.
    void Flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    ApplyListWidget list;
};

TEST_F(ApplyListTest, NewestFirstAndARepeatReplacesTheOlderRow)
{
    list.AddApplyItem(Request("u1", "张三", "r1", 2));
    list.AddApplyItem(Request("u2", "李四", "r2", 1));
    list.AddApplyItem(Request("u3", "王五", "r3", 0));
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, int>>{{"r3", 0}, {"r2", 1}, {"r1", 2}}));

    // Same user and same kind as r1, so r4 takes its place, and it goes to the top instead of the
    // old row's position.
    list.AddApplyItem(Request("u1", "张三", "r4", 2));
    Flush();
    EXPECT_EQ(Rows(), (std::vector<std::pair<std::string, int>>{{"r4", 2}, {"r3", 0}, {"r2", 1}}));
    list.AddApplyItem(Request("u1", "张三", "r5", 3));
    EXPECT_EQ(list.GetApplyCount(), 4) << "another kind from the same participant is a row of its own";

    // User and kind are enough to find the row: nickname and request id are left empty here.
    list.RemoveApplyItem(Request("u1", "", "", 3));
    Flush();
    EXPECT_EQ(list.GetApplyCount(), 3);
    // A request that matches no row leaves the list as it is.
    list.RemoveApplyItem(Request("u9", "", "", 3));
    EXPECT_EQ(list.GetApplyCount(), 3);
    list.RefreshItems();
    Flush();
    EXPECT_EQ(list.GetApplyCount(), 0);
    EXPECT_TRUE(list.RowsTopDown().isEmpty());
}

TEST_F(ApplyListTest, AnswersGoOutWithTheRequestId)
{
    // Makes std::string known under the spelling "string", the name by which a queued or recorded
    // signal argument would be looked up.
    qRegisterMetaType<std::string>("string");
    list.AddApplyItem(Request("u1", "Ann", "r1", 2));
    list.AddApplyItem(Request("u2", "Bob", "r2", 3));
    std::vector<std::string> agreed, refused;
    QObject::connect(&list, &ApplyListWidget::sigAgreeBtnClick, [&](std::string id) { agreed.push_back(id); });
    QObject::connect(&list, &ApplyListWidget::sigRefuseBtnClick, [&](std::string id) { refused.push_back(id); });
    // Becomes null once the row is really deleted, which tells "out of the list" from "destroyed".
    QPointer<DlgAttendeeApplyItem> top = list.RowsTopDown()[0];
    // The row is painted before its button rectangles are read and clicked.
    top->grab();
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, QPoint(150, 25));
    EXPECT_TRUE(agreed.empty() && refused.empty()) << "beside the buttons";
    QTest::mouseClick(top, Qt::LeftButton, Qt::NoModifier, top->AgreeRect().center());
    EXPECT_EQ(agreed, std::vector<std::string>{"r2"});
    // The click is handled inside the row itself, so the row leaves the list at once but its
    // deletion has to wait until the handler has returned.
    EXPECT_EQ(list.GetApplyCount(), 1) << "the row goes at once";
    EXPECT_FALSE(top.isNull()) << "not inside its own press";
    Flush();
    EXPECT_TRUE(top.isNull());

    DlgAttendeeApplyItem* last = list.RowsTopDown()[0];
    last->grab();
    QTest::mouseClick(last, Qt::LeftButton, Qt::NoModifier, last->RefuseRect().center());
    EXPECT_EQ(refused, std::vector<std::string>{"r1"});
    EXPECT_EQ(list.GetApplyCount(), 0);
    // An answer for an unknown id still goes out, because the signal does not depend on finding a
    // row.
    list.slotAgreeBtnClicked("gone");
    EXPECT_EQ(agreed.back(), "gone") << "passed on even without a row";
}

TEST_F(ApplyListTest, PaintedPlacesTextsAndAvatars)
{
    auto* ctrl = new CVideoCtrl();
    ctrl->m_strUserId = "u1";
    ctrl->m_qstrName = QStringLiteral("Zed");
    QGlobalData::Instance()->InsertVideoCtrl("u1", ctrl);
    list.AddApplyItem(Request("u1", "张三", "r1", 2));
    list.AddApplyItem(Request("gone", "李四", "r2", 1));
    list.AddApplyItem(Request("gone2", "", "r3", 7));
    const auto rows = list.RowsTopDown();
    // The meeting's name "Zed" wins over the nickname in the request.
    EXPECT_EQ(rows[2]->HeadText(), QStringLiteral("Z")) << "the participant's short name";
    EXPECT_EQ(rows[1]->HeadText(), QStringLiteral("李")) << "no longer in the meeting: the nickname's first";
    // Neither a participant nor a nickname is there, so the avatar stays without a letter.
    EXPECT_EQ(rows[0]->HeadText(), QString());
    rows[0]->resize(320, 50);
    rows[0]->grab();
    // In a 320 x 50 row the 28 px buttons are centred at y = (50 - 28) / 2 = 11. The right one
    // starts at 320 - 16 - 28 = 276, the other 12 px before it, at 276 - 12 - 28 = 236.
    EXPECT_EQ(rows[0]->RefuseRect(), QRect(276, 11, 28, 28));
    EXPECT_EQ(rows[0]->AgreeRect(), QRect(236, 11, 28, 28));
    const std::pair<int, const char*> texts[] = {{0, "申请录制"}, {1, "申请共享"}, {2, "申请发言"}, {3, "申请打开摄像头"}, {4, ""}};
    for (const auto& t : texts)
        EXPECT_EQ(DlgAttendeeApplyItem::RequestText(t.first), QString::fromUtf8(t.second));
}

TEST_F(ApplyListTest, SearchShowsMatchesAndCountStaysWhole)
{
    list.AddApplyItem(Request("u1", "张三", "r1", 2));
    list.AddApplyItem(Request("u2", "李四", "r2", 2));
    list.AddApplyItem(Request("u3", "张小明", "r3", 2));
    // The two nicknames with the searched character match; the third row is only hidden, so the
    // count of requests stays 3.
    EXPECT_EQ(list.Search(QStringLiteral("张")), 2);
    EXPECT_EQ(list.GetApplyCount(), 3);
    int hidden = 0;
    for (DlgAttendeeApplyItem* row : list.RowsTopDown())
        hidden += row->isHidden() ? 1 : 0;
    EXPECT_EQ(hidden, 1);
    // An empty search text matches every row and brings the hidden one back.
    EXPECT_EQ(list.Search(QString()), 3);
}

} // namespace
