/*
 * Exercises a speech recognition bridge library through its exported C functions, against a cloud
 * program started for the run and, for English, a real sound server. The usual path is: a test
 * injects scripted events for its own region, sets a callback, configures, starts, and waits until
 * enough reports have arrived. The callback object turns the events into short tagged lines, which
 * the test thread reads under a mutex because they arrive on the SDK's thread. The script has to
 * be injected before the start that should play it, and the callback object has to outlive the
 * recognition that reports to it.
 */
#include <gtest/gtest.h>

#include <QLibrary>

#include <elf.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <link.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Vocalis/SpeechCallback.h>
#include <wire/cloudhttp.h>
#include <wire/cloudlocator.h>
#include <localcloud/localcloudscript.h>
#include <testsupport/childprocess.h>
#include <testsupport/fakeclock.h>
#include <testsupport/scopedenv.h>
#include <testsupport/soundserver.h>
#include <testsupport/temphome.h>

#include "cloudprogram.h"
#include "speechattendee.h"

namespace {

// The cloud program of this build on a data folder of its own, for the
// whole run: the SDK's threads locate it as every client here does.
class OwnCloud final : public ::testing::Environment {
public:
    void SetUp() override { m_cloud = std::make_unique<cloudtest::CloudProgram>(); }
    void TearDown() override { m_cloud.reset(); }
    // The constructor stores the environment's own pointer, so fixtures can ask without a handle
    // on it. The answer is false before SetUp, after TearDown, and when the program has no port
    // above zero.
    static bool started() { return s_self && s_self->m_cloud && s_self->m_cloud->port() > 0; }
    OwnCloud() { s_self = this; }

private:
    static inline OwnCloud* s_self = nullptr;
    std::unique_ptr<cloudtest::CloudProgram> m_cloud;
};
::testing::Environment* const g_cloud = ::testing::AddGlobalTestEnvironment(new OwnCloud);

// Records events in order of arrival as one line each, tagged by kind: "~" for interim text, "="
// for final text, "!" for a cancellation. Lines are never cleared, so counts and indexes run over
// the object's whole life.
class Reports final : public SpeechCallback {
public:
    void OnGetRecognizingText(std::wstring t) override { Add(L"~" + t); }
    void OnGetRecognizedText(std::wstring t) override { Add(L"=" + t); }
    void OnCanceledRecognize(std::string code, std::string detail) override
    {
        {
            // Both fields are written before Add wakes a waiter, so a test that has waited for the
            // line finds them filled in. The inner scope ends before Add, which takes the same
            // non-recursive mutex and would otherwise deadlock.
            std::lock_guard<std::mutex> lock(mu);
            localeAfter = setlocale(LC_ALL, nullptr);
            details = detail;
        }
        // Code and byte length of the detail: code "1" with "authentication failed" gives "!1|21".
        // The code is widened char by char, which suits plain ASCII digits and a minus sign.
        Add(L"!" + std::wstring(code.begin(), code.end()) + L"|" + std::to_wstring(detail.size()));
    }
    // Waits until at least n lines exist in total, or returns false after 10 seconds. The
    // condition is checked before sleeping, so lines that came earlier count and no wake-up is
    // missed.
    bool WaitFor(size_t n)
    {
        std::unique_lock<std::mutex> lock(mu);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return lines.size() >= n; });
    }
    std::vector<std::wstring> Lines()
    {
        std::lock_guard<std::mutex> lock(mu);
        return lines;
    }
    // Holds the detail of the latest cancellation; each new one overwrites it. Tests read it
    // without the lock, after WaitFor has seen the matching line.
    std::string details;
    std::string localeAfter;

private:
    void Add(std::wstring s)
    {
        std::lock_guard<std::mutex> lock(mu);
        lines.push_back(std::move(s));
        cv.notify_all();
    }
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::wstring> lines;
};

