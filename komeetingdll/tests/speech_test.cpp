/*
 * Drives the speech helper singleton with recognition texts, translation replies and a played
 * recognition session, and checks the two places a caption comes out. One is the messages handed
 * to the adapter for the other participants, the other the subtitle lines posted to the listener.
 * Interim and final texts of one utterance share a message id and a sentence id, and a final text
 * ends the utterance. The helper and the global settings outlive a test, so the fixture resets
 * maps, counters and switches first, and each expected id counts from zero.
 */
#include <gtest/gtest.h>

#include <QByteArray>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>
#include <stack>

#include "komeetingdll/cglobal.h"
#include "komeetingdll/kospeechhelper.h"
#include "kospeechhelper_internal.h"
#include "wire/cloudhttp.h"
#include "localcloud/localcloudscript.h"
#include "rtc_fixture.h"
#include "speechattendee.h"
#include <testsupport/temphome.h>

namespace {

class SpeechTest : public SignalTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because the steps below use what it prepares; anything it
        // caused to be sent is dropped at the end, so message indexes start at 0.
        SignalTest::SetUp();
        s = &CKoSpeechHelper::GetInstance();
        // The helper is one object for the whole process. Without these resets the ids of an
        // earlier test would carry on, and expectations such as sentence id 0 would depend on test
        // order.
        s->ClearSendIDInMap();
        s->ClearRecognizeIDSentenceIDMap();
        s->ClearMessageIDSentenceIDMap();
        s->ClearRecognizeId();
        s->ClearSentenceId();
        s->SetListener(&listener);
        CGlobal& g = CGlobal::Instance();
        // The starting point is captions on, microphone open, and neither translation shown. A
        // test that needs something else switches it after this.
        g.m_bOpenSubtitles = true;
        g.m_iSubtitleLanguage = 0;
        g.m_b_currMeetingMute = false;
        g.m_bSubtitles_Show_English = false;
        g.m_bSubtitles_Show_Chinese = false;
        m_adapter.messages.clear();
    }
    void TearDown() override
    {
        // The listener is a member of the fixture and dies with it, while the helper lives on, so
        // the pointer has to be taken out before the fixture goes.
        s->SetListener(nullptr);
        CGlobal::Instance().m_bOpenSubtitles = false;
        CGlobal::Instance().m_bSubtitles_Show_English = false;
        SignalTest::TearDown();
    }
    // Filters the recorded messages down to caption lines, in the order they were posted. The
    // result is a copy, so a test that waits for more lines has to call this again.
    std::vector<RtcListener::Msg> Lines()
    {
        std::vector<RtcListener::Msg> out;
        for (const auto& m : listener.Msgs()) {
            if (m.id == WM_SUBTITLE_SENTENCE)
                out.push_back(m);
        }
        return out;
    }
    CKoSpeechHelper* s = nullptr;
    RtcListener listener;
};

TEST_F(SpeechTest, OneUtteranceIsSentUnderOneIdAndTheNextGetsNewOnes)
{
    // Interim reports grow as speech goes on: the first character followed by i copies of the
    // second, so i = 1 gives two characters and i = 5 gives six. These five and the final text
    // below make the six sends.
    for (int i = 1; i <= 5; ++i)
        s->OnGetRecognizingText(std::wstring(L"你好").substr(0, 1) + std::wstring(size_t(i), L'好'));
    s->OnGetRecognizedText(L"你好世界");
    ASSERT_EQ(m_adapter.messages.size(), 6u);
    std::set<std::string> ids;
    // A set keeps one copy of each id, so its size is the number of different ids among the six
    // messages.
    for (const auto& m : m_adapter.messages)
        ids.insert(m.message_id);
    EXPECT_EQ(ids.size(), 1u) << "six sends under one id";
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 6u);
    for (const auto& l : lines)
        EXPECT_EQ(l.lParam, 0u) << "one sentence id";
    EXPECT_EQ(lines.back().text, QStringLiteral("你好世界"));
    const auto& items = m_adapter.messages[0].items;
    // A message carries two parts, the Chinese text as type 0 and the English as type 1. The
    // English part is present even when translation is off, with an empty body.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].message_type, 0);
    EXPECT_EQ(items[1].message_type, 1);
    EXPECT_EQ(items[1].message_body, "") << "no English translation allowed";

    // The final text closed the first utterance, so this interim report opens a second one: its
    // line carries sentence id 1, and the counter has already moved on to 2.
    s->OnGetRecognizingText(L"再见");
    ASSERT_EQ(m_adapter.messages.size(), 7u);
    EXPECT_NE(m_adapter.messages[6].message_id, m_adapter.messages[0].message_id) << "even within the same second";
    EXPECT_EQ(Lines().back().lParam, 1u);
    EXPECT_EQ(s->m_iSentenceId.load(), 2);
}

