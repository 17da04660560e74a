// The control-assistant page: which addresses are opened and how the token
// joins them; an unusable address opens nothing and says so.
#include "mainuicontrolassistant.h"
#include "testenv.h"
#include "tiphook.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>

#include <QDesktopServices>
#include <QSettings>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// Checks the control assistant page on two levels: first the static AssistantUrl with plain
// values, then the whole page with its button clicked. The page tests route QDesktopServices to a
// UrlCatcher, so an opened address ends up in a list and not in a browser. Those handlers are
// global to the process, so each page test installs them before the click and removes them again
// before its catcher goes out of scope.
TEST(AssistantUrlTest, OnlySecureOrLoopbackAddressesWithTheTokenEncoded)
{
    struct Case {
        QString address;
        std::string token;
        QString url; // empty: refused
    };
    // The second row shows both joining rules: an address that already has a query gets "&"
    // instead of "?", and the token's own +, /, = and & are percent-encoded, so they cannot split
    // or end the parameter.
    const Case cases[] = {
        {QStringLiteral("https://as.example/vc/index.html"), "tok", QStringLiteral("https://as.example/vc/index.html?accessToken=tok")},
        {QStringLiteral("https://as.example/vc?lang=zh"), "a+b/c=&d", QStringLiteral("https://as.example/vc?lang=zh&accessToken=a%2Bb%2Fc%3D%26d")},
        {QStringLiteral("http://127.0.0.1:4000/vc"), "t", QStringLiteral("http://127.0.0.1:4000/vc?accessToken=t")},
        {QStringLiteral("http://[::1]/vc"), "t", QStringLiteral("http://[::1]/vc?accessToken=t")},
        {QStringLiteral("http://localhost/vc"), "t", QStringLiteral("http://localhost/vc?accessToken=t")},
        {QStringLiteral("http://as.example/vc"), "t", QString()},
        {QStringLiteral("file:///etc/passwd"), "t", QString()},
        {QStringLiteral("javascript:alert(1)"), "t", QString()},
        {QString(), "t", QString()},
        {QStringLiteral("/vc/index.html"), "t", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // FullyEncoded keeps the %2B-style escapes visible in the comparison. A refused address
        // yields an empty QUrl, whose text equals the empty expected string.
        EXPECT_EQ(MainUiControlAssistant::AssistantUrl(c.address, c.token).toString(QUrl::FullyEncoded), c.url);
    }
}

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, "open", through the meta-object system, so it has
    // to stay a slot.
    void open(const QUrl& url) { urls << url; }
};

TEST(AssistantPageTest, WithoutAddressNothingOpensAndTheUserIsTold)
{
    km::test::TempHome home;
    ClientFixture client;
    TipHook::Clear();
    UrlCatcher catcher;
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
    MainUiControlAssistant page;
    EXPECT_FALSE(page.isVisible());
    page.resize(800, 600);
    page.show();
    auto* button = page.findChild<QPushButton*>(QStringLiteral("pushButtonControlAssistant"));
    EXPECT_EQ(button->x(), (800 - button->width()) / 2);
    EXPECT_FALSE(page.findChild<QLabel*>(QStringLiteral("labelCtrlInfo"))->isVisible());
    button->click();
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_EQ(TipTexts(), QStringList{QStringLiteral("会控助手暂不可用")});
    for (const char* scheme : {"http", "https", "file"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

TEST(AssistantPageTest, TheDeploymentsAddressOpensWithTheSessionToken)
{
    km::test::TempHome home;
    ClientFixture client;
    {
        // The inner scope ends the QSettings object, which writes the value to disk before the
        // page is created.
        QSettings ver(CGlobal::GetProgramPath() + QStringLiteral("/user_data/sys_ver.ini"), QSettings::IniFormat);
        ver.setValue(QStringLiteral("assistant/web_host"), QStringLiteral("https://assist.example"));
    }
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    MainUiControlAssistant page;
    page.findChild<QPushButton*>(QStringLiteral("pushButtonControlAssistant"))->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 1);
    // The token belongs to the session, so the expected address is computed. The literal prefix
    // checked last still pins the path that is added to the configured host.
    const QUrl expected = MainUiControlAssistant::AssistantUrl(
        QStringLiteral("https://assist.example/vc/index.html"), CKoAccountHelper::GetInstance().GetAppToken());
    EXPECT_EQ(catcher.urls.at(0), expected);
    EXPECT_TRUE(catcher.urls.at(0).toString().startsWith(QStringLiteral("https://assist.example/vc/index.html?accessToken=")));
}

} // namespace

#include "assistant_test.moc"
