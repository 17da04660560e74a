// The feedback page and its issue list, down to the report queue the upload
// program reads.
#include "mainuisettingfeedbacklist.h"
#include "mainuisettingfeedbackwgt.h"
#include "queuereader.h"
#include "settingstesthelpers.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/kosignalhelper.h>
#include <testsupport/temphome.h>

#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Tests the feedback page and its issue list, from the server's JSON text to the report in the
// queue. SetIssues stores the text, setType chooses the group, and refreshFeedbackList rebuilds
// the items, which this helper collects as displayed. Items get their positions when the list is
// painted, so tests that press one call grab first. A commit on the page sends the selected issues
// and the typed text to the queue, where a separate reader picks them up.
QStringList Shown(const MainUiSettingFeedbackList& list)
{
    QStringList texts;
    for (int i = 0; i < list.ItemCount(); ++i)
        texts << list.ItemText(i);
    return texts;
}

class FeedbackTest : public ::testing::Test {
protected:
    void SetUp() override { TipHook::Clear(); }
    // The issue text outlives the fixture, so it is emptied here to keep one test's groups out of
    // the next.
    void TearDown() override { SetIssues(QString()); }
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(FeedbackTest, IssueGroupsComeFromTheServersText)
{
    struct Case {
        const char* name;
        QString json;
        int type;
        QStringList shown;
    };
    const QStringList before = {QStringLiteral("卡顿")};
    // Only groups of the list's own type are shown, and several of the same type are appended in
    // order, as with 闪退 and 卡顿. Entries that are not objects, or not texts inside a list, are
    // skipped without losing their neighbours. Nine characters fit, and a tenth cuts the item to
    // nine plus "..".
    const Case cases[] = {
        {"two groups", QStringLiteral(R"([{"type":0,"list":["卡顿","无声"]},{"type":1,"name":"音视频","list":["黑屏"]}])"), 0,
         {"卡顿", "无声"}},
        {"other group", QStringLiteral(R"([{"type":0,"list":["卡顿"]},{"type":1,"name":"音视频","list":["黑屏","花屏"]}])"), 1,
         {"黑屏", "花屏"}},
        {"missing type counts as 0", QStringLiteral(R"([{"list":["闪退"]},{"type":0,"list":["卡顿"]}])"), 0, {"闪退", "卡顿"}},
        {"non-objects and non-texts", QStringLiteral(R"([5,"x",{"type":0,"list":["卡顿",7,null,"无声"]}])"), 0,
         {"卡顿", "无声"}},
        {"nine and ten characters", QStringLiteral(R"([{"type":0,"list":["123456789","1234567890"]}])"), 0,
         {"123456789", "123456789.."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetIssues(c.json);
        MainUiSettingFeedbackList list;
        // The type is set before the refresh, since the refresh uses it to choose the group.
        list.setType(c.type);
        list.refreshFeedbackList();
        EXPECT_EQ(Shown(list), c.shown);
    }
    // Unreadable texts leave the items as they were.
    MainUiSettingFeedbackList list;
    SetIssues(QStringLiteral(R"([{"type":0,"list":["卡顿"]}])"));
    // No type is set on this list, and the type 0 group is still expected, so 0 is the default.
    list.refreshFeedbackList();
    // Broken JSON, an object in place of an array, and an empty text. Each must leave the 卡顿
    // loaded above, so a bad answer never blanks a list that was filled.
    for (const QString& bad : {QStringLiteral("[{"), QStringLiteral(R"({"type":0})"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        SetIssues(bad);
        list.refreshFeedbackList();
        EXPECT_EQ(Shown(list), before);
    }
}

TEST_F(FeedbackTest, RowsAndContentHeight)
{
    SetIssues(QStringLiteral(R"([{"type":0,"list":["a","b","c","d","e","f","g"]},{"type":2,"list":["a","b","c","d","e","f","g"]}])"));
    struct Case {
        int type, height;
    };
    // Seven items take three rows for type 0, giving 3 * 46 - 12 + 1 = 127. Type 2 takes four rows
    // and 20 more, giving 4 * 46 - 12 + 1 + 20 = 193.
    for (const Case& c : {Case{0, 3 * 46 - 12 + 1}, Case{2, 4 * 46 - 12 + 1 + 20}}) {
        SCOPED_TRACE(c.type);
        MainUiSettingFeedbackList list;
        // Both types get the same size, so the difference in height comes from the type alone.
        list.resize(500, 181);
        list.setType(c.type);
        list.refreshFeedbackList();
        EXPECT_EQ(list.ItemCount(), 7);
        EXPECT_EQ(list.ContentHeight(), c.height);
    }
}

TEST_F(FeedbackTest, PressesToggleItemsAndTheViewStopsAtTheTop)
{
    SetIssues(QStringLiteral(R"([{"type":0,"list":["a","b","c","d","e","f","g","h","i","j","k","l","m"]}])"));
    MainUiSettingFeedbackList list;
    list.resize(500, 120);
    list.show();
    list.grab(); // paints, which places the items
    // Kept as the position before scrolling, to compare with after the wheel event.
    const QRect first = list.ItemRect(0);
    QTest::mouseClick(&list, Qt::LeftButton, {}, first.center());
    EXPECT_TRUE(list.ItemSelected(0));
    QTest::mouseClick(&list, Qt::LeftButton, {}, list.ItemRect(4).center());
    EXPECT_EQ(list.getSelectedText(), QStringLiteral("a;e"));
    // A second press on the same item takes it out again, leaving only "e" selected.
    QTest::mouseClick(&list, Qt::LeftButton, {}, first.center());
    EXPECT_FALSE(list.ItemSelected(0));
    // The gap between two items changes nothing.
    QTest::mouseClick(&list, Qt::LeftButton, {}, QPoint(first.right() + 12, first.center().y()));
    EXPECT_EQ(list.getSelectedText(), QStringLiteral("e"));

    // A positive angle of 120 is one wheel notch upwards, sent while the view is already at the
    // top.
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&list, &up);
    // The upper stop is -1, not 0.
    EXPECT_EQ(list.ScrollOffset(), -1);
    // Item positions change only with a paint, so the list is painted again before its rectangle
    // is read.
    list.grab();
    // Items are drawn at their place minus the offset, so an offset of -1 moves the first one down
    // by 1.
    EXPECT_EQ(list.ItemRect(0).y(), first.y() + 1);
    // Twenty notches in a single event run past the end, so the offset must stop where the last of
    // the content meets the bottom edge.
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120 * 20), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&list, &down);
    EXPECT_EQ(list.ScrollOffset(), list.ContentHeight() - list.height());
    list.clearSelection();
    EXPECT_TRUE(list.getSelectedText().isEmpty());
}

TEST_F(FeedbackTest, AReportReachesTheQueueWithTheFullNames)
{
    // The first name is longer than the nine characters the list displays, so the report shows
    // whether the full name or the shortened one is sent.
    SetIssues(QStringLiteral(R"([{"type":0,"list":["1234567890超长问题名称","无声"]}])"));
    MainUISettingFeedbackWgt page;
    page.show();
    page.grab();
    komeetingsvc::IPCHelper reader;

    // Nothing is selected or typed yet, so this commit is refused. The single report counted at
    // the end also proves that it queued nothing.
    page.pushButtonCommit->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("请选择或输入遇到的问题")});

