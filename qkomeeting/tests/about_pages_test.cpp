// The about pages: the manual check, its no-update answer, the agreements.
#include "mainui_nonforcedupgradedlg.h"
#include "mainuisettingaboutfrm.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Stands in for the browser. QDesktopServices finds the handler by its method name through the
// meta-object system, so open has to be a slot taking one QUrl; that need for Q_OBJECT is also why
// the test source ends by including its own moc output.
class LinkRecorder : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

// The temporary home is declared before the client, so it is constructed first and destroyed last:
// the client never outlives the home it runs in.
class AboutPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TipHook::Clear();
        // The flag is static and outlasts a test, so it is cleared on both sides; a click left
        // over from one test would otherwise count as a manual check in the next.
        VelmoraAppManager::s_bUpgradeCheckByHand = false;
        CGlobal::Instance().SetDeviceType(3);
    }
    void TearDown() override { VelmoraAppManager::s_bUpgradeCheckByHand = false; }
    km::test::TempHome home;
    ClientFixture client;
};

// Each round clicks the same button under another device type and then looks in the local cloud's
// request log: 30 and 50 must leave both the flag and the log untouched, 3 must set the flag and
// send the request.
TEST_F(AboutPagesTest, TheChatVariantsNeverAskTheCloud)
{
    auto script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(script->ok());
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    // A false return from the login is accepted as long as the account is already logged in
    // without a user.
    ASSERT_TRUE(account.LoginAnonymousIfNeed(0) || account.IsLoginWithoutUser());
    ASSERT_TRUE(SettleAccountClient());
    MainUISettingAboutFrm page;
    struct Case {
        int deviceType;
        bool asks;
    };
    for (const Case& c : {Case{30, false}, Case{50, false}, Case{3, true}}) {
        SCOPED_TRACE(c.deviceType);
        CGlobal::Instance().SetDeviceType(c.deviceType);
        VelmoraAppManager::s_bUpgradeCheckByHand = false;
        // Taken before the click, so that only requests of this round are searched and an earlier
        // one cannot satisfy or spoil the check.
        const long long since = script->lastSeq();
        page.updatePushButton->click();
        EXPECT_EQ(VelmoraAppManager::s_bUpgradeCheckByHand, c.asks);
        if (c.asks) {
            EXPECT_TRUE(SpinUntil([&] { return !script->requests("/account/checkUpdate", since).empty(); }, 10000));
        } else {
            // The predicate is never true, so this spins for the full 100 ms and gives an unwanted
            // request time to arrive; checking at once could pass too early.
            SpinUntil([] { return false; }, 100);
            EXPECT_TRUE(script->requests("/account/checkUpdate", since).empty());
        }
    }
    EXPECT_TRUE(SettleAccountClient());
}

TEST_F(AboutPagesTest, NoUpdateOpensTheUpToDateDialogOnlyForAShownManualCheck)
{
    MainUISettingAboutFrm page;
    QSignalSpy gray(&page, &MainUISettingAboutFrm::showGrayWindow);
    QSignalSpy ungray(&page, &MainUISettingAboutFrm::hideGrayWindow);
    struct Case {
        bool visible, byHand, dialog;
    };
    // The dialog needs both conditions: a hidden page stays quiet even after a manual check, and a
    // visible page stays quiet when nobody asked.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "visible " << c.visible << " by hand " << c.byHand);
        gray.clear();
        ungray.clear();
        page.setVisible(c.visible);
        VelmoraAppManager::s_bUpgradeCheckByHand = c.byHand;
        QString heading;
        // Queued before the emit because the modal dialog blocks inside it: the timer fires in the
        // dialog's own event loop, reads the heading and closes it. Without this the emit would
        // not return.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<mainui_NonForcedUpgradeDlg*>(QApplication::activeModalWidget())) {
                heading = d->label_check->text();
                d->quitButton->click();
            }
        });
        emit QGlobalData::Instance()->sigNoUpdate();
        EXPECT_EQ(heading, c.dialog ? QStringLiteral("已是最新版本") : QString());
        EXPECT_EQ(gray.count(), c.dialog ? 1 : 0);
        EXPECT_EQ(ungray.count(), c.dialog ? 1 : 0);
        EXPECT_FALSE(VelmoraAppManager::s_bUpgradeCheckByHand) << "the flag is cleared in every case";
        // Where no dialog opened, the zero timer is still pending and refers to this round's
        // heading. It has to run before the variable goes out of scope, and before it could close
        // the next round's dialog.
        QCoreApplication::processEvents();
    }
}

