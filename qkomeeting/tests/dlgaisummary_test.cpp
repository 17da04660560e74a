// The AI summary dialog: copy, save (the proposal, the free-space refusal, a
// cancel, a failed write), summarise again, the buttons while a request
// runs, and the dock and close buttons.
#include "dlgaisummary.h"

#include "meetingroomsidewndaisummary.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutexLocker>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

void SetFlowEnded(bool ended)
{
    QMutexLocker lock(CGlobalSubtitleData::pMutexSubtitle);
    CGlobalSubtitleData::bAISummaryFlowEnd = ended;
}

class DlgAISummaryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        SetFlowEnded(true);
        CKoSignalHelper::GetInstance().SetCurrentMeetingTheme("周会");
        dlg = std::make_unique<DlgAISummary>(nullptr, [this](QWidget*, const QString& proposal) {
            proposals << proposal;
            return answer.isNull() ? proposal : answer;
        });
        aisummary::SetText(QString::fromUtf8("要点：一、二"));
    }
    void TearDown() override
    {
        dlg.reset();
        aisummary::SetText(QString());
        CGlobal::Instance().SetStoreMinFreeSpace(minFree);
        TipHook::Clear();
    }
    QString ChatFolder() const { return CGlobal::Instance().GetStoreDirectory() + QStringLiteral("/chat/"); }

    km::test::TempHome home;
    ClientFixture client;
    int minFree = CGlobal::Instance().GetStoreMinFreeSpace();
    std::unique_ptr<DlgAISummary> dlg;
    QStringList proposals;
    QString answer; // null: take the proposal
};

} // namespace

TEST_F(DlgAISummaryTest, SavesProposeNumberedNamesAndWriteTheText)
{
    CGlobal::Instance().SetStoreMinFreeSpace(0);
    const QString date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (const QString& suffix : {QString(), QStringLiteral("(2)"), QStringLiteral("(3)")}) {
        dlg->pushButton_save->click();
        ASSERT_FALSE(proposals.isEmpty());
        const QString expected = QString::fromUtf8("周会_AI总结") + date + suffix + QStringLiteral(".txt");
        EXPECT_TRUE(proposals.last().endsWith(QStringLiteral("/") + expected)) << proposals.last().toStdString();
        EXPECT_TRUE(proposals.last().startsWith(ChatFolder()));
        QFile f(proposals.last());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QString::fromUtf8("要点：一、二\n")) << "UTF-8, one line end";
    }
    EXPECT_EQ(TipTexts().count(QString::fromUtf8("保存成功")), 3);
}

TEST_F(DlgAISummaryTest, SavesThatCannotHappenTellTheUser)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        bool asked;
        const char* tip; // empty: none
    } cases[] = {
        {"nothing to save", [] { aisummary::SetText(QString()); }, false, "总结内容为空"},
        {"the volume is full", [] { CGlobal::Instance().SetStoreMinFreeSpace(1 << 30); }, false,
         "存储空间已满，请删除其他文件后再试"},
        {"cancelled", [this] { answer = QStringLiteral(""); }, true, ""},
        {"cannot be written", [this] { answer = QDir::tempPath(); }, true, "保存失败，请检查文件是否可写"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        aisummary::SetText(QStringLiteral("text"));
        CGlobal::Instance().SetStoreMinFreeSpace(0);
        answer = QString();
        proposals.clear();
        TipHook::Clear();
        c.arrange();
        dlg->pushButton_save->click();
        EXPECT_EQ(!proposals.isEmpty(), c.asked);
        if (*c.tip) {
            EXPECT_EQ(TipTexts(), QStringList{QString::fromUtf8(c.tip)});
        } else {
            EXPECT_TRUE(TipTexts().isEmpty()) << TipTexts().join("|").toStdString();
        }
    }
}

TEST_F(DlgAISummaryTest, CopyAndSummariseAgain)
{
    dlg->pushButton_copy->click();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("要点：一、二"));
    EXPECT_TRUE(TipTexts().contains(QString::fromUtf8("复制成功")));

    QSignalSpy again(QGlobalData::Instance(), &QGlobalData::sigAISummaryAgain);
    dlg->pushButton_sumarryAgain->click();
    EXPECT_TRUE(aisummary::Text().isEmpty()) << "every view empties at once";
    EXPECT_EQ(again.count(), 1);
    dlg->pushButton_sumarryAgain->click();
    EXPECT_EQ(again.count(), 1) << "nothing to summarise again";

    TipHook::Clear();
    dlg->pushButton_copy->click();
    EXPECT_EQ(TipTexts(), QStringList{QString::fromUtf8("总结内容为空")});
}

TEST_F(DlgAISummaryTest, ButtonsWaitForTheEndOfTheRequest)
{
    QGlobalData* hub = QGlobalData::Instance();
    SetFlowEnded(false);
    dlg->show();
    EXPECT_FALSE(dlg->pushButton_copy->isEnabled());
    EXPECT_FALSE(dlg->pushButton_sumarryAgain->isEnabled());
    emit hub->sigUpdateAiSummaryBtnsState(false);
    EXPECT_FALSE(dlg->pushButton_copy->isEnabled()) << "text shown, but the request still runs";
    EXPECT_TRUE(dlg->pushButton_sumarryAgain->isEnabled());
    dlg->hide();
    EXPECT_FALSE(dlg->pushButton_save->isEnabled()) << "hidden before the end: still disabled";

    SetFlowEnded(true);
    emit hub->sigUpdateAiSummaryBtnsState(false);
    EXPECT_TRUE(dlg->pushButton_copy->isEnabled());
    aisummary::SetText(aisummary::FailureText());
    emit hub->sigUpdateAiSummaryBtnsState(false);
    EXPECT_TRUE(dlg->pushButton_save->isEnabled()) << "the failure text is saved like a summary";
    aisummary::SetText(aisummary::TooLittleText());
    emit hub->sigUpdateAiSummaryBtnsState(true);
    EXPECT_FALSE(dlg->pushButton_save->isEnabled());
    EXPECT_FALSE(dlg->pushButton_sumarryAgain->isEnabled());
}

TEST_F(DlgAISummaryTest, DockAndCloseButtons)
{
    QGlobalData* hub = QGlobalData::Instance();
    QSignalSpy open(hub, &QGlobalData::sigClickAISummary);
    QSignalSpy close(hub, &QGlobalData::sigCloseAISummary);
    dlg->show();
    dlg->pushButton_side->click();
    EXPECT_FALSE(dlg->isVisible());
    ASSERT_EQ(open.count(), 1);
    EXPECT_TRUE(open[0][0].toBool());
    dlg->show();
    dlg->pushButton_closeX->click();
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_EQ(close.count(), 1);
    dlg->show();
    emit hub->sigClickAISummary(false);
    EXPECT_FALSE(dlg->isVisible()) << "switched off on the tool bar";
    emit hub->sigShowAISummary(QStringLiteral("x"), false, true, 0);
    EXPECT_TRUE(dlg->labelSumarryTip->isVisibleTo(dlg.get()));
}

// The dialog's frame lives inside the dialog: building it shows no window.
TEST_F(DlgAISummaryTest, FrameStaysInsideTheDialog)
{
    EXPECT_EQ(dlg->frame->window(), dlg.get());
    EXPECT_FALSE(dlg->frame->isVisible());
}