TEST_F(SpeechTest, EmptyFinalsMutedSpeechAndCaptionsOff)
{
    s->OnGetRecognizedText(L"");
    EXPECT_TRUE(m_adapter.messages.empty()) << "an empty final is not sent";
    EXPECT_EQ(s->m_iSentenceId.load(), 0) << "the counters do not move";
    // The final was empty, so recognition id 0 must not have been tied to a sentence; the starting
    // value here plays no part in the check.
    int sentence = -5;
    EXPECT_FALSE(s->FindSentenceIdInMapAccordingRecognizeID(0, sentence));

    s->OnGetRecognizingText(L"");
    EXPECT_EQ(m_adapter.messages.size(), 1u) << "an empty interim report is still sent";
    EXPECT_TRUE(Lines().empty()) << "an empty line is not shown";

    // Muting drops both kinds of report, so the count stays at the one message the empty interim
    // report produced.
    CGlobal::Instance().m_b_currMeetingMute = true;
    s->OnGetRecognizingText(L"静音");
    s->OnGetRecognizedText(L"静音");
    EXPECT_EQ(m_adapter.messages.size(), 1u) << "dropped while the microphone is closed";
    CGlobal::Instance().m_b_currMeetingMute = false;

    // The caption switch governs the local line alone: the message count goes from 1 to 2 while
    // the list of lines stays empty.
    CGlobal::Instance().m_bOpenSubtitles = false;
    s->OnGetRecognizedText(L"字幕关");
    EXPECT_EQ(m_adapter.messages.size(), 2u) << "still sent to the others";
    EXPECT_TRUE(Lines().empty());
}

TEST_F(SpeechTest, TranslationThroughTheCloud)
{
    localcloud::LocalCloudScript script;
    ASSERT_TRUE(script.ok());
    // The translator address is a plain setting, so pointing it at the script's port on the
    // loopback address sends the helper's real HTTP requests to the local cloud.
    const std::string base = "http://127.0.0.1:" + std::to_string(script.port());
    std::strncpy(h->m_sysConfig.ms_translator_url, base.c_str(), sizeof(h->m_sysConfig.ms_translator_url) - 1);
    // The key goes into the settings as Base64 text, not as the plain key.
    const QByteArray key = QByteArray("translator-key").toBase64();
    std::strncpy(h->m_sysConfig.ms_translator_key, key.constData(), sizeof(h->m_sysConfig.ms_translator_key) - 1);
    std::strcpy(h->m_sysConfig.ms_translator_region, "eastasia");
    // Taken before the first request, so the log queries below return the requests of this test
    // and not earlier ones.
    const long long since = script.lastSeq();

    // The second argument picks the target language, 1 for English and 0 for simplified Chinese.
    // The local cloud answers with the target's tag in front of the text, which shows that the
    // right target was asked for.
    EXPECT_EQ(s->Http_Request("你好", 1), "[en] 你好");
    EXPECT_EQ(s->Http_Request("hello", 0), "[zh-Hans] hello");
    // The cloud logs a translation twice: this entry holds what the request was made with (target,
    // region, key present, content type), and the one under the path holds the JSON body.
    auto logged = script.requests("translate:request", since);
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0]["body"]["to"].asString(), "en");
    EXPECT_EQ(logged[0]["body"]["region"].asString(), "eastasia");
    EXPECT_TRUE(logged[0]["body"]["keyPresent"].asBool());
    EXPECT_EQ(logged[0]["body"]["contentType"].asString(), "application/json;charset=utf-8");
    auto bodies = script.requests("/translate", since);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(bodies[0]["body"][0]["Text"].asString(), "你好");

    // A caption in English made from Chinese speech.
    CGlobal::Instance().m_bSubtitles_Show_English = true;
    // With language 1 the local line shows the English translation in place of the spoken Chinese,
    // while the message to the others carries the translation in its type 1 part.
    CGlobal::Instance().m_iSubtitleLanguage = 1;
    s->OnGetRecognizedText(L"会议开始");
    ASSERT_EQ(m_adapter.messages.size(), 1u);
    EXPECT_EQ(m_adapter.messages[0].items[1].message_body, "[en] 会议开始");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0].text, QStringLiteral("[en] 会议开始"));

    // A refusal gives an empty part; the key is read at each request.
    ASSERT_TRUE(script.injectCode("/translate", 401001));
    EXPECT_EQ(s->Http_Request("x", 1), "");
    // Empties the translator settings written above and puts back the subtitle language, which
    // this class's TearDown leaves as it is.
    std::memset(h->m_sysConfig.ms_translator_key, 0, sizeof(h->m_sysConfig.ms_translator_key));
    std::memset(h->m_sysConfig.ms_translator_url, 0, sizeof(h->m_sysConfig.ms_translator_url));
    std::memset(h->m_sysConfig.ms_translator_region, 0, sizeof(h->m_sysConfig.ms_translator_region));
    CGlobal::Instance().m_iSubtitleLanguage = 0;
}

