// The address book as a new user meets it: the company's accounts in the
// local cloud, fetched by the worker thread through the web API, listed by
// the hub and picked in the picker.
#include "contactlist.h"
#include "enterprisecontact.h"
#include "namecirclewidget.h"
#include "qglobaldata.h"
#include "testenv.h"
#include "threadcallsignalsdk.h"

#include <KoMTGSignalV103/IMTGSignal.h>
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/temphome.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

void SetCompany(int companyId)
{
    MTGUserInfo info{};
    info.company_id = companyId;
    CGlobal::Instance().SetMTGUserInfo(&info);
    CKoSignalHelper::GetInstance().GetSignalUserInfo();
}

NameCircleWidget* OnlyShownRow(ContactList& picker)
{
    NameCircleWidget* found = nullptr;
    int shown = 0;
    for (NameCircleWidget* row : picker.findChild<QWidget*>(QStringLiteral("frameListScrollArea"))
                                     ->findChildren<NameCircleWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!row->isHidden()) {
            found = row;
            ++shown;
        }
    }
    return shown == 1 ? found : nullptr;
}

} // namespace

TEST(PickerThroughCloud, NewUserSearchesPicksThreeAndConfirms)
{
    km::test::TempHome home;
    ClientFixture client;
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // The cloud is shared by every test on the machine: a company and
    // phone numbers of this process alone.
    const int company = 700000 + static_cast<int>(getpid() % 200000);
    const std::string prefix = "17" + std::to_string(100000000 + getpid() % 100000000).substr(0, 7);
    auto phone = [&](int n) { return prefix + std::to_string(n) + std::to_string(n); };
    script.createAccount(phone(0), "secret1", "新同事", company, "示例公司");
    const char* colleagues[] = {"Alice Wong", "Bob Stone", "Carol King", "David Lee", "Eve Moss"};
    for (int i = 0; i < 5; ++i)
        script.createAccount(phone(i + 1), "secret1", colleagues[i], company, "示例公司");
    script.createAccount(phone(7), "secret1", "Zed Outsider", company + 1, "别家");

    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.LoginV2(phone(0), "secret1", 0);
    ASSERT_TRUE(SpinUntil([&] { return account.IsUserLogon(); }, 15000));
    account.GetUserInfoV2(); // the profile gives the customer id the web API asks with
    ASSERT_TRUE(SpinUntil([&] { return account.GetLoginUserIntCustomerID() != 0; }, 15000));
    // As the start-up window after a login: the signed-in user's token goes
    // with every call of the web API.
    CKoSignalHelper::GetInstance().SetPublicParam(2);
    SetCompany(company);

    QGlobalData* hub = QGlobalData::Instance();
    ThreadCallSignalSDK worker([](const QString&) { return -1; });
    worker.start();
    QSignalSpy updated(hub, &QGlobalData::sigUpdateContactList);
    emit hub->sigSDKThreadReqGetContactList();
    ASSERT_TRUE(SpinUntil([&] { return updated.count() > 0; }, 15000));
    QStringList listed;
    for (const EnterpriseContact* c : *hub->GetContactList())
        listed << c->GetFullName();
    // Colleagues only (not the user, not the other company), descending.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Eve Moss"), QStringLiteral("David Lee"),
                                   QStringLiteral("Carol King"), QStringLiteral("Bob Stone"),
                                   QStringLiteral("Alice Wong")}));

    ContactList picker;
    QSignalSpy filled(&picker, &ContactList::addLabelFinish);
    picker.setContactList();
    ASSERT_TRUE(SpinUntil([&] { return filled.count() > 0; }));
    QLineEdit* search = picker.findChild<QLineEdit*>(QStringLiteral("lineEdit"));
    for (const char* text : {"ali", "King", "lee"}) {
        SCOPED_TRACE(text);
        search->setText(QString::fromUtf8(text));
        NameCircleWidget* row = OnlyShownRow(picker);
        ASSERT_NE(row, nullptr);
        row->findChild<QToolButton*>(QStringLiteral("toolButtonCheckbox"))->click();
    }
    search->clear();
    QSignalSpy finished(&picker, &ContactList::contactSelectFinished);
    picker.findChild<QPushButton*>(QStringLiteral("pushButtonOK"))->click();
    ASSERT_EQ(finished.count(), 1);
    QStringList picked;
    for (const EnterpriseContact* c : *finished.first().first().value<QList<EnterpriseContact*>*>())
        picked << c->GetFullName();
    EXPECT_EQ(picked, (QStringList{QStringLiteral("Alice Wong"), QStringLiteral("Carol King"),
                                   QStringLiteral("David Lee")}));
    EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("labelSelectedNum"))->text(), QStringLiteral("已选择（3人）"));

    account.ProcessLogin(LogoutRequest);
    SetCompany(0);
    hub->ClearContactList();
}
