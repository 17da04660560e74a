// The meeting state that adapter threads and the UI thread both write:
// password, comment-room code and current meeting information. Run under
// ThreadSanitizer (KM_TSAN=1) this shows them free of data races; in every
// build it checks that concurrent writers leave a consistent state.
#include <atomic>
#include <thread>

#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

namespace {

MeetingPrivilegeBroadcast HostEvent(const std::string& code, const std::string& param)
{
    MeetingPrivilegeBroadcast b;
    b.customer = Peer(71);
    b.event_code = code;
    b.event_param = param;
    return b;
}

} // namespace

TEST_F(SignalTest, SharedMeetingStateHasOneWriterAtATime)
{
    h->m_cur_meeting_info.meeting_theme = "主题";
    std::atomic<bool> stop{false};
    // The adapter's callback thread: host commands and comment rooms.
    std::thread adapter([&] {
        const MeetingPrivilegeBroadcast events[] = {
            HostEvent("010100", "{\"password\":\"4321\"}"), HostEvent("010101", ""),
            HostEvent("010700", ""), HostEvent("010701", ""), HostEvent("010401", "{\"not_modify\":1}"), HostEvent("010400", ""),
            HostEvent("012801", "{\"board_room_code\":\"room-a\"}"), HostEvent("012800", ""),
        };
        for (int round = 0; round < 200 && !stop; ++round)
            for (const MeetingPrivilegeBroadcast& e : events) {
                MeetingPrivilegeBroadcast copy = e;
                h->OnMeetingPrivilegeManageBroadcast(&copy);
            }
    });
    // The UI thread reads and writes the same members meanwhile.
    for (int i = 0; i < 400; ++i) {
        h->SetMeetingPwd(i % 2 ? "ui" : "");
        h->SetCommentRoomCode("room-ui");
        h->SetCurrentMeetingTheme(i % 2 ? "甲" : "乙");
        const std::string pwd = h->GetMeetingPwd();
        EXPECT_TRUE(pwd.empty() || pwd == "ui" || pwd == "4321") << pwd;
        const std::string room = h->GetCommentRoomCode();
        EXPECT_TRUE(room.empty() || room == "room-a" || room == "room-ui") << room;
        (void)h->IsRemoveAudioMute();
        (void)h->IsJoinMeetingMute();
        (void)h->IsNeedPwd();
        (void)h->CanChangeMuteMode();
    }
    stop = true;
    adapter.join();
    PrivilegeResponse removed{"0", "", "010101", ""};
    h->OnMeetingPrivilegeManageResponse(&removed);
    EXPECT_EQ(h->GetMeetingPwd(), "");
    const std::string theme = h->GetCurrentMeetingTheme();
    EXPECT_TRUE(theme == "甲" || theme == "乙") << theme;
}
