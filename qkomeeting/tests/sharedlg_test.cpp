// The invitation dialog: the exact text per mode with every value escaped,
// only web links taken, the copied plain text, the password and end-time
// rules, the taller form with a recurrence, and the main window's road.
#include "mainuidlg.h"
#include "mainuimeetingsharedlg.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives the invitation dialog through its setters and reads the result back as rich text from
// ShareContent, as plain text from the clipboard, or as the form's height. The flag given to
// ApplySkin picks the wording: false gives the main window's text with time and recurrence, true
// the in-meeting text without them. The last test takes the whole road instead, from the
// sigShareMeetingInviteInfo signal to a dialog opened over the main window. Tips are recorded by
// TipHook and compared as a list, so SetUp empties that record first.
class ShareDialogTest : public ::testing::Test {
protected:
    void SetUp() override { TipHook::Clear(); }
    // Gives the dialog a full set of values. The number goes in without spaces and is expected
    // back in groups of three, 912 345 678; the end time goes in with its date and comes back as a
    // clock time.
    void Fill(MainUIMeetingShareDlg& d, const QString& recurrence = QString())
    {
        d.SetInvitation(QStringLiteral("Ann"));
        d.SetShareUrl(QStringLiteral("https://meet.example/j/1"), QStringLiteral("#2B2F37"));
        d.SetMeetingNumber(QStringLiteral("912345678"));
        d.SetMeetingPassword(QStringLiteral("2468"));
        d.SetMeetingTheme(QStringLiteral("Plan"));
        d.SetRepeatCycle(recurrence);
        d.SetMeetingStartTime(QStringLiteral("2031-05-15 09:00"));
        d.SetMeetingEndTime(QStringLiteral("2031-05-15 10:00"));
    }
    // Read at run time, so the expected texts hold whatever name the application has.
    QString App() const { return CGlobal::Instance().GetAppName(); }