// The bridge as the middle layer binds it: loaded by path, exports by name.
class VocalisTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(OwnCloud::started()) << "the cloud program did not start";
        ASSERT_FALSE(key.empty()) << SpeechAttendee::get().why;
        lib.setFileName(QString::fromStdString(km::test::binDir() + "/libVocalis.so"));
        Bind();
    }
    // Also called after an unload: the old function pointers led into the unloaded image, so all
    // four have to be resolved again before use.
    void Bind()
    {
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        setCallback = reinterpret_cast<VocalisSetCallbackFn>(lib.resolve("SetCallback"));
        start = reinterpret_cast<VocalisStartContinuousRecognitionFn>(lib.resolve("StartContinuousRecognition"));
        stop = reinterpret_cast<VocalisStopContinuousRecognitionFn>(lib.resolve("StopContinuousRecognition"));
        configure = reinterpret_cast<VocalisRecognitionContinuousRecognitionFn>(lib.resolve("RecognitionContinuousRecognition"));
        ASSERT_TRUE(setCallback && start && stop && configure);
        // Never called here; the test just requires that the export exists.
        ASSERT_NE(lib.resolve("fnVocalis"), nullptr);
    }
    void TearDown() override
    {
        // The pointers are still null when SetUp failed or skipped before Bind, and TearDown runs
        // even then. Stopping and clearing the callback come before the unload because both calls
        // run code inside the library.
        if (stop)
            stop();
        if (setCallback)
            setCallback(nullptr);
        if (lib.isLoaded())
            lib.unload();
    }
    // Whether a loaded library of this file name is marked to stay when closed.
    static bool MarkedToStay(const std::string& name)
    {
        struct Query {
            // The leading slash makes the match cover a whole file name: "/libSpeechSDK.so" does
            // not match a path ending in "/otherlibSpeechSDK.so".
            std::string suffix;
            bool found = false, stays = false;
        } q{"/" + name};
        // The lambda has to be captureless to convert to the C callback type, so the query travels
        // through the void pointer. Returning 0 moves on to the next loaded object; returning 1
        // ends the walk.
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                auto* q = static_cast<Query*>(data);
                const std::string path = info->dlpi_name ? info->dlpi_name : "";
                if (path.size() < q->suffix.size() || path.compare(path.size() - q->suffix.size(), q->suffix.size(), q->suffix) != 0)
                    return 0;
                q->found = true;
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    if (info->dlpi_phdr[i].p_type != PT_DYNAMIC)
                        continue;
                    // The segment's address is relative, so the load base is added to reach the
                    // dynamic table in memory. The table has no stored count here and is read up
                    // to its DT_NULL entry. DF_1_NODELETE is the flag that keeps a library mapped
                    // after its last close.
                    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
                         d->d_tag != DT_NULL; ++d)
                        if (d->d_tag == DT_FLAGS_1 && (d->d_un.d_val & DF_1_NODELETE))
                            q->stays = true;
                }
                return 1;
            },
            &q);
        return q.found && q.stays;
    }
    // The next start in this test's region plays these events once.
    void Script(const std::string& json)
    {
        Json::Value injection;
        // The region doubles as the test's name, so one test's script is not taken by a start in
        // another test's region.
        injection["path"] = "speech:start:" + Region();
        // Indexing creates the nested "data" and "events" nodes, and the parsed array is written
        // straight into them. Malformed script text fails the test here rather than as a missing
        // event later.
        ASSERT_TRUE(localcloud::ParseJsonText(json, injection["data"]["events"]));
        ASSERT_TRUE(cloud.inject(injection));
    }
    // Starts the cloud has seen in this test's region.
    size_t Starts()
    {
        size_t n = 0;
        // The comparison adds 1 for a matching region and 0 otherwise.
        for (const Json::Value& r : cloud.requests("speech:start", since))
            n += r["body"]["region"].asString() == Region();
        return n;
    }
    // Starts of earlier runs stay in the cloud's log: only later ones count.
    long long LastLogged()
    {
        long long last = 0;
        // Takes the highest sequence number of the logged speech requests, or 0 when there are
        // none. The template argument is spelled out because asInt64 may return a different 64-bit
        // type than long long.
        for (const Json::Value& r : cloud.requests("speech:"))
            last = std::max<long long>(last, r["seq"].asInt64());
        return last;
    }
    long long since = LastLogged();
    static std::string Region() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }
    // Widening byte by byte is enough because test names are C++ identifiers in plain ASCII.
    std::wstring WRegion() { const std::string r = Region(); return std::wstring(r.begin(), r.end()); }
    localcloud::LocalCloudScript cloud;
    const std::wstring key = QString::fromStdString(SpeechAttendee::get().pass).toStdWString(); // what the configuration hands an attendee
    QLibrary lib;
    VocalisSetCallbackFn setCallback = nullptr;
    VocalisStartContinuousRecognitionFn start = nullptr;
    VocalisStopContinuousRecognitionFn stop = nullptr;
    VocalisRecognitionContinuousRecognitionFn configure = nullptr;
};

