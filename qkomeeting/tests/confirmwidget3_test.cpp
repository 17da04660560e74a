#include "confirmwidget3.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

QAbstractButton* Button(QWidget* w, const char* name)
{
    return w->findChild<QAbstractButton*>(QLatin1String(name));
}

QLabel* Label(QWidget* w, const char* name)
{
    return w->findChild<QLabel*>(QLatin1String(name));
}

// Clicks `name` on the dialog as soon as its loop runs.
void ClickWhenOpen(ConfirmWidget3* dialog, const char* name)
{
    QTimer::singleShot(0, dialog, [dialog, name] {
        ASSERT_TRUE(dialog->isVisible());
        Button(dialog, name)->click();
    });
}

struct ButtonCase {
    const char* button;
    int result; // exec()'s result; 0 also means "no callback"
};
const ButtonCase kButtons[] = {
    {"pushButtonYes", 101},
    {"toolButtonReturn", 102},
    {"toolButtonCancel", 0},
    {"pushButtonClose", 0},
};

TEST(ConfirmWidget3Test, ExecEndsWithTheResultOfTheButton)
{
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.button);
        ConfirmWidget3 dialog(false, nullptr);
        ClickWhenOpen(&dialog, c.button);
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(ConfirmWidget3Test, ACallbackReceivesTheResultInsteadOfEnding)
{
    for (const ButtonCase& c : kButtons) {
        SCOPED_TRACE(c.button);
        ConfirmWidget3 dialog(true, nullptr);
        std::vector<int> got;
        dialog.ShowConfirm(QStringLiteral("您可以选择返回主会场或者离开会议"), QStringLiteral("离开会议"),
                           QStringLiteral("返回主会场"), QStringLiteral("取消"), QStringLiteral("提示"),
                           [&got](int r) { got.push_back(r); });
        ASSERT_TRUE(dialog.isVisible());
        Button(&dialog, c.button)->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(got, c.result ? std::vector<int>{c.result} : std::vector<int>{});
    }
}

TEST(ConfirmWidget3Test, WithoutACallbackItIsFilledButNotShownAndLaysOutItsRow)
{
    ConfirmWidget3 dialog(true, nullptr);
    dialog.ShowConfirm(QStringLiteral("如果您不想中断会议，请在离开前指定一个主持人"), QStringLiteral("结束会议"),
                       QString(), QStringLiteral("取消"), QStringLiteral("提示"), {});
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Label(&dialog, "labelMsg")->text(), QStringLiteral("如果您不想中断会议，请在离开前指定一个主持人"));
    EXPECT_EQ(Button(&dialog, "pushButtonYes")->text(), QStringLiteral("结束会议"));

    dialog.show();
    EXPECT_FALSE(Button(&dialog, "toolButtonReturn")->isVisible());
    EXPECT_FALSE(Label(&dialog, "labelMsg_2")->isVisible());
    // 400 wide frame, three 100 px buttons 12 px apart; the hidden one keeps its place.
    EXPECT_EQ(Button(&dialog, "toolButtonCancel")->pos(), QPoint(38, 162));
    EXPECT_EQ(Button(&dialog, "toolButtonReturn")->pos(), QPoint(150, 162));
    EXPECT_EQ(Button(&dialog, "pushButtonYes")->pos(), QPoint(262, 162));
    QLabel* title = Label(&dialog, "label");
    EXPECT_EQ(title->geometry(), QRect(0, 16, 400, 20));
    QLabel* line = Label(&dialog, "labelMsg");
    EXPECT_EQ(line->x(), (400 - line->width()) / 2);
    EXPECT_EQ(line->y(), 36 + (162 - 36 - line->height()) / 2);
    dialog.hide();
}

TEST(ConfirmWidget3Test, RunningMeetingQuestionCutsTheTopicAndStacksTheLines)
{
    ConfirmWidget3 dialog(false, nullptr);
    QString number = QStringLiteral("123456789");
    QString topic = QStringLiteral("一个非常非常长的会议主题，长到一行放不下，必须在末尾截断才能显示出来");
    dialog.SetMsgTip(number, topic);
    QLabel* first = Label(&dialog, "labelMsg");
    QLabel* second = Label(&dialog, "labelMsg_2");
    EXPECT_EQ(Label(&dialog, "label")->text(), QStringLiteral("您有会议正在进行中"));
    const QString shown = first->text();
    ASSERT_TRUE(shown.startsWith(QStringLiteral("会议主题：")));
    const QString cut = shown.mid(5);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    const QFontMetrics metrics(first->font());
    EXPECT_LE(metrics.horizontalAdvance(cut), 311);
    EXPECT_EQ(cut, metrics.elidedText(topic, Qt::ElideRight, 311));
    EXPECT_EQ(second->text(), QStringLiteral("会议号：123456789"));
    EXPECT_EQ(first->width(), metrics.horizontalAdvance(shown) + 24);
    EXPECT_EQ(second->y(), first->y() + first->height());
    EXPECT_EQ(first->y(), 40 + (162 - 40 - first->height() - second->height()) / 2);

    dialog.show();
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(first->x(), (400 - first->width()) / 2);
    EXPECT_EQ(second->x(), (400 - second->width()) / 2);
    dialog.hide();
}

// Counts the answers the dialog handled (its log line).
int g_handled = 0;
void CountHandled(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    if (msg.contains(QStringLiteral("ConfirmWidget3::onEndDlgMsg")))
        ++g_handled;
}

TEST(ConfirmWidget3Test, ModalMainChoiceWaitsForTheSecondQuestion)
{
    ConfirmWidget3 dialog(false, nullptr);
    dialog.SetModal();
    EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
    g_handled = 0;
    const QtMessageHandler was = qInstallMessageHandler(CountHandled);
    QDlgMessageBox* box = nullptr;
    bool stayedOpen = false;
    QTimer::singleShot(0, &dialog, [&] {
        Button(&dialog, "pushButtonYes")->click();
        box = QDlgMessageBox::GetInstance(nullptr, true);
        ASSERT_TRUE(box->isVisible());
        EXPECT_EQ(box->GetMsgType(), 36);
        EXPECT_EQ(Button(box, "pushButtonOK")->text(), QStringLiteral("重新发起"));
        EXPECT_EQ(Label(box, "labelMsg")->text(),
                  QStringLiteral("继续发起会议将结束正在进行的会议，请确定是否继续发起会议"));
        Button(box, "pushButtonCancel")->click(); // no: the first question stays
        stayedOpen = dialog.isVisible();
        Button(&dialog, "pushButtonYes")->click(); // asked again, connected once
        ASSERT_TRUE(box->isVisible());
        Button(box, "pushButtonOK")->click();
    });
    const int r = dialog.exec();
    qInstallMessageHandler(was);
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(r, 101);
    EXPECT_EQ(g_handled, 2); // Cancel, then OK: once each
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isVisible());
}

TEST(ConfirmWidget3Test, OtherMessageIdsAndEndTypesAreIgnored)
{
    ConfirmWidget3 dialog(false, nullptr);
    dialog.SetModal();
    std::vector<int> got;
    dialog.ShowConfirm(QStringLiteral("m"), QStringLiteral("继续发起会议"), QStringLiteral("加入该会议"),
                       QStringLiteral("取消"), QStringLiteral("提示"), [&got](int r) { got.push_back(r); });
    dialog.onEndDlgMsg(0, 35);
    dialog.onEndDlgMsg(1, 36);
    dialog.onEndDlgMsg(2, 36);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(dialog.isVisible());
    dialog.onEndDlgMsg(0, 36);
    EXPECT_EQ(got, std::vector<int>{101});
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