    TipHook::Clear();
    QTest::mouseClick(page.widgetFeedbackList, Qt::LeftButton, {}, page.widgetFeedbackList->ItemRect(0).center());
    QTest::mouseClick(page.widgetFeedbackList, Qt::LeftButton, {}, page.widgetFeedbackList->ItemRect(1).center());
    page.textEdit->setPlainText(QStringLiteral("开会时听不到声音"));
    page.pushButtonCommit->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("提交成功")});
    ASSERT_TRUE(reader.Open(false));
    const auto items = ReadAllReports(reader);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].code, reportqueue::REPORT_BAD);
    EXPECT_EQ(QString::fromStdString(items[0].text[0]), QStringLiteral("1234567890超长问题名称;无声"));
    EXPECT_EQ(QString::fromStdString(items[0].text[1]), QStringLiteral("开会时听不到声音"));
    EXPECT_EQ(items[0].text[2], "");
    // Success clears both the text and the selection, so a second press cannot send the same
    // report again.
    EXPECT_TRUE(page.textEdit->toPlainText().isEmpty());
    EXPECT_TRUE(page.widgetFeedbackList->getSelectedText().isEmpty());
}

TEST_F(FeedbackTest, AFullQueueKeepsWhatTheUserEntered)
{
    IPCHelper& queue = IPCHelper::GetInstance();
    // The loop needs an empty queue at the start, because one report left over would make the last
    // write fail. No reader takes anything out, so the page's own write finds the queue full.
    for (int i = 0; i < reportqueue::kCapacity; ++i)
        ASSERT_TRUE(queue.WriteItem(reportqueue::REPORT_GOOD)) << queue.GetLastError();
    MainUISettingFeedbackWgt page;
    page.textEdit->setPlainText(QStringLiteral("无法共享"));
    page.pushButtonCommit->click();
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("提交失败")});
    // The text is cleared only after a successful write, so the user can try again without typing
    // it anew.
    EXPECT_EQ(page.textEdit->toPlainText(), QStringLiteral("无法共享"));
}

TEST_F(FeedbackTest, TheDescriptionStopsAtTwoHundredCharacters)
{
    MainUISettingFeedbackWgt page;
    page.show();
    page.textEdit->setFocus();
    // The characters arrive one key at a time, as from a user, and the 201st must be dropped.
    QTest::keyClicks(page.textEdit, QString(201, QLatin1Char('a')));
    EXPECT_EQ(page.textEdit->toPlainText().size(), 200);
    page.clearEditText();
    EXPECT_TRUE(page.textEdit->toPlainText().isEmpty());
}

} // namespace
