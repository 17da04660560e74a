// The nickname and password dialogs of the profile page, offscreen: the
// name rule, the password kinds, the masked number and the count-down.
#include "ckosignallistener.h"
#include "dlgprofileenterprise.h"
#include "loginwidgets.h"
#include "mainuiprofilemodifynicknamedlg.h"
#include "mainuiprofilemodifypassworddlg.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/komsgids.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTest>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>

namespace {

// The full tip text is compared, so a change of wording in the dialog has to be made here too.
const QString kNameTip =
    QStringLiteral("账号长度为1-10个汉字或3-30个英文字母，且不能包含<> / 和空格等特殊字符");

// Sends a message the way the client does, through the listener, then runs the event loop once so
// that the dialogs have handled it before the next assertion.
void Post(int msg)
{
    CKoSignalListener::GetInstance()->Listener()->PostMsg(msg, 0, 0);
    QCoreApplication::processEvents();
}

TEST(NicknameDialog, AcceptsOnlyValidNamesAndTipsOtherwise)
{
    struct Case {
        QString name;
        bool accepted;
    };
    // The lengths agree with a range of 3 to 30 UTF-8 bytes: one Chinese character is 3 bytes and
    // passes, ten are 30 and pass, eleven are 33 and fail, while "ab" is 2 and fails. The later
    // rows are long enough but hold a blank, slash, bracket or quote.
    const Case cases[] = {
        {QStringLiteral("ab"), false},
        {QStringLiteral("abc"), true},
        {QStringLiteral("中"), true},
        {QString(10, QChar(0x4E2D)), true},
        {QString(11, QChar(0x4E2D)), false},
        {QString(30, QLatin1Char('x')), true},
        {QStringLiteral("a b"), false},
        {QStringLiteral(" abc"), false},
        {QStringLiteral("abc "), false},
        {QStringLiteral("/abc"), false},
        {QStringLiteral("<ab>"), false},
        {QStringLiteral("\"ab"), false},
        {QStringLiteral("   "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // The recorded tips are shared by all dialogs; without clearing them, the count of one
        // below would include those of earlier cases.
        TipHook::Clear();
        MainUiProfileModifyNicknameDlg dlg;
        dlg.show();
        dlg.findChild<QLineEdit*>(QStringLiteral("nickNameEdit"))->setText(c.name);
        dlg.findChild<QPushButton*>(QStringLiteral("acceptButton"))->click();
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        // A refused name must leave the dialog open so that the user can correct it.
        EXPECT_EQ(dlg.isVisible(), !c.accepted);
        const auto tips = TipHook::Records();
        if (c.accepted) {
            EXPECT_TRUE(tips.isEmpty());
        } else {
            ASSERT_EQ(tips.size(), 1);
            EXPECT_EQ(tips.first().text, kNameTip);
        }
    }
}

// The field's validator is looser than the check on accepting: "a b" can be typed here, yet the
// test above shows it refused by the OK button.
TEST(NicknameDialog, FieldRuleReturnKeyAndTrimming)
{
    MainUiProfileModifyNicknameDlg dlg;
    auto* edit = dlg.findChild<QLineEdit*>(QStringLiteral("nickNameEdit"));
    struct Case {
        QString typed;
        bool typeable;
    };
    // Any non-blank first character; after it no "/", "<", ">" or quote,
    // but blanks.
    const Case cases[] = {
        {QStringLiteral("/ab"), true},  {QStringLiteral("a/b"), false}, {QStringLiteral("a<"), false},
        {QStringLiteral("a\""), false}, {QStringLiteral(" a"), false},  {QStringLiteral("a b"), true},
        {QString(30, QLatin1Char('a')), true},
    };
    for (const Case& c : cases) {
        QString text = c.typed;
        int pos = text.size();
        // Only Invalid blocks a keystroke in a QLineEdit; Intermediate still lets the text stand,
        // so it counts as typeable.
        EXPECT_EQ(edit->validator()->validate(text, pos) != QValidator::Invalid, c.typeable) << c.typed.toStdString();
    }
    EXPECT_EQ(edit->maxLength(), 30);

    dlg.SetNickName(QStringLiteral("  老王  "));
    EXPECT_EQ(edit->text(), QStringLiteral("老王"));
    EXPECT_EQ(dlg.GetNickName(), QStringLiteral("老王"));
    dlg.show();
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted) << "Return accepts like the OK button";

    // A second dialog is needed because the first has already closed as accepted. The two-letter
    // name shows that Return goes through the same check and tip as the button.
    MainUiProfileModifyNicknameDlg refused;
    refused.show();
    refused.SetNickName(QStringLiteral("ab"));
    TipHook::Clear();
    QTest::keyClick(refused.findChild<QLineEdit*>(QStringLiteral("nickNameEdit")), Qt::Key_Return);
    EXPECT_TRUE(refused.isVisible());
    EXPECT_EQ(TipHook::Records().size(), 1);
}

TEST(PasswordDialog, CharacterKinds)
{
    struct Case {
        QString password;
        bool valid;
    };
    // Two of the three kinds (letters, digits, signs) are enough, and one alone is not. Length
    // plays no part in this function: "a1" passes.
    const Case cases[] = {
        {QStringLiteral("abcdef"), false}, {QStringLiteral("123456"), false}, {QStringLiteral("!@#$%^"), false},
        {QStringLiteral("abc123"), true},  {QStringLiteral("abc!@#"), true},  {QStringLiteral("123!@#"), true},
        {QStringLiteral("a1"), true},      {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainUiProfileModifyPasswordDlg::CheckPasswordValid(c.password), c.valid) << c.password.toStdString();
}

TEST(PasswordDialog, MaskedNumberAndFieldRules)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUiProfileModifyPasswordDlg dlg;
    auto* label = dlg.findChild<QLabel*>(QStringLiteral("phoneNumberLabel"));
    struct Case {
        QString phone, shown;
    };
    // Characters four to seven become asterisks, so seven characters are the least that can be
    // masked: 1234567 turns into 123****, while the six of 123456 stay readable.
    const Case cases[] = {
        {QStringLiteral("13812345678"), QStringLiteral("138****5678")},
        {QStringLiteral("1234567"), QStringLiteral("123****")},
        {QStringLiteral("123456"), QStringLiteral("123456")},
    };
    for (const Case& c : cases) {
        dlg.SetPhoneNumber(c.phone);
        EXPECT_EQ(label->text(), QStringLiteral("修改密码需要先验证手机号： ") + c.shown);
    }
    auto* password = dlg.findChild<QLineEdit*>(QStringLiteral("newPasswordEdit"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // One text for each reason to refuse: a blank, characters outside ASCII, and a length of 16.
    for (const QString& refused : {QStringLiteral("ab cd"), QStringLiteral("密码"), QString(16, QLatin1Char('a'))}) {
        QString text = refused;
        int pos = 0;
        EXPECT_EQ(password->validator()->validate(text, pos), QValidator::Invalid) << refused.toStdString();
    }
}

TEST(PasswordDialog, CountDownOnlyWhileShownAndNotRestarted)
{
    km::test::TempHome home;
    ClientFixture client;
    MainUiProfileModifyPasswordDlg dlg;
    auto* button = dlg.findChild<QPushButton*>(QStringLiteral("authCodeButton"));
    auto* timer = dlg.findChild<QTimer*>(QStringLiteral("countDownTimer"));
    // Sent while the dialog is still hidden: it must neither start the timer nor lock the button.
    Post(WM_AUTHCODE_SUCCESS);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(timer->isActive());
    dlg.show();
    Post(WM_AUTHCODE_SUCCESS);
    EXPECT_EQ(button->text(), QStringLiteral("60s"));
    EXPECT_FALSE(button->isEnabled());
    // The timer slot is called directly, so the test need not wait a real minute. This call takes
    // 60s to 59s.
    dlg.on_timeout();
    Post(WM_AUTHCODE_SUCCESS);
    EXPECT_EQ(button->text(), QStringLiteral("59s")) << "a second code-sent message does not restart";
    // 59 further steps lead from 59s to 0s. The button is still locked at 0s; it takes one more
    // step to restore its text, enable it and stop the timer.
    for (int i = 0; i < 59; ++i)
        dlg.on_timeout();
    EXPECT_EQ(button->text(), QStringLiteral("0s"));
    dlg.on_timeout();
    EXPECT_EQ(button->text(), QStringLiteral("获取验证码"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(timer->isActive());

    // The reset result closes the dialog as accepted, without a click on any button.
    Post(WM_ACCOUNT_RESETPWD_RESULT);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(EnterpriseCard, MailPhoneAndCompanyShortening)
{
    struct MailCase {
        QString mail, shown;
    };
    // The part before the at sign keeps its first and last character with six asterisks between,
    // whatever its length, so abc and zhang.san look equally long. With two characters or fewer
    // there, or without an at sign, the text comes back unchanged.
    const MailCase mails[] = {
        {QStringLiteral("abc@corp.example"), QStringLiteral("a******c@corp.example")},
        {QStringLiteral("ab@corp.example"), QStringLiteral("ab@corp.example")},
        {QStringLiteral("zhang.san@x.cn"), QStringLiteral("z******n@x.cn")},
        {QStringLiteral("no-at-sign"), QStringLiteral("no-at-sign")},
        {QStringLiteral("@x.cn"), QStringLiteral("@x.cn")},
        {QString(), QString()},
    };
    for (const MailCase& c : mails)
        EXPECT_EQ(DlgProfileEnterprise::MaskMail(c.mail), c.shown) << c.mail.toStdString();
    // Masks by position, not from the end: 861 stays, 3812 is replaced and the remaining five
    // digits stay.
    EXPECT_EQ(LoginPage::MaskPhone(QStringLiteral("861381234567")), QStringLiteral("861****34567"));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString company = QStringLiteral("示例科技有限公司北京分公司");
    // The expected text is computed from measured widths, since the advance depends on the
    // installed font. If each of the 13 characters took 12 px, exact would be 156, and 156 / 12 -
    // 2 keeps 11 characters before the dots; a limit of 150 would keep 10.
    const int exact = metrics.horizontalAdvance(company);
    const int c = metrics.horizontalAdvance(QStringLiteral("字"));
    EXPECT_EQ(DlgProfileEnterprise::ElideCompany(company, font, exact + 1), company) << "fits: unchanged";
    EXPECT_EQ(DlgProfileEnterprise::ElideCompany(company, font, exact),
              company.left(exact / c - 2) + QStringLiteral("...")) << "exactly as wide: shortened";
    EXPECT_EQ(DlgProfileEnterprise::ElideCompany(company, font, 150), company.left(150 / c - 2) + QStringLiteral("..."));
}

TEST(EnterpriseCard, NavigationButtonAndAvatarDrawing)
{
    // Picture (30) and title (18) are centred as one block of 48: (58 - 48) / 2 = 5 puts the
    // picture at 5 and the title at 35. At height 45 the same sum is -3 / 2, which C++ truncates
    // to -1.
    EXPECT_EQ(MainUiNavWgtButton::PictureRect(QSize(63, 58)), QRect(16, 5, 30, 30));
    EXPECT_EQ(MainUiNavWgtButton::TitleRect(QSize(63, 58)), QRect(0, 35, 63, 18));
    EXPECT_EQ(MainUiNavWgtButton::PictureRect(QSize(63, 45)).y(), -1) << "truncating division";

    PushButtonProfile avatar;
    avatar.resize(36, 36);
    for (int index : {0, 1, 2, 3}) {
        avatar.SetColorIndex(index);
        const QImage img = avatar.grab().toImage();
        // Pixel (5, 18) lies at mid-height near the left edge, inside the circle; (0, 0) is a
        // corner outside it.
        EXPECT_EQ(img.pixelColor(5, 18).rgb(), PushButtonProfile::AvatarColour(index).rgb()) << index;
        EXPECT_NE(img.pixelColor(0, 0).rgba(), PushButtonProfile::AvatarColour(index).rgba()) << "a circle, not a square";
    }
    EXPECT_EQ(PushButtonProfile::AvatarColour(0), QColor(112, 98, 248));
    EXPECT_EQ(PushButtonProfile::AvatarColour(3), QColor(195, 109, 241));
    // Index -1 selects none of the four colours, so the same pixel must differ from each of them.
    avatar.SetColorIndex(-1);
    const QImage head = avatar.grab().toImage();
    for (int index : {0, 1, 2, 3})
        EXPECT_NE(head.pixelColor(5, 18).rgb(), PushButtonProfile::AvatarColour(index).rgb());

    MainUiNavWgtButton nav;
    nav.resize(63, 58);
    // Pixel (2, 56) is left of the picture and below the title, which ends at row 52, so it shows
    // the button's background alone.
    const QColor normal = nav.grab().toImage().pixelColor(2, 56);
    EXPECT_EQ(normal.rgb(), QColor(0x3F, 0x44, 0x54).rgb());
    nav.SetSelected(true);
    EXPECT_TRUE(nav.IsSelected());
    const QColor selected = nav.grab().toImage().pixelColor(2, 56);
    // The selected background is checked by bounds, as a strong blue, and not as an exact colour.
    EXPECT_GT(selected.blue(), 230);
    EXPECT_LT(selected.red(), 110);
}

TEST(EnterpriseCard, NobodyLoggedInLeavesTheValuesEmpty)
{
    km::test::TempHome home;
    ClientFixture client;
    DlgProfileEnterprise card;
    card.show();
    for (const char* name : {"labelNickName", "labelDepartment", "labelPhoneNo", "labelMailNo"})
        EXPECT_TRUE(card.findChild<QLabel*>(QString::fromLatin1(name))->text().isEmpty()) << name;
    QSignalSpy focusOut(&card, &DlgProfileEnterprise::sigFocusOutHide);
    // The event is sent straight to the card, so the test does not depend on the window system
    // moving the focus.
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(&card, &out);
    EXPECT_EQ(focusOut.count(), 1);
}

TEST(EnterpriseCard, AssistantIllustrationLayout)
{
    MainUiControlAssistantTip tip;
    EXPECT_EQ(tip.geometry(), QRect(0, 0, 220, 150));
    // On the page's 221 x 121 the picture starts above the top edge.
    EXPECT_EQ(MainUiControlAssistantTip::PictureRect(QSize(221, 121)), QRect(60, -13, 100, 100));
    EXPECT_EQ(MainUiControlAssistantTip::TextRect(QSize(221, 121)), QRect(0, 103, 221, 32));
    const QImage drawn = tip.grab().toImage();
    std::set<QRgb> colours;
    // Every second pixel in both directions is enough to tell a drawing from an empty area, which
    // would give a single colour.
    for (int y = 0; y < drawn.height(); y += 2)
        for (int x = 0; x < drawn.width(); x += 2)
            colours.insert(drawn.pixel(x, y));
    EXPECT_GT(colours.size(), 3u) << "picture and text drawn on white";
}

} // namespace