TEST_F(VocalisTest, EventsReachTheCallbackByTheirReasons)
{
    Reports reports;
    setCallback(&reports);
    // Five events go in and three lines come out: the "nomatch" and the cancellation with code 0
    // leave no trace. That is why the wait below is for 3.
    Script(R"([{"type":"recognizing","text":"你"},{"type":"nomatch","text":"x"},{"type":"recognized","text":"你好"},
               {"type":"canceled","code":0},{"type":"canceled","code":-5,"detail":"网络错误"}])");
    configure(key, WRegion(), 0);
    const std::string before = setlocale(LC_ALL, nullptr);
    start();
    ASSERT_TRUE(reports.WaitFor(3));
    const auto lines = reports.Lines();
    EXPECT_EQ(lines[0], L"~你");
    EXPECT_EQ(lines[1], L"=你好") << "no match and end of stream are dropped";
    EXPECT_EQ(lines[2].substr(0, 4), L"!-5|");
    EXPECT_EQ(reports.localeAfter, before) << "the C locale is the same after the event";
    stop();
}

TEST_F(VocalisTest, ErrorDetailsAreConvertedWithoutTouchingTheProcessLocale)
{
    // The user's locale is a UTF-8 one; the process keeps the C locale. A
    // thread watching the process locale while error details are converted
    // on the SDK's thread must never see the user's locale come and go.
    km::test::ScopedEnv env;
    env.set("LC_ALL", "C.UTF-8");
    // Only the environment names the UTF-8 locale; the process itself is put in "C", so the two
    // differ and a temporary switch would be noticeable.
    ASSERT_NE(setlocale(LC_ALL, "C"), nullptr);
    constexpr int kEvents = 300;
    std::string events = "[";
    for (int i = 0; i < kEvents; ++i)
        events += std::string(i ? "," : "") + R"({"type":"canceled","code":-5,"detail":"网络错误"})";
    Script(events + "]");
    Reports reports;
    setCallback(&reports);
    configure(key, WRegion(), 0);
    std::atomic<bool> done{false};
    std::atomic<int> seen{0};
    // MB_CUR_MAX follows the current locale: it is 1 in "C" and larger in a UTF-8 one. The loop
    // spins without sleeping to have a chance of catching a very brief switch.
    std::thread watcher([&] {
        while (!done.load())
            if (MB_CUR_MAX != 1)
                ++seen;
    });
    start();
    // The result is kept and asserted after the join. A failed ASSERT returns from the test at
    // once, and destroying a thread that is still joinable would terminate the process.
    const bool all = reports.WaitFor(kEvents);
    done = true;
    watcher.join();
    stop();
    ASSERT_TRUE(all) << reports.Lines().size();
    EXPECT_EQ(seen.load(), 0) << "the process locale changed under another thread";
    EXPECT_EQ(reports.details, "网络错误") << "the detail in the user's UTF-8";
    EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
}

TEST_F(VocalisTest, StartAndStopBeforeConfigurationDoNothingAndANullCallbackDropsAll)
{
    // A fresh library object has no recognizer: these return at once.
    start();
    stop();
    Reports reports;
    setCallback(nullptr);
    Script(R"([{"type":"recognized","text":"a"}])");
    configure(key, WRegion(), 1);
    start();
    // With a null callback there is no line to wait for, so a fixed pause gives the scripted event
    // time to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop();
    EXPECT_TRUE(reports.Lines().empty());
}

TEST_F(VocalisTest, AnEmptyKeyThrowsAndKeepsThePreviousRecognizer)
{
    Reports reports;
    setCallback(&reports);
    Script(R"([{"type":"recognized","text":"kept","delayMs":5}])");
    configure(key, WRegion(), 7); // any non-zero flag is English
    // The rejected call must leave the recognizer configured above in place: the start below still
    // plays "kept" to the same callback.
    EXPECT_THROW(configure(L"", WRegion(), 0), std::exception);
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.Lines()[0], L"=kept");
}

