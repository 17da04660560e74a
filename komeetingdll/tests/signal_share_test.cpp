// Share permission and share state.
#include <QSignalSpy>

#include <functional>

#include "komeetingdll/komsgids.h"
#include "komeetingdll/sdksignal.h"
#include "signal_fixture.h"

// Drives the share side of h from both ends and checks what leaves it. Requests that h sends are
// read back from m_adapter.events as operation, code and JSON parameter. Answers and broadcasts
// are handed to h directly, and their effect is read from the messages of m_listener, the signals
// of SDKSignal and the share type and source that h keeps. That type and source are shared state:
// SetShareType, the start and end broadcasts and SetShareCustomerInfo change them, and
// CloseCurrentRemoteShare acts on them.
TEST_F(SignalTest, ShareSenders)
{
    struct Case {
        std::function<int()> send;
        const char* code;
        std::string param;
    } cases[] = {
        {[&] { return h->RequestpermissionShareScreen(1920, 1080, 2, 1); }, "030501",
         "{\"current_edit_control\":2,\"editor_name\":1,\"wb_h\":1080,\"wb_w\":1920}\n"},
        {[&] { return h->RequestpermissionShareWindow(); }, "030601", ""},
        {[&] { return h->RequestpermissionPauseShareWindow(); }, "030610", ""},
        {[&] { return h->RequestRecoverShareWindow(); }, "030611", ""},
        {[&] { return h->CloseShareScreen(); }, "030500", ""},
        {[&] { return h->CloseShareWindow(); }, "030600", ""},
        {[&] { return h->QueryShareCode(); }, "030800", ""},
    };
    for (const Case& c : cases) {
        // Cleared before the send, so that the size of 1 and index 0 below speak of this case
        // alone.
        m_adapter.events.clear();
        EXPECT_EQ(c.send(), 0) << c.code;
        ASSERT_EQ(m_adapter.events.size(), 1u);
        EXPECT_EQ(m_adapter.events[0].op, "info");
        EXPECT_EQ(m_adapter.events[0].code, c.code);
        EXPECT_EQ(m_adapter.events[0].param, c.param) << c.code;
    }

    // Ending the current remote share picks the request by the share type.
    const std::pair<int, const char*> types[] = {{1, "020401"}, {2, "020402"}, {3, "020403"}};
    for (const auto& t : types) {
        m_adapter.events.clear();
        // The stored type selects the code and the stored customer becomes the target: type 2 with
        // Peer(40) must send 020402 to customer 40.
        h->SetShareType(t.first, Peer(40));
        // With intResult at -1 the call is still expected to return 0, so its return value does
        // not tell whether the adapter accepted the request.
        m_adapter.intResult = -1;
        EXPECT_EQ(h->CloseCurrentRemoteShare(), 0);
        ASSERT_EQ(m_adapter.events.size(), 1u);
        EXPECT_EQ(m_adapter.events[0].code, t.second);
        EXPECT_EQ(m_adapter.events[0].target.customer_id, 40);
    }
    m_adapter.events.clear();
    // Type 0 means that nothing is shared: closing is then no error, it returns 0 and sends no
    // request.
    h->SetShareType(0, CCustomerInfo());
    EXPECT_EQ(h->CloseCurrentRemoteShare(), 0);
    EXPECT_TRUE(m_adapter.events.empty());
    h->SetShareType(7, Peer(41));
    EXPECT_EQ(h->m_nShareType, 0) << "a type outside 0..3 is ignored";
}

// An answer counts as success with "0" as well as with "000000", and 100020 is the refusal that
// gets its own message. Another code, such as 100001 for 030501, posts nothing. Close and query
// answers post nothing even on success, while pause and resume answers are reported through Qt
// signals instead of messages.
TEST_F(SignalTest, ShareAnswers)
{
    QSignalSpy pause(SDKSignal::GetInstance(), &SDKSignal::sigShareWndPause);
    QSignalSpy resume(SDKSignal::GetInstance(), &SDKSignal::sigShareWndResume);
    struct Case {
        const char* code;
        const char* result;
        int msg;
    } cases[] = {
        {"030501", "000000", WM_APPLY_SHARE_SCREEN}, {"030501", "100020", WM_REFUSE_SHARE_SCREEN},
        {"030501", "100001", 0},                     {"030601", "0", WM_APPLY_SHARE_WINDOW},
        {"030601", "100020", WM_REFUSE_SHARE_WINDOW}, {"030500", "0", 0},
        {"030600", "0", 0},                          {"030800", "0", 0},
        {"030610", "0", 0},                          {"030611", "0", 0},
        {"030610", "5", 0},
    };
    for (const Case& c : cases) {
        // The listener keeps the messages of earlier rows, so each row is judged by the growth
        // from this count.
        const size_t before = m_listener.Msgs().size();
        CustomerInfoUpdateResponse r{c.result, "", c.code, "", ""};
        h->OnCustomerInfoUpdateResponse(&r);
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code << "/" << c.result;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code << "/" << c.result;
        EXPECT_EQ(msgs.back().id, c.msg);
        EXPECT_EQ(msgs.back().wParam, 0u);
    }
    // The table holds 030610 and 030611 once each with "0", and 030610 once more with "5". A count
    // of 1 for both signals shows that the failed answer emitted nothing.
    EXPECT_EQ(pause.count(), 1);
    EXPECT_EQ(resume.count(), 1);
}

