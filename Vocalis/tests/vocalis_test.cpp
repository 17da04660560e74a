#include <gtest/gtest.h>

#include <QLibrary>

#include <chrono>
#include <clocale>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Vocalis/SpeechCallback.h>
#include <testsupport/temphome.h>

namespace {

class Reports final : public SpeechCallback {
public:
    void OnGetRecognizingText(std::wstring t) override { Add(L"~" + t); }
    void OnGetRecognizedText(std::wstring t) override { Add(L"=" + t); }
    void OnCanceledRecognize(std::string code, std::string detail) override
    {
        localeAfter = setlocale(LC_ALL, nullptr);
        Add(L"!" + std::wstring(code.begin(), code.end()) + L"|" + std::to_wstring(detail.size()));
        details = detail;
    }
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
        lib.setFileName(QString::fromStdString(km::test::binDir() + "/libVocalis.so"));
        ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
        setCallback = reinterpret_cast<VocalisSetCallbackFn>(lib.resolve("SetCallback"));
        start = reinterpret_cast<VocalisStartContinuousRecognitionFn>(lib.resolve("StartContinuousRecognition"));
        stop = reinterpret_cast<VocalisStopContinuousRecognitionFn>(lib.resolve("StopContinuousRecognition"));
        configure = reinterpret_cast<VocalisRecognitionContinuousRecognitionFn>(lib.resolve("RecognitionContinuousRecognition"));
        ASSERT_TRUE(setCallback && start && stop && configure);
        ASSERT_NE(lib.resolve("fnVocalis"), nullptr);
    }
    void TearDown() override
    {
        if (stop)
            stop();
        if (setCallback)
            setCallback(nullptr);
        unsetenv("KM_SPEECH_SCRIPT");
    }
    void Script(const std::string& json)
    {
        km::test::writeFile(script, json);
        setenv("KM_SPEECH_SCRIPT", script.c_str(), 1);
    }
    QLibrary lib;
    VocalisSetCallbackFn setCallback = nullptr;
    VocalisStartContinuousRecognitionFn start = nullptr;
    VocalisStopContinuousRecognitionFn stop = nullptr;
    VocalisRecognitionContinuousRecognitionFn configure = nullptr;
    km::test::TempDir dir;
    std::string script = dir.file("speech.json");
};

TEST_F(VocalisTest, EventsReachTheCallbackByTheirReasons)
{
    Reports reports;
    setCallback(&reports);
    Script(R"([{"type":"recognizing","text":"你"},{"type":"nomatch","text":"x"},{"type":"recognized","text":"你好"},
               {"type":"canceled","code":0},{"type":"canceled","code":-5,"detail":"网络错误"}])");
    configure(L"key", L"eastasia", 0);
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

TEST_F(VocalisTest, StartAndStopBeforeConfigurationDoNothingAndANullCallbackDropsAll)
{
    // A fresh library object has no recognizer: these return at once.
    start();
    stop();
    Reports reports;
    setCallback(nullptr);
    Script(R"([{"type":"recognized","text":"a"}])");
    configure(L"key", L"region", 1);
    start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop();
    EXPECT_TRUE(reports.Lines().empty());
}

TEST_F(VocalisTest, AnEmptyKeyThrowsAndKeepsThePreviousRecognizer)
{
    Reports reports;
    setCallback(&reports);
    Script(R"([{"type":"recognized","text":"kept","delayMs":5}])");
    configure(L"key", L"region", 7); // any non-zero flag is English
    EXPECT_THROW(configure(L"", L"region", 0), std::exception);
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    EXPECT_EQ(reports.Lines()[0], L"=kept");
}

TEST_F(VocalisTest, ASecondConfigurationReplacesTheRunningRecognizer)
{
    Reports reports;
    setCallback(&reports);
    Script(R"([{"type":"recognized","text":"old","delayMs":5000}])");
    configure(L"key", L"region", 0);
    start();
    Script(R"([{"type":"recognized","text":"new","delayMs":5}])");
    configure(L"key", L"region", 0); // the running one is released: its event never comes
    start();
    ASSERT_TRUE(reports.WaitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(reports.Lines(), std::vector<std::wstring>{L"=new"});
}

} // namespace
