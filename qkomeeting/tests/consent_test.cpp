// The first start's consent dialog and the agreement dialogs' answers.
#include "mainui_privacydlg.h"
#include "mainuiagreementdlgs.h"
#include "mainuisettingaboutfrm.h"
#include "settingstesthelpers.h"
#include "startup.h"
#include "testenv.h"
#include "common/utility.h"

#include <komeetingdll/cglobal.h>

#include <testsupport/temphome.h>

#include <QApplication>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

class ConsentTest : public ::testing::Test {
protected:
    km::test::TempHome home;
    ClientFixture client;
};

TEST_F(ConsentTest, OnlyAgreeingAccepts)
{
    struct Case {
        const char* what;
        int result;
    };
    for (const Case& c : {Case{"pushButtonAgree", 1}, Case{"pushButtonNotAgree", 0}, Case{"closeButton", 0},
                          Case{"escape", 0}}) {
        SCOPED_TRACE(c.what);
        mainui_privacyDlg dlg;
        const int result = ExecWith(&dlg, [&](QDialog* d) {
            if (QLatin1String(c.what) == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->findChild<QPushButton*>(QLatin1String(c.what))->click();
        });
        EXPECT_EQ(result, c.result);
    }
}

TEST_F(ConsentTest, StartUpAsksThroughTheConsentDialog)
{
    struct Case {
        const char* button;
        bool accepted;
    };
    for (const Case& c : {Case{"pushButtonAgree", true}, Case{"pushButtonNotAgree", false}, Case{"closeButton", false}}) {
        SCOPED_TRACE(c.button);
        Qt::WindowModality modality = Qt::NonModal;
        bool clicked = false;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<mainui_privacyDlg*>(top);
                if (!dialog || !dialog->isVisible() || clicked)
                    continue;
                modality = dialog->windowModality();
                clicked = true;
                dialog->findChild<QPushButton*>(QLatin1String(c.button))->click();
            }
        });
        answer.start(5);
        EXPECT_EQ(AskPrivacyConsent(), c.accepted);
        answer.stop();
        EXPECT_TRUE(clicked) << "the start-up showed no consent dialog";
        EXPECT_EQ(modality, Qt::WindowModal);
    }
}

TEST_F(ConsentTest, TheNoticeLinksBothDocuments)
{
    mainui_privacyDlg dlg;
    const QString html = dlg.textBrowser->toHtml();
    EXPECT_TRUE(html.contains(ServiceAgreementUrl().toString()));
    EXPECT_TRUE(html.contains(PrivacyPolicyUrl().toString()));
    EXPECT_TRUE(dlg.textBrowser->toPlainText().contains(QStringLiteral("《服务协议》")));
    EXPECT_TRUE(dlg.textBrowser->toPlainText().contains(QStringLiteral("《隐私政策》")));
    EXPECT_TRUE(dlg.textBrowser->isReadOnly());
    EXPECT_TRUE(dlg.textBrowser->openExternalLinks());
}

TEST_F(ConsentTest, TheFirstStartKeyDecidesWhetherToAsk)
{
    const QString file = CGlobal::Instance().GetUserDataPath() + QStringLiteral("/user_data/start.ini");
    struct Case {
        const char* name;
        QVariant stored; // invalid: no key
        bool asks;
    };
    // No installer writes the key here: a fresh installation asks once.
    const Case cases[] = {{"no key", QVariant(), true}, {"true", true, true}, {"false", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QSettings ini(file, QSettings::IniFormat);
            ini.remove(QStringLiteral("version/first_start"));
            if (c.stored.isValid())
                ini.setValue(QStringLiteral("version/first_start"), c.stored);
        }
        EXPECT_EQ(!IsFirstStartDone(), c.asks);
    }
    // Agreeing stores false, so the next start does not ask; refusing asks again.
    for (bool agreed : {true, false}) {
        SCOPED_TRACE(agreed);
        mainui_privacyDlg dlg;
        const int result = ExecWith(&dlg, [&](QDialog*) { (agreed ? dlg.pushButtonAgree : dlg.pushButtonNotAgree)->click(); });
        SetFirstStartDone(result == QDialog::Accepted);
        QSettings ini(file, QSettings::IniFormat);
        EXPECT_EQ(ini.value(QStringLiteral("version/first_start")).toBool(), !agreed);
        EXPECT_EQ(IsFirstStartDone(), agreed);
    }
}

TEST(ConsentIndent, BuildsAbove22000GetTheShortIndent)
{
    const QString two = QStringLiteral("&nbsp;&nbsp;");
    const QString seven = QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;");
    struct Case {
        const char* kernel;
        QString indent;
    };
    const Case cases[] = {
        {"10.0.22621", two}, {"10.0.22000", seven}, {"10.0.19045", seven}, {"6.1.0-18-amd64", seven}, {"", seven},
        {"5.10.22001", two},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mainui_privacyDlg::IndentFor(QLatin1String(c.kernel)), c.indent) << c.kernel;
}

TEST_F(ConsentTest, AgreementDialogsAcceptOrRejectAndClose)
{
    struct Case {
        bool service;
        bool agree;
    };
    for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(testing::Message() << (c.service ? "service" : "privacy") << " agree " << c.agree);
        std::unique_ptr<AgreementDlgBase> dlg;
        if (c.service)
            dlg = std::make_unique<MainUIServiceAgreementDlg>();
        else
            dlg = std::make_unique<MainUIPrivacyPolicyDlg>();
        const int result = ExecWith(dlg.get(), [&](QDialog*) { (c.agree ? dlg->pbAgree : dlg->pbNotAgree)->click(); });
        EXPECT_EQ(result, c.agree ? 1 : 0);
        EXPECT_FALSE(dlg->isVisible());
    }
}

} // namespace