// Checks how a reply is searched, without any network. Target 1 looks for "en" and target 0 for
// "zh-Hans". Later matches replace earlier ones, so "a" then "b" gives "b"; an empty text counts
// as a match and gives "", but a null text does not, and "a" stays. Elements of another shape,
// such as the 5, are passed over, and a reply that is no array or no JSON gives "".
TEST(SpeechTranslationReply, PicksTheLastMatchingText)
{
    const struct {
        const char* reply;
        int target;
        const char* want;
    } cases[] = {
        {R"([{"translations":[{"to":"en","text":"hi"}]}])", 1, "hi"},
        {R"([{"translations":[{"to":"en","text":"hi"}]}])", 0, ""},
        {R"([{"translations":[{"to":"en","text":"a"}]},{"translations":[{"to":"en","text":"b"}]}])", 1, "b"},
        {R"([{"translations":[{"to":"en","text":"a"}]},{"translations":[{"to":"en","text":""}]}])", 1, ""},
        {R"([{"translations":[{"to":"en","text":"a"}]},{"translations":[{"to":"en","text":null}]}])", 1, "a"},
        {R"({"error":{"code":401000}})", 1, ""},
        {R"([5,{"translations":[]},{"translations":[{"to":"zh-Hans","text":"你"}]}])", 0, "你"},
        {"", 1, ""},
        {"not json", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(speech::PickTranslation(c.reply, c.target), c.want) << c.reply;
}

TEST_F(SpeechTest, RecognitionThroughTheBridgeBesideTheLibrary)
{
    ASSERT_TRUE(s->IsBridgeLoaded()) << "libVocalis.so of the program folder";
    s->StopContinuousRecognition(); // before any start: nothing
    EXPECT_FALSE(s->IsStartRecognition());
    EXPECT_FALSE(s->TranslationContinuousRecognition(0, 1)) << "no speech key yet";

    // The cloud's speech service plays these once for this region.
    localcloud::LocalCloudScript cloud;
    // The end of the path is the speech region, the same word that is set as ms_speech_region
    // below. That match is what makes the session started here receive these events.
    Json::Value injection;
    injection["path"] = "speech:start:bridge-test";
    ASSERT_TRUE(localcloud::ParseJsonText(R"([{"type":"recognizing","text":"大家"},{"type":"recognized","text":"大家好"},
                                            {"type":"canceled","code":-5,"detail":"失败"}])",
                                          injection["data"]["events"]));
    ASSERT_TRUE(cloud.inject(injection));
    // The key the configuration hands an attendee of a meeting held now.
    const SpeechAttendee& speaker = SpeechAttendee::get();
    ASSERT_FALSE(speaker.pass.empty()) << speaker.why;
    std::strncpy(h->m_sysConfig.ms_speech_key, speaker.encoded.c_str(), sizeof(h->m_sysConfig.ms_speech_key) - 1);
    std::strcpy(h->m_sysConfig.ms_speech_region, "bridge-test");
    // The same call failed above without a key; with key and region in place it succeeds. It
    // prepares the recognizer, and the start call follows it.
    EXPECT_TRUE(s->TranslationContinuousRecognition(0, 1));
    s->StartContinuousRecognition();
    EXPECT_TRUE(s->IsStartRecognition());
    // Results arrive some time after the start, so this polls for up to 2000 x 5 ms, about ten
    // seconds, and leaves as soon as both lines are there.
    for (int i = 0; i < 2000 && Lines().size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s->StopContinuousRecognition();
    EXPECT_FALSE(s->IsStartRecognition());
    // Three events were played but two lines are expected: the cancellation adds no caption.
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].text, QStringLiteral("大家"));
    EXPECT_EQ(Lines()[1].text, QStringLiteral("大家好"));
    EXPECT_EQ(Lines()[0].lParam, Lines()[1].lParam);
    ASSERT_EQ(m_adapter.messages.size(), 2u);
    EXPECT_EQ(m_adapter.messages[0].message_id, m_adapter.messages[1].message_id);
    std::memset(h->m_sysConfig.ms_speech_key, 0, sizeof(h->m_sysConfig.ms_speech_key));
    std::memset(h->m_sysConfig.ms_speech_region, 0, sizeof(h->m_sysConfig.ms_speech_region));
}

