// The local participant's own information updates.
#include <json/json.h>

#include <functional>

#include "komeetingdll/komsgids.h"
#include "signal_fixture.h"

TEST_F(SignalTest, InformationUpdateSenders)
{
    // The lambdas capture this buffer by reference, so it has to live as long as the table. The
    // call that uses it returns a bool, which its row turns into 0 or -1 to fit the others.
    char nick[] = "新昵称";
    struct Case {
        std::function<int()> send;
        const char* code;
        // The caption row joins its two arguments with "to", so (0, 1) becomes "0to1". Nicknames
        // appear in plain text here, unlike the user names in the group requests.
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
        // Emptied before each row, so the single event checked below was sent by that row's call
        // and not by an earlier one.
        m_adapter.events.clear();
        EXPECT_EQ(c.send(), 0) << c.code;
        ASSERT_EQ(m_adapter.events.size(), 1u) << c.code;
        EXPECT_EQ(m_adapter.events[0].op, "info") << c.code;
        EXPECT_EQ(m_adapter.events[0].code, c.code);
        EXPECT_EQ(m_adapter.events[0].param, c.param) << c.code;
    }
    // The adapter now refuses: its -1 has to come back unchanged. With no adapter at all the
    // senders give the same -1, and the nickname call, which returns a bool, gives false.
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
    // The users travel as a list of their own beside the parameter text, which stays empty.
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

// ---- captions / translation status and the AI summary ----------------------

#include <QDateTime>
#include <QSignalSpy>

#include "komeetingdll/globalsubtitledata.h"
#include "komeetingdll/sdksignal.h"

// With the translation right, source 0 gives "zh", source 1 gives "en", and the dual-language
// switch gives both, in the order "zh", "en". Source 2 names no language, and its key is left out
// altogether. Without the right nothing is sent, whatever the caption switch says.
TEST_F(SignalTest, TranslateStatusTable)
{
    struct Case {
        bool right, subtitle;
        int source;
        bool both;
        bool sent;
        std::vector<std::string> languages; // empty: key absent
    } cases[] = {
        {true, true, 1, false, true, {"en"}},
        {true, true, 1, true, true, {"zh", "en"}},
        {true, false, 0, false, true, {"zh"}},
        {true, true, 2, false, true, {}},
        {false, true, 0, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.source) + (c.both ? " both" : "") + (c.right ? "" : " no right"));
        h->m_cur_meeting_info.translation_right = c.right ? 1 : 0;
        CGlobalSubtitleData::bOpenV2Subtitle = c.subtitle;
        CGlobalSubtitleData::iSrcLanguageType = c.source;
        CGlobalSubtitleData::bOpenDulLanguage = c.both;
        m_adapter.events.clear();
        // Returns 0 even for the row that sends nothing, so a caller can't tell from the result
        // whether a request went out.
        EXPECT_EQ(h->UpdateSetTranslateStatus(), 0);
        if (!c.sent) {
            EXPECT_TRUE(m_adapter.events.empty());
            continue;
        }
        ASSERT_EQ(m_adapter.events.size(), 1u);
        EXPECT_EQ(m_adapter.events[0].code, "033300");
        Json::Value v;
        ASSERT_TRUE(Json::Reader().parse(m_adapter.events[0].param, v));
        EXPECT_EQ(v["subtitle"].asInt(), c.subtitle ? 1 : 0);
        EXPECT_EQ(v["translation"].asInt(), 0);
        // Translation is reported as off, yet its language list still holds one empty entry and is
        // not an empty array.
        ASSERT_EQ(v["translation_languages"].size(), 1u);
        EXPECT_EQ(v["translation_languages"][0].asString(), "");
        if (c.languages.empty()) {
            EXPECT_FALSE(v.isMember("subtitle_languages"));
        } else {
            ASSERT_EQ(v["subtitle_languages"].size(), c.languages.size());
            for (Json::ArrayIndex i = 0; i < c.languages.size(); ++i)
                EXPECT_EQ(v["subtitle_languages"][i].asString(), c.languages[i]);
        }
    }
    // These values are static and outlive the fixture, so they are put back to keep this table
    // from influencing tests that run later in the same process.
    CGlobalSubtitleData::bOpenV2Subtitle = false;
    CGlobalSubtitleData::iSrcLanguageType = 0;
    CGlobalSubtitleData::bOpenDulLanguage = false;
    h->m_cur_meeting_info.translation_right = 0;
}

