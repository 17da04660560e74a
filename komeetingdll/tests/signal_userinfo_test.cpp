// The signed-in user's signalling information and the nickname change.
#include <cstring>
#include <thread>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/komsgids.h"
#include "komeetingdll/globalsubtitledata.h"
#include "signal_fixture.h"

namespace {

// Checks how the signed-in user's record travels from the adapter into h. OnSignalGetUserInfo()
// may be called on the adapter's thread; the values are stored later, and
// WM_SIGNAL_GETUSERINFO_SUCCESS tells that they can be read. HandleGetUserInfo() is the storing
// step and is also called directly, with a heap copy or null. UserInfo() supplies a filled record,
// with the fields it does not name left at zero.
MTGUserInfo UserInfo()
{
    MTGUserInfo u;
    std::memset(&u, 0, sizeof(u));
    u.status = 1;
    std::strcpy(u.nickname, "张三");
    std::strcpy(u.roomid, "8800123");
    u.company_id = 12;
    std::strcpy(u.company_name, "公司");
    u.right_type = 2;
    u.right_id = 3;
    u.right_expired = 1700000000000LL;
    u.right_capacity = 300;
    u.right_subtitle = 1;
    u.single_duration = 45;
    u.discuss_capacity = 20;
    u.translate_right = 1;
    std::strcpy(u.fixed_meeting_url, "https://example.invalid/m/1");
    std::strcpy(u.group_id, "grp");
    std::strcpy(u.group_uid, "guid");
    return u;
}

} // namespace

TEST_F(SignalTest, UserInformationHopsAndIsStored)
{
    MTGUserInfo u = UserInfo();
    std::thread adapterThread([&] { h->OnSignalGetUserInfo(&u); });
    adapterThread.join();
    // Wiped before the result is awaited: the values expected below survive only if h took its own
    // copy during the call.
    std::memset(&u, 0, sizeof(u)); // the adapter's record is its own again
    // Must come before the getters, since the record is stored after the adapter's call has
    // returned.
    ASSERT_TRUE(m_listener.WaitMsg(WM_SIGNAL_GETUSERINFO_SUCCESS));
    EXPECT_TRUE(h->IsUserValid());
    EXPECT_EQ(h->GetNickName(), "张三");
    EXPECT_EQ(h->GetNickNameW(), QString::fromUtf8("张三"));
    EXPECT_EQ(h->GetUserRoomID(), "8800123");
    EXPECT_EQ(h->GetCompanyID(), 12);
    EXPECT_EQ(h->GetCompany(), QString::fromUtf8("公司"));
    EXPECT_EQ(h->m_iCustomerRightType, 2);
    EXPECT_EQ(h->m_iCustomerRightId, 3);
    // The record holds milliseconds and the getter gives seconds: 1700000000000 / 1000 =
    // 1700000000.0.
    EXPECT_DOUBLE_EQ(h->GetRightExpired(), 1700000000.0);
    EXPECT_EQ(h->GetRightCapacity(), 300);
    EXPECT_EQ(h->GetRightSubtitle(), 1);
    EXPECT_EQ(h->GetSingleDuration(), 45);
    EXPECT_EQ(h->GetDiscussCapacity(), 20);
    EXPECT_EQ(h->GetGroupId(), "grp");
    EXPECT_EQ(h->GetGroupUid(), "guid");
    EXPECT_TRUE(CGlobalSubtitleData::bSelfTranslateRight);
    // UserInfo() leaves the summary right at zero, so this flag has to be false while the
    // translation flag is set.
    EXPECT_FALSE(CGlobalSubtitleData::bSelfSummaryRight);
    EXPECT_TRUE(h->IsGetUserInfoSuccess());
    EXPECT_EQ(CGlobal::Instance().m_stUserInfo.company_id, 12);
}

// A duration of -1 stands for unlimited. Either duration_unlimited of 1 or a userCloudType of 2
// leads to it; with 0 and 1 the 45 from the record is kept.
TEST_F(SignalTest, UnlimitedDurationAndNullRecords)
{
    struct Case {
        int unlimited;
        int userCloud;
        int duration;
    } cases[] = {{1, 0, -1}, {0, 2, -1}, {0, 1, 45}};
    for (const Case& c : cases) {
        m_account.userCloudType = c.userCloud;
        MTGUserInfo u = UserInfo();
        u.duration_unlimited = c.unlimited;
        // The heap copy is handed over for good: the test does not delete it.
        h->HandleGetUserInfo(new MTGUserInfo(u));
        EXPECT_EQ(h->GetSingleDuration(), c.duration) << c.unlimited << "/" << c.userCloud;
    }
    const size_t msgs = m_listener.Msgs().size();
    h->HandleGetUserInfo(nullptr);
    // A null record posts no success message, so nobody takes old values for new ones; the user
    // gets a toast instead.
    EXPECT_EQ(m_listener.Msgs().size(), msgs);
    ASSERT_FALSE(m_listener.Toasts().empty());
    EXPECT_EQ(m_listener.Toasts().back().text, "OnGetUserInfo信令返回信息为空!");
}

TEST_F(SignalTest, UserInformationFetchAndNickname)
{
    EXPECT_TRUE(h->GetSignalUserInfoByCustomerID());
    ASSERT_EQ(m_adapter.userInfoFetches.size(), 1u);
    EXPECT_EQ(m_adapter.userInfoFetches[0].second, 0);

    char name[] = "新";
    EXPECT_TRUE(h->ModifyNickname(5, name));
    char empty[] = "";
    EXPECT_FALSE(h->ModifyNickname(5, empty));
    // Two entries show that the empty name reached the adapter too, although that call returned
    // false.
    ASSERT_EQ(m_adapter.nicknames.size(), 2u);
    EXPECT_EQ(m_adapter.nicknames[0], std::make_pair(int32_t(5), std::string("新")));
    h->OnModifyNickname(true);
    h->OnModifyNickname(false);
    auto msgs = m_listener.Msgs();
    // Just the two OnModifyNickname() calls post a message, with wParam 1 for success and 0 for
    // failure; the requests before them post none.
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_MODIFY_NICKNAME_RESULT);
    EXPECT_EQ(msgs[0].wParam, 1u);
    EXPECT_EQ(msgs[1].wParam, 0u);

    // Without an adapter both requests report false.
    h->m_pSignal = nullptr;
    EXPECT_FALSE(h->GetSignalUserInfoByCustomerID());
    EXPECT_FALSE(h->ModifyNickname(5, name));
}

TEST_F(SignalTest, MeetingRightsAreTheMeetingsOwn)
{
    // A right of 2 does not count as granted, while the 1 below does, so a test for non-zero would
    // be wrong here.
    h->m_cur_meeting_info.summary_right = 2;
    h->m_cur_meeting_info.translation_right = 1;
    EXPECT_FALSE(h->IsMeetingSummaryRight());
    EXPECT_TRUE(h->IsMeetingTranslationRight());
}