// The rows run in order on one h, so the share state carries over from row to row. A start by
// someone else posts a message with switch_share as lParam, and an end does so with not_remind; a
// missing field gives 0. An unreadable parameter suppresses the message for a screen share, but a
// window share still posts it with 0. One's own start posts nothing, whereas an end that names
// oneself posts the WM_ADMIN_CLOSE_MY_ message.
TEST_F(SignalTest, ShareStartAndEndBroadcasts)
{
    const CCustomerInfo self = SetSelfCustomer(800);
    const CCustomerInfo other = Peer(801);
    QSignalSpy rights(SDKSignal::GetInstance(), &SDKSignal::sigUpdateCommentRights4Windows);
    struct Case {
        const char* code;
        CCustomerInfo who;
        std::string param;
        int msg; // 0: none
        uintptr_t lParam;
        int shareType;
    } cases[] = {
        {"030501", other, "{\"switch_share\":1}", WM_OPEN_SHARESCREEN_BROADCAST, 1, 1},
        {"030501", other, "", WM_OPEN_SHARESCREEN_BROADCAST, 0, 1},
        {"030501", other, "broken", 0, 0, 1},
        {"030501", self, "{\"switch_share\":1}", 0, 0, 1},
        {"030601", other, "broken", WM_OPEN_SHAREWINDOW_BROADCAST, 0, 2},
        {"030601", other, "{\"switch_share\":3}", WM_OPEN_SHAREWINDOW_BROADCAST, 3, 2},
        {"030601", self, "", 0, 0, 2},
        {"030500", other, "{\"not_remind\":1}", WM_CLOSE_SHARESCREEN_BROADCAST, 1, 0},
        {"030500", self, "", WM_ADMIN_CLOSE_MY_SHARESCREEN, 0, 0},
        {"030600", other, "", WM_CLOSE_SHAREWINDOW_BROADCAST, 0, 0},
        {"030600", self, "{\"not_remind\":1}", WM_ADMIN_CLOSE_MY_SHAREWINDOW, 1, 0},
    };
    for (const Case& c : cases) {
        const size_t before = m_listener.Msgs().size();
        CustomerInfoUpdateBroadcast b{c.who, c.code, c.param, {}};
        h->OnCustomerInfoUpdateBroadcast(&b, nullptr);
        EXPECT_EQ(h->m_nShareType, c.shareType) << c.code << " " << c.param;
        // After an end the type is 0 and the source must be blank, which reads as customer_id 0.
        // After a start it is the sharer, even in the rows that post no message.
        const int32_t source = c.shareType ? c.who.customer_id : 0;
        EXPECT_EQ(h->GetCurrentShareSource().customer_id, source) << c.code;
        const auto msgs = m_listener.Msgs();
        if (!c.msg) {
            EXPECT_EQ(msgs.size(), before) << c.code << " " << c.param;
            continue;
        }
        ASSERT_EQ(msgs.size(), before + 1) << c.code << " " << c.param;
        EXPECT_EQ(msgs.back().id, c.msg) << c.code << " " << c.param;
        EXPECT_EQ(msgs.back().lParam, c.lParam) << c.code << " " << c.param;
        // Fatal on purpose: the next line dereferences the record.
        ASSERT_TRUE(msgs.back().record);
        EXPECT_EQ(msgs.back().record->acting.customer_id, c.who.customer_id);
    }
    EXPECT_EQ(rights.count(), 4) << "every screen share start, the sharer's own included";
    // The last 030501 and 030601 rows both came from self, so 800 is expected here although the
    // end rows have already reset the current share source.
    EXPECT_EQ(h->GetScreenShareInfo().customer_id, self.customer_id);
    EXPECT_EQ(h->GetWindowShareInfo().customer_id, self.customer_id) << "the end does not clear it";
}

TEST_F(SignalTest, ShareSourceFromTheMeetingInformation)
{
    h->m_cur_meeting_info.screen_share = Peer(1);
    h->m_cur_meeting_info.window_share = CCustomerInfo();
    h->m_cur_meeting_info.board_share = Peer(3);
    h->SetShareCustomerInfo();
    EXPECT_EQ(h->GetCurrentShareSource().customer_id, 3) << "the last valid one wins";
    h->m_cur_meeting_info.board_share = CCustomerInfo();
    // The source is worked out anew from the three share fields: with the board blank and the
    // window still blank, the choice falls back from 3 to the screen's 1.
    h->SetShareCustomerInfo();
    EXPECT_EQ(h->GetCurrentShareSource().customer_id, 1);
    h->SetBoardRoomCode("board-x");
    EXPECT_EQ(h->GetBoardRoomCode(), "board-x");
}
