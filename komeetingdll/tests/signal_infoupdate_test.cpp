// The local participant's own information updates.
#include <json/json.h>

#include <functional>

#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"

TEST_F(SignalTest, InformationUpdateSenders)
{
    char nick[] = "新昵称";
    struct Case {
        std::function<int()> send;
        const char* code;
        std::string param;
    } cases[] = {
        {[&] { return h->UpdateModifyNickName("名字"); }, "030100", "名字"},
        {[&] { return h->ModifyNicknameInMeet(1, nick) ? 0 : -1; }, "030100", "新昵称"},
        {[&] { return h->CloseLocalSubtitle(); }, "030400", ""},
        {[&] { return h->OpenLocalSubtitle(0, 1); }, "030401", "0to1"},
        {[&] { return h->CloseShareBroad(); }, "030700", ""},
        {[&] { return h->RequestpermissionShareBroad(); }, "030701", "9"},
        {[&] { return h->RequestForbidAllComments(); }, "030702", ""},
        {[&] { return h->RequestAllowAllComments(); }, "030704", ""},
        {[&] { return h->RequestpermissionComments(); }, "030721", ""},
        {[&] { return h->ReuqestpermissionComments(); }, "030721", ""},
        {[&] { return h->ModifyCommentPrivilege(2, 0, 1); }, "030730",
         "{\"current_edit_control\":2,\"editor_name\":0,\"en_board_edit\":1}\n"},
        {[&] { return h->LayDownHand(); }, "030900", ""},
        {[&] { return h->PutUpHand(); }, "030901", ""},
        {[&] { return h->UpdateMicStatus(true); }, "031101", ""},
        {[&] { return h->UpdateMicStatus(false); }, "031100", ""},
        {[&] { return h->UpdateCameraStatus(true); }, "031201", ""},
        {[&] { return h->UpdateCameraStatus(false); }, "031200", ""},
        {[&] { return h->UpdateHasMic(true); }, "031301", ""},
        {[&] { return h->UpdateHasMic(false); }, "031300", ""},
        {[&] { return h->UpdateHasCamera(true); }, "031401", ""},
        {[&] { return h->UpdateHasCamera(false); }, "031400", ""},
        {[&] { return h->UpdateSpeaking(); }, "031500", ""},
        {[&] { return h->UpdateRecordStatus(true); }, "031601", ""},
        {[&] { return h->UpdateRecordStatus(false); }, "031600", ""},
        {[&] { return h->UpdateDualScreenStatus(true); }, "031701", ""},
        {[&] { return h->UpdateDualScreenStatus(false); }, "031700", ""},
        {[&] { return h->UpdateStopPolling(); }, "031800", ""},
        {[&] { return h->UpdateMakingScreenShot(); }, "032700", ""},
    };
    for (const Case& c : cases) {
        m_adapter.events.clear();
        EXPECT_EQ(c.send(), 0) << c.code;
        ASSERT_EQ(m_adapter.events.size(), 1u) << c.code;
        EXPECT_EQ(m_adapter.events[0].op, "info") << c.code;
        EXPECT_EQ(m_adapter.events[0].code, c.code);
        EXPECT_EQ(m_adapter.events[0].param, c.param) << c.code;
    }
    m_adapter.intResult = -1;
    EXPECT_EQ(h->UpdateMicStatus(true), -1) << "the adapter's refusal is returned";
    h->m_pSignal = nullptr;
    EXPECT_EQ(h->UpdateDualScreenStatus(true), -1);
    EXPECT_FALSE(h->ModifyNicknameInMeet(1, nick));
}

TEST_F(SignalTest, PartCommentsCarryTheBoardUsers)
{
    std::vector<BoardUserInfo> users(2);
    users[0].nick_name = "a";
    users[1].nick_name = "b";
    EXPECT_EQ(h->RequestSetPartComments(users), 0);
    ASSERT_EQ(m_adapter.events.size(), 1u);
    EXPECT_EQ(m_adapter.events[0].code, "030703");
    EXPECT_EQ(m_adapter.events[0].board_users, 2u);
    EXPECT_EQ(m_adapter.events[0].param, "");
}

TEST_F(SignalTest, HandsAndCommentRoom)
{
    h->OnPutUpHandsSelf();
    h->OnPutDownHandsSelf();
    auto msgs = m_listener.Msgs();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].id, WM_PUT_UP_HANDS_SELF);
    EXPECT_EQ(msgs[1].id, WM_PUT_DOWN_HANDS_SELF);
    h->SetCommentRoomCode("room-c");
    EXPECT_EQ(h->GetCommentRoomCode(), "room-c");
}
