// A guest on the start-up window's join page is asked to sign in for a
// meeting outside the private rooms; after the sign-in the client joins it,
// through the real application manager, controller and middle layer against
// the local cloud.
#include "appdlgbase.h"
#include "appjoinmeetingdlg.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "ckosignallistener.h"
#include "cloudmeetingjoin.h"
#include "controllerfixture.h"
#include "meetingcontroller.h"
#include "openmeeting.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "tiphook.h"
#include "velmoraappmanager.h"
#include "meetingcontrolleraccess.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

// Scans the cloud's own member list for the group, so the answer comes from the server side and
// not from what the client believes. A record without a customer_id reads as 0, so a customer of 0
// would match it; pass a real signed-in ID. An empty list gives false.
bool InMeeting(localcloud::LocalCloudScript& script, const std::string& gid, int customer)
{
    for (const auto& m : script.members(gid))
        if (m.get("customer_id", 0).asInt64() == customer)
            return true;
    return false;
}

TEST(GuestJoinCloudTest, SigningInFromTheJoinPageJoinsTheMeeting)
{
    km::test::TempHome home;
    ClientFixture client;
    // The start type is static and would keep whatever an earlier test in the same process left,
    // so it is set before any window is built.
    CGlobal::m_startType = 0;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // A public meeting: guests must sign in to join it.
    const std::string number = "823" + std::to_string(100000 + getpid() % 900000);
    ASSERT_TRUE(CloudMeetingJoin::PutRunningMeeting(script, "912000000", "private range"));
    ASSERT_TRUE(openmeeting::Put(script, openmeeting::Record(number, "Public")));
    ASSERT_FALSE(CGlobal::Instance().IsPrivateRoom(QString::fromStdString(number)));
    // Built the same way to eleven digits: process ID 1234 gives "15100001234".
    const std::string phone = "15" + std::to_string(100000000 + getpid() % 900000000).substr(0, 9);
    script.createAccount(phone, "secret1", "来宾");

    CKoSignalListener* listener = CKoSignalListener::GetInstance();
    CKoAccountHelper::GetInstance().SetListener(listener->Listener());
    CKoSignalHelper::GetInstance().SetListener(listener->Listener());
    MeetingController* controller = MeetingController::GetInstance();
    // An empty exit handler keeps the controller's exit step from ending the test process.
    MeetingControllerTestAccess::SetAppExit(*controller, [] {});
    // The QPointer turns null once the room is deleted, so the wait and the final delete below
    // hold whoever destroys the room first.
    QPointer<RecordingRoom> room;
    // The factory captures the local pointer by reference, so it must be taken back before this
    // test returns.
    controller->SetMeetingRoomFactory([&room] {
        room = new RecordingRoom;
        return room.data();
    });
    TipHook::Clear();
    {
        VelmoraAppManager manager;
        // The global holds a plain pointer to a local object and has to be cleared before this
        // block ends.
        QGlobalData::Instance()->m_pAppManager = &manager;
        manager.velmoraInitialize();
        ASSERT_TRUE(SettleAccountClient(true));
        auto* start = qobject_cast<AppDlgBase*>(manager.GetStartupWindow());
        ASSERT_NE(start, nullptr);

        // The guest's join page: number, name, join.
        start->slotDlgManage(65545, 0);
        AppJoinMeetingDlg* page = start->JoinPage();
        ASSERT_TRUE(page->isVisible());
        page->findChild<QComboBox*>(QStringLiteral("comboBox"))->setEditText(QString::fromStdString(number));
        page->findChild<QLineEdit*>(QStringLiteral("lineEditMeetingName"))->setText(QStringLiteral("来宾"));
        page->findChild<QCheckBox*>(QStringLiteral("checkBoxCamera"))->setChecked(false);
        page->findChild<QPushButton*>(QStringLiteral("pushButtonJoinMeeting"))->click();
        ASSERT_TRUE(SpinUntil([&] { return start->LoginPage()->isVisible(); }, 10000)) << "asked to sign in";

        AppLoginWgt* form = start->LoginPage()->LoginForm();
        form->findChild<QLineEdit*>(QStringLiteral("accountEdit"))->setText(QString::fromStdString(phone));
        form->findChild<QLineEdit*>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("secret1"));
        form->findChild<QCheckBox*>(QStringLiteral("checkBoxAgree"))->setChecked(true);
        form->findChild<QPushButton*>(QStringLiteral("loginButton"))->click();

        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        ASSERT_TRUE(SpinUntil([&] { return account.IsUserLogon(); }, 15000));
        // The room stays null until the factory runs, hence the null test first. From here on the
        // checks are EXPECT, so a failure still reaches the clean-up.
        EXPECT_TRUE(SpinUntil([&] { return room && room->inits > 0; }, 20000)) << "the meeting was not joined";
        EXPECT_TRUE(InMeeting(script, "g-" + number, account.GetLoginUserIntCustomerID()));
        EXPECT_FALSE(TipTexts().contains(QStringLiteral("网络异常，请检查网络"))) << TipTexts().join('|').toStdString();

        if (controller->GetMeetingRoomWidget()) {
            CKoSignalHelper::GetInstance().LeaveMeetingReq();
            emit QGlobalData::Instance()->sigExitMeetingRoom(0);
        }
        // Carries out pending deleteLater calls now, while the manager still exists, without
        // waiting for an event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The account helper is a singleton, so a login left open would carry over into later
        // tests.
        if (account.IsUserLogon())
            account.ProcessLogin(LogoutRequest);
        SettleAccountClient(true);
        QGlobalData::Instance()->m_pAppManager = nullptr;
    }
    controller->SetMeetingRoomFactory(nullptr);
    // Does nothing if the room is already gone, as the pointer is then null.
    delete room.data();
    CKoSignalHelper::GetInstance().SetListener(nullptr);
    CKoAccountHelper::GetInstance().SetListener(nullptr);
}

} // namespace
