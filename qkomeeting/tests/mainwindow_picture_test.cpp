// The main window on a real X server after a sign-in through the local
// cloud, with two scheduled meetings in its list, saved as a picture
// (build/test-artifacts/KoMeeting/mainwindow.png).
#include "appdlgbase.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "ckosignallistener.h"
#include "mainuidlg.h"
#include "mainuimeetingmymeetingfrm.h"
#include "mainuimeetingplannedwgt.h"
#include "mainuimeetingwgt.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

namespace {

// Signs a fresh account in through the start-up window's form, posts two appointments over HTTP,
// and checks that the saved picture of the main window is not blank and that the meeting list no
// longer looks like its earlier empty state. The order matters: the font setting is made during
// static initialisation, before the test builds its widgets, the signal listener is set before the
// sign-in, and the empty list is grabbed before the meetings are posted. The manager lives in an
// inner block, so it is destroyed before the listener is taken off the account helper.
const bool g_fonts = [] {
    setenv("FONTCONFIG_FILE", KM_CLIENT_FONTS_CONF, 1);
    return true;
}();

// Counts positions whose colours differ. Images of unequal size count as wholly different, which
// also keeps the loop from reading outside b: 3x2 against 3x3 gives 6.
int DifferentPixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return a.width() * a.height();
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y) ? 1 : 0;
    return n;
}

TEST(MainWindowPicture, SignedInWithTwoScheduledMeetings)
{
    ASSERT_TRUE(g_fonts);
    km::test::TempHome home;
    ClientFixture client;
    CGlobal::m_startType = 0;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.SetListener(CKoSignalListener::GetInstance()->Listener());
    // The sum stays between 100000000 and 999999999, so it always has nine digits: process 4321
    // gives "18100004321". Test processes running side by side thus get different accounts.
    const std::string phone = "18" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
    script.createAccount(phone, "secret1", "Ada Picture");
    {
        VelmoraAppManager manager;
        QGlobalData::Instance()->m_pAppManager = &manager;
        manager.velmoraInitialize();
        auto* start = qobject_cast<AppDlgBase*>(manager.GetStartupWindow());
        auto* main = qobject_cast<MainUiDlg*>(manager.GetMainWindow());
        ASSERT_NE(start, nullptr);
        ASSERT_NE(main, nullptr);
        start->slotDlgManage(65540, 0);
        AppLoginWgt* form = start->LoginPage()->LoginForm();
        form->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QString::fromStdString(phone));
        form->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret1"));
        form->findChild<QCheckBox*>(QStringLiteral("checkBoxAgree"))->setChecked(true);
        form->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();
        ASSERT_TRUE(SpinUntil([&] { return main->isVisible(); }, 15000));
        MainUiMeetingMyMeetingFrm* lists = main->HomePage()->GetMyMeetingFrm();
        ASSERT_TRUE(SpinUntil([&] { return lists->isVisible() && lists->CurrentPage() == 1; }));
        // The condition never holds, so this waits the full 300 ms and lets the view settle before
        // it is grabbed.
        SpinUntil([] { return false; }, 300);
        const QImage empty = lists->grab().toImage();

        // Starting a day ahead keeps both meetings in the future. They run from one to two and
        // from two to three hours after base, so they touch without overlapping.
        const QDateTime base = QDateTime::currentDateTime().addDays(1);
        for (int i = 0; i < 2; ++i) {
            Json::Value body, reply;
            body["customer_id"] = static_cast<Json::Int64>(account.GetLoginUserIntCustomerID());
            body["theme"] = i == 0 ? "产品评审" : "Weekly sync";
            body["start_time"] = static_cast<Json::Int64>(base.addSecs(3600 * (i + 1)).toMSecsSinceEpoch());
            body["end_time"] = static_cast<Json::Int64>(base.addSecs(3600 * (i + 2)).toMSecsSinceEpoch());
            body["meeting_id_type"] = 1;
            ASSERT_EQ(localcloud::PostJson("/meeting/addAppointment", body, reply, 15000, localcloud::BearerHeader(CKoAccountHelper::GetInstance().GetAppToken())), 200);
        }
        // The meetings went straight to the cloud, past the client's own form, so leaving My
        // Meetings and coming back gives the list its occasion to load them.
        main->HomePage()->mySlotWhichItemSelect(1);
        main->HomePage()->mySlotWhichItemSelect(0);
        ASSERT_TRUE(SpinUntil([&] { return lists->PlannedRows().size() == 2; }, 5000));
        SpinUntil([] { return false; }, 300);

        const QImage picture = main->grab().toImage();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts/KoMeeting");
        QDir().mkpath(folder);
        ASSERT_TRUE(picture.save(folder + QStringLiteral("/mainwindow.png")));
        const QImage saved(folder + QStringLiteral("/mainwindow.png"));
        ASSERT_EQ(saved.size(), main->size());
        // Every second pixel in both directions is enough to tell a drawn window from a blank one,
        // at a quarter of the reads.
        std::set<QRgb> colours;
        for (int y = 0; y < saved.height(); y += 2)
            for (int x = 0; x < saved.width(); x += 2)
                colours.insert(saved.pixel(x, y));
        EXPECT_GT(colours.size(), 20u) << "a blank window has one or two colours";
        const QImage listed = lists->grab().toImage();
        EXPECT_GT(DifferentPixels(empty, listed), 2000) << "the rows replace the empty view";

        // The logout has to settle while the manager still exists; the shared pointer is cleared
        // before the block ends and destroys it.
        account.ProcessLogin(LogoutRequest);
        SettleAccountClient(true);
        QGlobalData::Instance()->m_pAppManager = nullptr;
    }
    account.SetListener(nullptr);
}

} // namespace