TEST_F(AboutPagesTest, AgreementsOpenInTheBrowser)
{
    LinkRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
    MainUISettingAboutFrm plain;
    MainUISettingAbout2Wgt upgrade;
    plain.FuWuXieYi_pushButton->click();
    plain.YinSiZhegnCe_pushButton->click();
    upgrade.pbServiceAgreement->click();
    upgrade.pbPrivatePolicy->click();
    // The handler registration is process-wide, so it is taken back before the local recorder is
    // destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.opened,
              (QList<QUrl>{ServiceAgreementUrl(), PrivacyPolicyUrl(), ServiceAgreementUrl(), PrivacyPolicyUrl()}));
    // Without this check the list above would also match if both functions returned one and the
    // same address.
    EXPECT_NE(ServiceAgreementUrl(), PrivacyPolicyUrl());
}

TEST_F(AboutPagesTest, TheUpgradePageShowsTheNewVersionAndTheAutoDownloadTip)
{
    MainUISettingAbout2Wgt page;
    emit QGlobalData::Instance()->sigUpdateInfo(QStringLiteral("9.9.9"), QStringLiteral("<b>更快</b>"));
    // The markup must come out literally: had the update text been inserted as rich text, the
    // plain text would have lost its <b> tags.
    EXPECT_EQ(page.textEditUpdateInfo->toPlainText(),
              QStringLiteral("版本号：%1 -> 9.9.9\n更新内容：\n<b>更快</b>").arg(CGlobal::Instance().GetKoMeetingVer()));
    EXPECT_TRUE(page.textEditUpdateInfo->isReadOnly());

    CKoAccountHelper::GetInstance().CancelDownloadUpgrade();
    for (bool autoDownload : {false, true}) {
        SCOPED_TRACE(autoDownload);
        TipHook::Clear();
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(autoDownload);
        page.pbUpgrade->click();
        EXPECT_EQ(TipTexts().contains(QStringLiteral("已开启自动下载，请下载完成后按提示升级")), autoDownload);
    }
    EXPECT_TRUE(SettleAccountClient());
}

TEST_F(AboutPagesTest, ThePlainPageKeepsItsCentreOnResize)
{
    MainUISettingAboutFrm page;
    // Widens the size limits first, since resize() clamps to them and the widths below would not
    // all be reached.
    page.setMinimumSize(0, 0);
    page.setMaximumSize(2000, 2000);
    for (int w : {672, 900, 401}) {
        SCOPED_TRACE(w);
        page.resize(w, 580);
        // A hidden widget gets its resize event only when it is shown, so the event is sent by
        // hand to run the page's layout now.
        QResizeEvent e(QSize(w, 580), QSize());
        QCoreApplication::sendEvent(&page, &e);
        for (QWidget* x : {static_cast<QWidget*>(page.label_icon), static_cast<QWidget*>(page.labelKolo),
                           static_cast<QWidget*>(page.label_version), static_cast<QWidget*>(page.updatePushButton)})
            EXPECT_EQ(x->x(), (w - x->width()) / 2) << x->objectName().toStdString();
        EXPECT_EQ(page.FuWuXieYi_pushButton->x(), 264);
    }
    EXPECT_EQ(page.labelKolo->text(), CGlobal::Instance().GetAppName());
    EXPECT_EQ(page.label_version->text(), QStringLiteral("版本号：") + CGlobal::Instance().GetKoMeetingVer());
}

} // namespace

#include "about_pages_test.moc"