TEST_F(VocalisTest, ASecondConfigurationReplacesTheRunningRecognizer)
{
    Reports reports;
    setCallback(&reports);
    // The long delay keeps this event pending while the second configuration takes over.
    Script(R"([{"type":"recognized","text":"old","delayMs":5000}])");
    configure(key, WRegion(), 0);
    start();
    // Polls for up to about 5 seconds until the cloud has logged the first start. By then that
    // start has used up the "old" script, so the "new" one injected next is left for the second
    // start.
    for (int i = 0; i < 1000 && Starts() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(Starts(), 1u);
    Script(R"([{"type":"recognized","text":"new","delayMs":5}])");
    configure(key, WRegion(), 0); // the running one is released: its event never comes
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The whole list is compared, so an extra report from the replaced recognizer, such as a
    // cancellation, would fail the test as well.
    EXPECT_EQ(reports.Lines(), std::vector<std::wstring>{L"=new"});
}

TEST_F(VocalisTest, WithoutAScriptTheServiceSpeaksChineseSentences)
{
    Reports reports;
    setCallback(&reports);
    configure(key, WRegion(), 0);
    start();
    ASSERT_TRUE(reports.WaitFor(3));
    stop();
    const auto lines = reports.Lines();
    EXPECT_EQ(lines[0], L"~会议");
    EXPECT_EQ(lines[1], L"~会议开始");
    EXPECT_EQ(lines[2], L"=会议开始了");
    // Counted after the stop, since further lines may have come between the wait and the stop; the
    // comparison covers what arrives from here on.
    const auto seen = reports.Lines().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(reports.Lines().size(), seen) << "nothing after the stop";
    // The cloud saw the key, never logged it.
    bool found = false;
    for (const Json::Value& r : cloud.requests("speech:start", since)) {
        if (r["body"]["region"].asString() == Region()) {
            found = true;
            EXPECT_TRUE(r["body"]["keyPresent"].asBool());
            // Searches the whole logged record, not one field. SetUp has already required a
            // non-empty key, which matters because an empty string would be found in any text.
            EXPECT_EQ(localcloud::ToJsonText(r).find(QString::fromStdWString(key).toStdString()), std::string::npos);
        }
    }
    // Without this, a log with no matching start would skip the checks in the loop and pass.
    EXPECT_TRUE(found);
}

TEST_F(VocalisTest, AWrongKeyIsRefusedByTheService)
{
    Reports reports;
    setCallback(&reports);
    configure(L"not-the-key", WRegion(), 0);
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.Lines()[0], L"!1|21");
    EXPECT_EQ(reports.details, "authentication failed");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // One refusal gives one report: the failed start is not reported again during the pause.
    EXPECT_EQ(reports.Lines().size(), 1u);
    stop();

    // A refusal the cloud is told to give.
    Json::Value injection;
    injection["path"] = "speech:start:" + Region();
    // A non-zero code in place of an event list makes the next start fail with this code and
    // detail, even though the key is right.
    injection["code"] = 7;
    injection["data"]["detail"] = "busy";
    ASSERT_TRUE(cloud.inject(injection));
    configure(key, WRegion(), 0);
    start();
    // The same Reports object is still in use, so the refusal above counts as the first line and
    // this one is the second, at index 1. "busy" has 4 bytes, hence "!7|4".
    ASSERT_TRUE(reports.WaitFor(2));
    EXPECT_EQ(reports.Lines()[1], L"!7|4");
    EXPECT_EQ(reports.details, "busy");
}

TEST_F(VocalisTest, TheSdkOutlivesAnUnloadedBridgeAndServesItWhenLoadedAgain)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // A new object per round, so waiting for one line cannot be satisfied by the previous
        // round's. The texts differ between rounds for the same reason.
        Reports reports;
        setCallback(&reports);
        Script(round == 0 ? R"([{"type":"recognized","text":"一"}])" : R"([{"type":"recognized","text":"二"}])");
        configure(key, WRegion(), 0);
        start();
        ASSERT_TRUE(reports.WaitFor(1));
        EXPECT_EQ(reports.Lines()[0], round == 0 ? L"=一" : L"=二");
        stop();
        // Clears the bridge's pointer before this round's Reports goes out of scope.
        setCallback(nullptr);
        if (round == 0) {
            // Its threads started the local cloud client, whose state lives on.
            EXPECT_TRUE(MarkedToStay("libSpeechSDK.so")) << "the SDK stays when the bridge goes";
            // Between the unload and Bind the function pointers are dangling, so nothing may be
            // called through them. The second round leaves its unload to TearDown.
            ASSERT_TRUE(lib.unload());
            Bind();
        }
    }
}