TEST_F(SpeechTest, MapsAndTextHelpers)
{
    int sentence = 0;
    EXPECT_FALSE(s->FindMessageIdInMap("m", sentence));
    // A failed lookup writes -1 to the result, so a caller does not keep a stale sentence id.
    EXPECT_EQ(sentence, -1);
    s->InsertMessageIdInMap("m", 4);
    s->InsertMessageIdInMap("m", 9);
    EXPECT_TRUE(s->FindMessageIdInMap("m", sentence));
    EXPECT_EQ(sentence, 4) << "a known id keeps its first sentence";
    std::string id = "x";
    EXPECT_FALSE(s->FindSendIDInMap(3, id));
    // A failed lookup of a send id likewise clears the string, here from "x" to "".
    EXPECT_EQ(id, "");
    // The loop runs to kMaxMapEntries inclusive, one insert more than the limit, on top of the "m"
    // already present. The map must drop its oldest entries and still hold the newest.
    for (size_t i = 0; i <= CKoSpeechHelper::kMaxMapEntries; ++i)
        s->InsertMessageIdInMap("id" + std::to_string(i), int(i));
    EXPECT_FALSE(s->FindMessageIdInMap("m", sentence)) << "the oldest entries go";
    EXPECT_TRUE(s->FindMessageIdInMap("id" + std::to_string(CKoSpeechHelper::kMaxMapEntries), sentence));

    unsigned char src[] = {0x00, 0xAB, 0x9F};
    // Three bytes make six hex digits and a terminator, exactly seven. Filling the buffer with 'z'
    // first makes a missing terminator or a dropped leading zero visible.
    unsigned char out[7];
    std::memset(out, 'z', sizeof(out));
    CKoSpeechHelper::HexTo_str(out, src, 3);
    EXPECT_STREQ(reinterpret_cast<char*>(out), "00ab9f");

    std::stack<std::wstring> st;
    st.push(L"A");
    st.push(L"B");
    st.push(L"C");
    // Removes the bottom of the stack, the element pushed first, and keeps the order of the rest:
    // A, B, C becomes B, C with C still on top.
    CKoSpeechHelper::pop_last(st);
    ASSERT_EQ(st.size(), 2u);
    EXPECT_EQ(st.top(), L"C");
    st.pop();
    EXPECT_EQ(st.top(), L"B");
    std::stack<std::wstring> empty;
    CKoSpeechHelper::pop_last(empty);
    EXPECT_TRUE(empty.empty());

    // Passing nullptr asks for the current locale without changing it. The answer is copied into a
    // string because a later setlocale call may overwrite the returned buffer.
    const std::string before = setlocale(LC_ALL, nullptr);
    EXPECT_EQ(s->WStringToString(L"abc"), "abc");
    EXPECT_EQ(setlocale(LC_ALL, nullptr), before) << "the process locale is put back";
    EXPECT_EQ(s->StringToWString("中文"), L"中文");
}

} // namespace