    // Declared before `client`, so it is built first and outlives it: the client starts and stops
    // while the temporary home exists.
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(ShareDialogTest, MainWindowTextIsExact)
{
    MainUIMeetingShareDlg d;
    d.ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg2.qss"), false);
    Fill(d, QStringLiteral("每周四"));
    // The whole markup is compared, spacing within the style attributes included, so a change to
    // the wording or to a style has to be made here too.
    const QString expected =
        QStringLiteral("<p style='margin: 0; line-height:22px;'>Ann邀请您参加") + App() +
        QStringLiteral("</p><p style='margin: 0; line-height:22px'>会议主题：【Plan】</p>"
                       "<p style='margin: 0; line-height:22px'>会议时间：2031-05-15 09:00-10:00</p>"
                       "<p style='margin: 0; line-height:22px'>重复周期：每周四</p>"
                       "<p style='margin: 20px 0 0; line-height:22px'>电脑/手机客户端入会链接：</p>"
                       "<p style='margin: 0; line-height:22px'><a style='color:#5998FF; text-decoration: none;' "
                       "href='https://meet.example/j/1'>https://meet.example/j/1</a></p>"
                       "<p style='margin:20px 0 0 0;line-height:22px'>会议室") +
        App() +
        QStringLiteral("终端输入会议号和密码入会：</p><p style='margin: 0;line-height:22px;'>会议号：912 345 678</p>"
                       "<p style='margin: 0;line-height:22px;'>入会密码：2468</p>");
    EXPECT_EQ(d.ShareContent(), expected);
}

TEST_F(ShareDialogTest, MeetingTextHasNoTimeAndColoursEveryLine)
{
    MainUIMeetingShareDlg d;
    d.ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg-meeting.qss"), true);
    // A recurrence is passed on purpose, to show that the in-meeting text leaves it out even when
    // it is set.
    Fill(d, QStringLiteral("每周四"));
    const QString text = d.ShareContent();
    EXPECT_FALSE(text.contains(QStringLiteral("会议时间")));
    EXPECT_FALSE(text.contains(QStringLiteral("重复周期")));
    EXPECT_TRUE(text.contains(QStringLiteral("<a style='color:#5998FF;' href='https://meet.example/j/1'>")));
    // The prefix stops right after "color:", so the text must set a colour on its first line, but
    // its value is left open here.
    EXPECT_TRUE(text.startsWith(QStringLiteral("<p style='margin:0; line-height:22px;color:")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(";'>入会密码：2468</p>")));
}

TEST_F(ShareDialogTest, ValuesAreEscapedAndOnlyWebLinksAreTaken)
{
    struct Case {
        QString theme, url;
        QString themeShown, linkShown;
    };
    // The first case shows an ampersand escaped within an accepted http link. The javascript: and
    // file: links are dropped, leaving href=''. In the last one the scheme is fine but the address
    // holds quotes; unescaped, they would end the single-quoted href and start a new attribute.
    const Case cases[] = {
        {QStringLiteral("<b>x</b>"), QStringLiteral("http://h/a?b=1&c=2"), QStringLiteral("&lt;b&gt;x&lt;/b&gt;"),
         QStringLiteral("href='http://h/a?b=1&amp;c=2'")},
        {QStringLiteral("it's"), QStringLiteral("javascript:alert(1)"), QStringLiteral("it&#39;s"),
         QStringLiteral("href=''")},
        {QStringLiteral("a&b"), QStringLiteral("file:///etc/passwd"), QStringLiteral("a&amp;b"),
         QStringLiteral("href=''")},
        {QStringLiteral("ok"), QStringLiteral("https://h/x'onmouseover='y"), QStringLiteral("ok"),
         QStringLiteral("href='https://h/x&#39;onmouseover=&#39;y'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        MainUIMeetingShareDlg d;
        d.ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg2.qss"), false);
        d.SetMeetingTheme(c.theme);
        // The inviter's name is text from outside as well, so it has to be escaped like the theme.
        d.SetInvitation(QStringLiteral("<i>Eve</i>"));
        d.SetShareUrl(c.url, QStringLiteral("#2B2F37"));
        const QString text = d.ShareContent();
        EXPECT_TRUE(text.contains(QStringLiteral("【") + c.themeShown + QStringLiteral("】"))) << text.toStdString();
        EXPECT_TRUE(text.contains(c.linkShown)) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("&lt;i&gt;Eve&lt;/i&gt;邀请您参加")));
        EXPECT_FALSE(text.contains(QStringLiteral("<i>")));
    }
}

TEST_F(ShareDialogTest, CopiedPlainTextLineByLine)
{
    MainUIMeetingShareDlg d;
    d.ApplySkin(QStringLiteral(":/qss/mainuimeetingsharedlg2.qss"), false);
    Fill(d);
    // An empty password still gets its line, with 无 as the value, while the empty recurrence
    // leaves out its line altogether.
    d.SetMeetingPassword(QString());
    QSignalSpy copied(&d, &MainUIMeetingShareDlg::inviteMessageCopied);
    // Two clicks must give two signals and two tips; the copy is not limited to the first press.
    for (int i = 0; i < 2; ++i)
        d.findChild<QPushButton*>(QStringLiteral("pbCopyMeetingInfo"))->click();
    const QStringList expected = {
        QStringLiteral("Ann邀请您参加") + App(),
        QStringLiteral("会议主题：【Plan】"),
        QStringLiteral("会议时间：2031-05-15 09:00-10:00"),
        QStringLiteral("电脑/手机客户端入会链接："),
        QStringLiteral("https://meet.example/j/1"),
        QStringLiteral("会议室") + App() + QStringLiteral("终端输入会议号和密码入会："),
        QStringLiteral("会议号：912 345 678"),
        QStringLiteral("入会密码：无"),
    };
    // Splitting keeps empty pieces, so a blank line or a trailing newline would add an entry and
    // fail the comparison.
    EXPECT_EQ(QApplication::clipboard()->text().split(QLatin1Char('\n')), expected);
    EXPECT_EQ(copied.count(), 2);
    const QString tip = QStringLiteral("会议邀请信息已复制到剪切板，可以直接分享给参会人员");
    EXPECT_EQ(TipTexts(), (QStringList{tip, tip}));
}

TEST_F(ShareDialogTest, EndTimeAndNumberForms)
{
    struct Case {
        QString end, shown;
    };
    // The date before the clock time and the word after it are both dropped, while a bare 10:30 is
    // used as it is. The "</p>" added in the check proves that nothing follows the time.
    const Case cases[] = {{QStringLiteral("2031-05-15 10:00"), QStringLiteral("-10:00")},
                          {QStringLiteral("10:30"), QStringLiteral("-10:30")},
                          {QStringLiteral("2031-05-15 10:00 x"), QStringLiteral("-10:00")}};
    for (const Case& c : cases) {
        MainUIMeetingShareDlg d;
        d.SetMeetingEndTime(c.end);
        // Already grouped, this number must come out unchanged rather than with its spaces
        // doubled.
        d.SetMeetingNumber(QStringLiteral("912 345 678"));
        EXPECT_TRUE(d.ShareContent().contains(c.shown + QStringLiteral("</p>"))) << c.end.toStdString();
        EXPECT_TRUE(d.ShareContent().contains(QStringLiteral("会议号：912 345 678</p>")));
    }
}

TEST_F(ShareDialogTest, RecurrenceMakesTheFormTaller)
{
    struct Case {
        QString recurrence;
        int height;
    };
    // A recurrence adds 22 px to the form: 368 becomes 390.
    for (const Case& c : {Case{QString(), 368}, Case{QStringLiteral("每天"), 390}}) {
        MainUIMeetingShareDlg d;
        Fill(d, c.recurrence);
        // Called twice to show that the second call adds nothing: the height grows by 32 once, to
        // 400 or 422, and not by 64.
        d.InitShadowFrame();
        d.InitShadowFrame();
        EXPECT_EQ(d.height(), c.height + 32) << "one shadow frame";
        if (!c.recurrence.isEmpty()) {
            // The button has to move down with the taller form: 390 - 56 = 334.
            EXPECT_EQ(d.findChild<QPushButton*>(QStringLiteral("pbCopyMeetingInfo"))->y(), c.height - 56);
        }
    }
}

TEST_F(ShareDialogTest, MainWindowShowsTheInvitationUnderItsGrey)
{
    MainUiDlg main;
    main.show();
    MeetingInviteInfo info{QStringLiteral("Ann"), QStringLiteral("https://meet.example/j/2"),
                           QStringLiteral("912000002"), QString(), QStringLiteral("Road"),
                           QDateTime(QDate(2031, 5, 15), QTime(9, 0)), QDateTime(QDate(2031, 5, 15), QTime(10, 0)),
                           QString()};
    // The text is copied out while the dialog is open, because the dialog no longer exists when
    // the checks below run.
    QString seen;
    bool greyWhileOpen = false;
    // The emit below returns only after the dialog has closed, so the look inside has to come from
    // a timer that fires in the dialog's own event loop. It is armed before the emit for that
    // reason, and its click on pbClose is what lets the emit return.
    QTimer::singleShot(50, &main, [&] {
        auto* dialog = main.findChild<MainUIMeetingShareDlg*>();
        ASSERT_NE(dialog, nullptr);
        seen = dialog->ShareContent();
        greyWhileOpen = main.GrayOverlay()->isVisible();
        dialog->findChild<QPushButton*>(QStringLiteral("pbClose"))->click();
    });
    // Passes the address of a local, which is still valid because the dialog opens and closes
    // within this call.
    emit QGlobalData::Instance()->sigShareMeetingInviteInfo(&info);
    EXPECT_TRUE(seen.contains(QStringLiteral("会议时间：2031-05-15 09:00-10:00")));
    EXPECT_TRUE(seen.contains(QStringLiteral("入会密码：无")));
    EXPECT_TRUE(greyWhileOpen);
    EXPECT_FALSE(main.GrayOverlay()->isVisible());
    EXPECT_EQ(main.findChild<MainUIMeetingShareDlg*>(), nullptr) << "deleted after its run";
}

} // namespace
