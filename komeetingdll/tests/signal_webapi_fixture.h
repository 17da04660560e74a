#pragma once
// Fixture of the controller's web API services (appointments, history,
// contacts, notes): the signalling fixture with the real account library
// signed in to the test's local cloud, so requests carry a real user.
#include <KoMeetingApi/KoMeetingApi.h>
#include <localcloud/localcloudscript.h>

#include <cstdio>
#include <string>

#include "account_internal.h"
#include "komeetingdll/koaccounthelper.h"
#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"

class WebApiSignalTest : public SignalTest {
protected:
    void SetUp() override
    {
        SignalTest::SetUp();
        ASSERT_TRUE(m_script.ok());
        komeeting_test::ReplaceAccountLibrary(nullptr);
        komeeting_test::SetAccountJoinDelay(0);
        CKoAccountHelper::GetInstance().SetListener(&m_listener);
        h->m_iCompanyId = 0;
    }
    void TearDown() override
    {
        CKoAccountHelper::GetInstance().SetListener(nullptr);
        SignalTest::TearDown();
    }

    // Creates a cloud user, signs it in and loads its profile (nickname and
    // phone); returns its customer id.
    int LoginUser(const std::string& phone = "13812345678", const std::string& nickname = "老王", int companyId = 0)
    {
        const Json::Value a =
            m_script.createAccount(phone, "secret1", nickname, companyId, companyId ? "示例公司" : "");
        CKoAccountHelper& account = CKoAccountHelper::GetInstance();
        account.LoginV2(phone, "secret1", 0);
        EXPECT_TRUE(m_listener.WaitMsg(WM_LOGIN_SUCCESS));
        EXPECT_TRUE(SpinUntil([&] { return account.IsUserLogon(); }));
        account.GetUserInfoV2();
        EXPECT_TRUE(m_listener.WaitMsg(WM_ACCOUNT_GETUSERINFO_SUCCESS));
        // As the public parameters after a login: the web API's calls name
        // the user and carry the token its sign-in got.
        MeetingPublicParams params{};
        params.app_env = 1;
        params.customer_id = a["customer_id"].asInt64();
        const std::string token = account.GetLoginUserToken();
        std::snprintf(params.token, sizeof params.token, "%s", token.c_str());
        EXPECT_FALSE(token.empty());
        MeetingApi_SetPublicParameters(&params, 1);
        return int(a["customer_id"].asInt64());
    }

    // Number of messages with this id posted so far.
    size_t Count(int id)
    {
        size_t n = 0;
        for (const auto& m : m_listener.Msgs())
            n += m.id == id;
        return n;
    }
    std::vector<SignalRecordingListener::Msg> MsgsOf(int id)
    {
        std::vector<SignalRecordingListener::Msg> out;
        for (const auto& m : m_listener.Msgs())
            if (m.id == id)
                out.push_back(m);
        return out;
    }

    localcloud::LocalCloudScript m_script;
};
