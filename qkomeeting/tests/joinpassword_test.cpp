// The meeting password prompt: the field's rule by the server's password
// limit, the confirmation check, and how each way out answers.
#include "mainuimeetingjoinpassworddlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the password prompt with simulated typing and clicks and checks what the field accepts,
// what exec() returns and whether the program is set to end. Modal runs go through RunPrompt,
// which acts on the dialog from inside its own event loop and rejects it if it is still open
// afterwards. CGlobal::m_startType decides whether leaving the prompt starts a timer called
// appExitTimer on the hub. Both outlive a test, so the start type is reset and leftover timers are
// deleted in TearDown.
class JoinPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        CGlobal::m_startType = 0;
    }
    void TearDown() override
    {
        CGlobal::m_startType = 0;
        TipHook::Clear();
        // findChild returns one timer at a time, and deleting it takes it off its parent, so the
        // loop ends when none is left. A remaining timer would be found by the next test that
        // expects none.
        while (QTimer* timer = QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer")))
            delete timer;
    }
    km::test::TempHome home;
    ClientFixture client;
};

// Runs the prompt modally, lets act() work on it once it shows, returns exec()'s answer.
int RunPrompt(MainUIMeetingJoinPasswordDlg& dlg, const std::function<void()>& act)
{
    // Queued before exec() starts, so it fires inside the modal loop, where the dialog is already
    // showing. Capturing by reference works because exec() does not return until the dialog is
    // closed.
    QTimer::singleShot(0, &dlg, [&] {
        act();
        // Whatever act() left open ends here, as a rejection.
        if (dlg.isVisible())
            QTimer::singleShot(0, &dlg, [&] { dlg.reject(); });
    });
    // 1 means accepted and 0 rejected. A prompt that act() left open also gives 0, so a caller
    // that cares has to note the visibility itself.
    return dlg.exec();
}

TEST_F(JoinPasswordTest, FieldTakesDigitsUpToTheServersLimit)
{
    struct Case {
        const char* limit;
        const char* typed;
        const char* kept;
    };
    // Only "2" allows six digits here; "1", an empty limit and "6" all give four. Typed characters
    // are judged one by one, so "12ab3-4" loses the letters and the dash and keeps 1234.
    const Case cases[] = {
        {"2", "12345678", "123456"}, {"1", "12345678", "1234"}, {"", "12345678", "1234"},
        {"2", "12ab3-4", "1234"},    {"2", "abc", ""},          {"6", "987654", "9876"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.limit) + "/" + c.typed);
        // Set before the dialog is built, so each row tests a new prompt under its own limit.
        CGlobal::Instance().SetSignalSysCfgPwdLimit(c.limit);
        MainUIMeetingJoinPasswordDlg dlg;
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("lePassword"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        QTest::keyClicks(edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(dlg.GetPassword(), QString::fromLatin1(c.kept));
        // A paste goes through the same rule.
        edit->clear();
        // Inserted as one piece, the text is refused as a whole: "12x" leaves nothing, although
        // typing the same characters would keep 12.
        edit->insert(QStringLiteral("12x"));
        EXPECT_TRUE(edit->text().isEmpty()) << edit->text().toStdString();
    }
}

TEST_F(JoinPasswordTest, ButtonsSitCentredInTheShadowedFrame)
{
    MainUIMeetingJoinPasswordDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(437, 256));
    auto* frame = dlg.findChild<QWidget*>(QStringLiteral("frmFrame"));
    // A margin of 16 on each side gives the dialog's size: 405 + 32 = 437 and 224 + 32 = 256.
    // Changing the frame or the margin means changing both.
    EXPECT_EQ(frame->geometry(), QRect(16, 16, 405, 224));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("pbCancel"))->pos(), QPoint(116, 170));
    EXPECT_EQ(dlg.findChild<QPushButton*>(QStringLiteral("pbConfirm"))->pos(), QPoint(208, 170));
}

TEST_F(JoinPasswordTest, EachWayOutAnswers)
{
    // Allows six digits; with a limit of four, the first row's "123456" would be cut and its
    // password check would fail.
    CGlobal::Instance().SetSignalSysCfgPwdLimit("2");
    struct Case {
        const char* name;
        const char* typed;
        const char* button; // null: Enter in the field
        int result;
        int tips;
    };
    // Confirm and Enter accept, cancel and close reject. The empty row also ends with 0, but only
    // because RunPrompt closes the prompt that stayed open after the tip.
    const Case cases[] = {
        {"confirm", "123456", "pbConfirm", 1, 0},
        {"enter", "1234", nullptr, 1, 0},
        {"empty confirm stays", "", "pbConfirm", 0, 1},
        {"cancel", "1234", "pbCancel", 0, 0},
        {"close", "1234", "closeButton", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TipHook::Clear();
        MainUIMeetingJoinPasswordDlg dlg;
        auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("lePassword"));
        // Noted right after the click, before RunPrompt rejects the dialog, which is the only
        // moment that tells "stayed open" from "was cancelled".
        bool wasOpenAfterClick = false;
        const int result = RunPrompt(dlg, [&] {
            edit->setFocus();
            QTest::keyClicks(edit, QString::fromLatin1(c.typed));
            if (c.button)
                dlg.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
            else
                QTest::keyClick(edit, Qt::Key_Return);
            wasOpenAfterClick = dlg.isVisible();
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(TipHook::Records().size(), c.tips);
        if (c.tips) {
            EXPECT_EQ(TipHook::Records().at(0).text, QStringLiteral("请输入会议密码"));
            EXPECT_TRUE(wasOpenAfterClick) << "an empty password keeps the prompt";
        }
        if (c.result == 1) {
            // The password is read after the dialog has closed, as a caller of exec() would do.
            EXPECT_EQ(dlg.GetPassword(), QString::fromLatin1(c.typed));
        }
        // With start type 0, no way out may schedule the end of the program.
        EXPECT_EQ(QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer")), nullptr);
    }
}

// With start type 1, both ways of leaving without a password still answer 0 but also start the
// exit timer on the hub.
TEST_F(JoinPasswordTest, LeavingInTheChatApplicationsProgramEndsIt)
{
    CGlobal::m_startType = 1;
    for (const char* button : {"pbCancel", "closeButton"}) {
        SCOPED_TRACE(button);
        MainUIMeetingJoinPasswordDlg dlg;
        const int result = RunPrompt(dlg, [&] { dlg.findChild<QPushButton*>(QString::fromLatin1(button))->click(); });
        EXPECT_EQ(result, 0);
        QTimer* timer = QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer"));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(timer->interval(), 1200);
        // Stops the pending exit, and makes sure that the second round finds a timer of its own
        // and not this one.
        delete timer;
    }
}

} // namespace