// English is heard: the default microphone of a sound server of the test's
// own (a null sink's monitor) carries a spoken sentence to the recognizer.
class VocalisHearingTest : public VocalisTest {
protected:
    void SetUp() override
    {
        // Skipping returns before the base SetUp, so the library is not loaded and TearDown finds
        // null pointers.
        if (!km::test::SoundServer::Installed() || ::access(kPlayer, X_OK) != 0)
            GTEST_SKIP() << "PulseAudio is not installed (scripts/install-deps.sh installs it)";
        server = std::make_unique<km::test::SoundServer>(std::vector<std::string>{"module-null-sink sink_name=room"});
        ASSERT_TRUE(server->ready()) << "the sound server answers";
        // A sink's monitor is a source carrying whatever is played into the sink. As the default
        // source it becomes the microphone, so audio played to "room" is what the recognizer
        // hears.
        ASSERT_EQ(server->control({"set-default-source", "room.monitor"}), 0);
        env.set("PULSE_SERVER", server->address()); // the SDK runs in this process
        VocalisTest::SetUp();
    }
    bool Recording()
    {
        std::string out;
        // Source outputs are the streams currently recording. The server belongs to this test, so
        // a non-empty list means the recognizer has opened its microphone.
        return server->control({"list", "short", "source-outputs"}, &out) == 0 && !out.empty();
    }
    static constexpr const char* kPlayer = "/usr/bin/paplay";
    km::test::ScopedEnv env;
    std::unique_ptr<km::test::SoundServer> server;
};

TEST_F(VocalisHearingTest, ASpokenEnglishSentenceIsRecognisedFromTheDefaultMicrophone)
{
    Reports reports;
    setCallback(&reports);
    configure(key, WRegion(), 1);
    start();
    // Playback waits for the recording to begin; otherwise the start of the sentence would be
    // lost.
    ASSERT_TRUE(km::test::waitUntil([this] { return Recording(); })) << "the recognizer records the default source";
    km::test::ChildProcess::Options options;
    options.environment = server->environment();
    options.errorFile = server->file("paplay.log");
    km::test::ChildProcess player(kPlayer, {"--device=room", KM_VOCALIS_TEST_DATA "/speech-en.wav"}, options);
    ASSERT_EQ(player.wait(15000), 0);
    // The sentence ends at the silence after it.
    std::wstring sentence;
    ASSERT_TRUE(km::test::waitUntil(
        [&] {
            // Keeps the text of the last final line, without its "=" tag. A final line with no
            // text leaves the sentence empty, and the wait goes on.
            for (const std::wstring& l : reports.Lines())
                if (!l.empty() && l[0] == L'=')
                    sentence = l.substr(1);
            return !sentence.empty();
        },
        std::chrono::seconds(20)))
        << "no sentence recognised";
    stop();
    int words = 0;
    // Two of the three words are enough, so one misheard word does not fail the test. The search
    // is case-sensitive and expects lower-case output.
    for (const wchar_t* w : {L"this", L"is", L"test"})
        words += sentence.find(w) != std::wstring::npos;
    EXPECT_GE(words, 2) << "recognised: " << std::string(sentence.begin(), sentence.end());
    const auto lines = reports.Lines();
    EXPECT_EQ(lines.front()[0], L'~') << "words come before the sentence ends";
}

TEST_F(VocalisHearingTest, NoSoundServerIsAnErrorWithItsReason)
{
    // Replaces the working address from SetUp with a socket path where no server listens. It is
    // set before the start, when the microphone is needed.
    env.set("PULSE_SERVER", "unix:" + server->file("no-server"));
    Reports reports;
    setCallback(&reports);
    configure(key, WRegion(), 1);
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    stop();
    // The detail's length is left out of the comparison because its wording is not fixed; the next
    // check only asks that it mentions the microphone.
    EXPECT_EQ(reports.Lines()[0].substr(0, 3), L"!9|");
    EXPECT_NE(reports.details.find("microphone"), std::string::npos) << reports.details;
}

} // namespace
