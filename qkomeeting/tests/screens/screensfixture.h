#pragma once
// The screen pictures' fixture: the client's windows (the application
// manager with its start-up and main windows) against a local cloud, under
// the test's X server, and the helpers that picture and check them.
#include "screenpicture.h"

#include "appdlgbase.h"
#include "ckosignallistener.h"
#include "mainuidlg.h"
#include "dlgprofileenterprise.h"
#include "mainuinavwgt.h"
#include "qglobaldata.h"
#include "../testenv.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace screens {
// Before the application object exists: the CJK aliases of the client.
inline const bool g_fonts = [] {
    setenv("FONTCONFIG_FILE", KM_CLIENT_FONTS_CONF, 1);
    return true;
}();

// Shows `window` alone at the top left, so nothing else covers it.
inline void Present(QWidget* window)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top != window && top->isVisible() && top->isWindow() && !top->inherits("QDesktopWidget"))
            top->hide();
    window->move(0, 0);
    window->showNormal();
    window->raise();
    window->activateWindow();
    ASSERT_TRUE(SpinUntil([&] { return window->isVisible(); }));
}

// The shown one of the widgets of that name (forms exist more than once).
template <typename T>
T* Shown(QWidget* window, const char* name)
{
    for (T* w : window->findChildren<T*>(QString::fromLatin1(name)))
        if (w->isVisible())
            return w;
    return nullptr;
}

// The pictures the navigation bar's buttons paint themselves.
inline std::vector<screens::Painted> NavPictures(MainUiDlg* main)
{
    std::vector<screens::Painted> painted;
    for (QWidget* button : {static_cast<QWidget*>(main->NavBar()->MeetingButton()),
                            static_cast<QWidget*>(main->NavBar()->SettingButton())})
        painted.push_back({button, MainUiNavWgtButton::PictureRect(button->size())});
    return painted;
}

// Pictures the window as it stands and checks it, and what the page must
// show; the picture is kept.
inline void Picture(QWidget* window, const QString& page, const screens::Shows& must,
                    const std::vector<screens::Painted>& painted = {})
{
    ASSERT_TRUE(screens::ParkPointer());
    const QImage screen = screens::Settle(window);
    ASSERT_FALSE(screen.isNull()) << page.toStdString() << ": the screen never settled";
    const QString saved = screens::SavePicture(window, screen, page);
    EXPECT_FALSE(saved.isEmpty()) << page.toStdString();
    auto faults = screens::CheckPicture(window, screen, painted);
    for (const screens::Fault& f : screens::CheckShows(window, screen, must))
        faults.push_back(f);
    EXPECT_TRUE(faults.empty()) << page.toStdString() << " (" << saved.toStdString() << "):\n"
                                << screens::Describe(faults).toStdString();
}

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(g_fonts);
        ASSERT_FALSE(screens::GrabScreen().isNull()) << "no X server";
        client = std::make_unique<ClientFixture>();
        CGlobal::m_startType = 0;
        script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(script->ok());
        CKoAccountHelper::GetInstance().SetListener(CKoSignalListener::GetInstance()->Listener());
        // As the client starts: the worker that sorts the attendee lists.
        QGlobalData::Instance()->StartSDKThread();
        manager = std::make_unique<VelmoraAppManager>();
        QGlobalData::Instance()->m_pAppManager = manager.get();
        manager->velmoraInitialize();
        start = qobject_cast<AppDlgBase*>(manager->GetStartupWindow());
        main = qobject_cast<MainUiDlg*>(manager->GetMainWindow());
        ASSERT_NE(start, nullptr);
        ASSERT_NE(main, nullptr);
        // The start-up login (anonymous) settles before pages are opened.
        EXPECT_TRUE(SettleAccountClient(true));
    }
    void TearDown() override
    {
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        if (account.IsUserLogon())
            account.ProcessLogin(LogoutRequest);
        SettleAccountClient(true);
        QGlobalData::Instance()->m_pAppManager = nullptr;
        manager.reset();
        CKoAccountHelper::GetInstance().SetListener(nullptr);
        CKoSignalHelper::GetInstance().SetListener(nullptr);
        script.reset();
        client.reset();
    }
    void SignIn()
    {
        const std::string phone = "17" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
        ASSERT_TRUE(SignInForTests(*script, phone, "画面 测试"));
        ASSERT_TRUE(SpinUntil([&] { return main->isVisible(); }, 15000)) << "the main window after the sign-in";
    }

    km::test::TempHome home;
    std::unique_ptr<ClientFixture> client;
    std::unique_ptr<localcloud::LocalCloudScript> script;
    std::unique_ptr<VelmoraAppManager> manager;
    AppDlgBase* start = nullptr;
    MainUiDlg* main = nullptr;
};

} // namespace screens