TEST_F(SignalTest, AISummaryStartsANewRoundEvenWithoutAdapter)
{
    // Leftovers of an earlier round are planted first; otherwise the checks that everything is
    // empty would pass even if the call cleared nothing.
    CGlobalSubtitleData::mapAISummaryInfo.insert(1, QStringLiteral("old"));
    CGlobalSubtitleData::qstrAISummary = QStringLiteral("old summary");
    CGlobalSubtitleData::bAISummaryFlowEnd = true;
    // Read before the call, so a round id taken from the millisecond clock can't be smaller. The
    // id sent to the adapter must then be the same as the stored one.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    EXPECT_EQ(h->UpdateGetAISummary(), 0);
    EXPECT_GE(CGlobalSubtitleData::nAISummaryRoundId, before);
    EXPECT_TRUE(CGlobalSubtitleData::mapAISummaryInfo.isEmpty());
    EXPECT_TRUE(CGlobalSubtitleData::qstrAISummary.isEmpty());
    EXPECT_FALSE(CGlobalSubtitleData::bAISummaryFlowEnd);
    ASSERT_EQ(m_adapter.events.size(), 1u);
    EXPECT_EQ(m_adapter.events[0].code, "033400");
    Json::Value v;
    ASSERT_TRUE(Json::Reader().parse(m_adapter.events[0].param, v));
    EXPECT_EQ(v["roundId"].asInt64(), CGlobalSubtitleData::nAISummaryRoundId);
    EXPECT_EQ(v["type"].asInt(), 1);

    // Dirties the summary again, then removes the adapter: the call fails with -1 but has cleared
    // the old text by then. The reset thus happens whether or not a request can be sent.
    CGlobalSubtitleData::qstrAISummary = QStringLiteral("partial");
    h->m_pSignal = nullptr;
    EXPECT_EQ(h->UpdateGetAISummary(), -1);
    EXPECT_TRUE(CGlobalSubtitleData::qstrAISummary.isEmpty());
}

TEST_F(SignalTest, TranslateAndSummaryAnswersEmitTheirResult)
{
    QSignalSpy translate(SDKSignal::GetInstance(), &SDKSignal::sigUpdateSelfTranslateStatus);
    QSignalSpy summary(SDKSignal::GetInstance(), &SDKSignal::sigGetAISummaryError);
    const struct {
        const char* code;
        const char* result;
        QSignalSpy* spy;
        // The spy that must stay silent, which shows that each code reaches its own signal and not
        // the other one too.
        QSignalSpy* other;
        int value;
    } cases[] = {
        {"033300", "0", &translate, &summary, 0},
        {"033300", "100070", &translate, &summary, 100070},
        {"033400", "0", &summary, &translate, 0},
        {"033400", "100071", &summary, &translate, 100071},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.result);
        // Counted per row instead of expecting zero, since the spies keep old signals: in the
        // third row the translation spy still holds the one from the second.
        const int otherBefore = c.other->count();
        c.spy->clear();
        // The result arrives as text and is emitted as a number, "100070" as 100070. Success is
        // emitted too, as 0, even though one of the signals has Error in its name.
        CustomerInfoUpdateResponse r{c.result, "detail", c.code, "", ""};
        h->OnCustomerInfoUpdateResponse(&r);
        ASSERT_EQ(c.spy->count(), 1);
        EXPECT_EQ(c.spy->at(0).at(0).toInt(), c.value);
        EXPECT_EQ(c.other->count(), otherBefore);
    }
}
