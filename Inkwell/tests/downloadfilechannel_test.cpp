// The file download channel through the real download library and the local
// cloud's file store.
#include "channels/downloadfilechannel.h"
#include "channelfixture.h"

#include <Common/path.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using channeltest::Pump;

struct Result {
    std::wstring url;
    wid_t sid;
    uint64_t tpl;
    int is_thumb;
    std::wstring path;
    long hr;
};

class RecordingDownloadSink final : public CDownloadFileEvt {
public:
    int OnDownloadFileResult(const wchar_t* url, const wid_t& sid, const uint64_t& tpl, const int& is_thumb,
                             const wchar_t* path, const long& hr) override
    {
        results.push_back({url, sid, tpl, is_thumb, path, hr});
        return 0;
    }
    int OnDownloadFileProgress(const wchar_t*, const wid_t&, const uint64_t&, const int&, const uint64_t&) override
    {
        ++progress;
        return 1;
    }
    std::vector<Result> results;
    int progress = 0;
};

class DownloadFileChannelTest : public channeltest::BoardCloudTest {
protected:
    void SetUp() override
    {
        BoardCloudTest::SetUp();
        Util::Path::SetCurrentUIDInt(100001);
        Util::Path::SetCurrentUID(L"100001");
        channel = std::make_unique<CDownloadFileChannel>(&sink);
    }
    void TearDown() override
    {
        channel.reset();
        BoardCloudTest::TearDown();
    }
    std::wstring Url(const std::string& name)
    {
        const std::string u = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/files/" + name;
        return std::wstring(u.begin(), u.end());
    }
    size_t FileGets(const std::string& name) { return m_script->requests("/files/" + name).size(); }
    static std::string Read(const std::wstring& path)
    {
        std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    RecordingDownloadSink sink;
    std::unique_ptr<CDownloadFileChannel> channel;
};

TEST_F(DownloadFileChannelTest, OneDownloadPerTargetThenTheFileOnDiskAnswers)
{
    ASSERT_TRUE(m_script->putFile("p1.jpg", "page-one"));
    const wid_t sid{42, 1};
    EXPECT_EQ(channel->DownloadMaterialFile(sid, 77, Url("p1.jpg").c_str()), 1);
    EXPECT_EQ(channel->DownloadMaterialFile(sid, 77, Url("p1.jpg").c_str()), 1);
    EXPECT_EQ(channel->Downloads().size(), 1u);
    ASSERT_TRUE(Pump([&] { return !sink.results.empty(); }));
    ASSERT_EQ(sink.results.size(), 1u);
    const Result& r = sink.results[0];
    EXPECT_EQ(r.hr, 0);
    EXPECT_EQ(r.sid, sid);
    EXPECT_EQ(r.tpl, 77u);
    EXPECT_EQ(r.is_thumb, 0);
    EXPECT_EQ(r.path, CDownloadFileChannel::MaterialTarget(sid, 77));
    EXPECT_EQ(Read(r.path), "page-one");
    EXPECT_TRUE(channel->Downloads().empty());
    // On disk now: answered at once, nothing fetched.
    EXPECT_EQ(channel->DownloadMaterialFile(sid, 77, Url("p1.jpg").c_str()), 1);
    EXPECT_TRUE(channel->Downloads().empty());
    EXPECT_EQ(FileGets("p1.jpg"), 1u);
}

TEST_F(DownloadFileChannelTest, RefusedStartsTable)
{
    const struct {
        const char* what;
        std::function<int(CDownloadFileChannel&)> start;
    } cases[] = {
        {"material id 0", [&](CDownloadFileChannel& c) { return c.DownloadMaterialFile({1, 1}, 0, Url("a").c_str()); }},
        {"thumb of material 0",
         [&](CDownloadFileChannel& c) { return c.DownloadMaterialThumbFile({1, 1}, 0, Url("a").c_str()); }},
        {"not a file address", [](CDownloadFileChannel& c) { return c.DownloadCommonFile(L"ftp://127.0.0.1/a", L""); }},
        {"an outside plain address",
         [](CDownloadFileChannel& c) { return c.DownloadCommonFile(L"http://files.example.invalid/a.png", L""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.start(*channel), 0);
        EXPECT_TRUE(channel->Downloads().empty());
    }
    channel->Enable(0);
    EXPECT_EQ(channel->DownloadMaterialFile({1, 1}, 5, Url("a").c_str()), 0);
    EXPECT_EQ(channel->DownloadCommonFile(Url("a").c_str(), L""), 0);
}

TEST_F(DownloadFileChannelTest, FailedDownloadReportsAndTheNextRequestStartsAgain)
{
    const wid_t sid{3, 2};
    ASSERT_EQ(channel->DownloadMaterialThumbFile(sid, 9, Url("missing.jpg").c_str()), 1);
    ASSERT_TRUE(Pump([&] { return !sink.results.empty(); }));
    EXPECT_EQ(sink.results[0].hr, WB_E_DOWNLOAD_FAILED);
    EXPECT_EQ(sink.results[0].is_thumb, 1);
    EXPECT_EQ(sink.results[0].path, CDownloadFileChannel::ThumbTarget(sid));
    ASSERT_TRUE(m_script->putFile("missing.jpg", "thumb"));
    ASSERT_EQ(channel->DownloadMaterialThumbFile(sid, 9, Url("missing.jpg").c_str()), 1);
    ASSERT_TRUE(Pump([&] { return sink.results.size() == 2; }));
    EXPECT_EQ(sink.results[1].hr, 0);
    EXPECT_EQ(Read(sink.results[1].path), "thumb");
}

TEST_F(DownloadFileChannelTest, CancelAndDisableRaiseNothingForTheirDownloads)
{
    ASSERT_TRUE(m_script->putFile("c.png", "common"));
    ASSERT_TRUE(m_script->putFile("m.jpg", "material"));
    ASSERT_EQ(channel->DownloadCommonFile(Url("c.png").c_str(), L"/ignored"), 1);
    // A common file is cancelled by its URL, whatever page is named.
    channel->CancelDownloadFile({99, 9}, 0, 0, Url("c.png").c_str());
    EXPECT_TRUE(channel->Downloads().empty());
    ASSERT_EQ(channel->DownloadMaterialFile({1, 1}, 5, Url("m.jpg").c_str()), 1);
    channel->Enable(0);
    EXPECT_TRUE(channel->Downloads().empty());
    channel->Enable(1);
    EXPECT_TRUE(channel->Downloads().empty()); // nothing restarts
    Pump([] { return false; }, 300);
    EXPECT_TRUE(sink.results.empty());
    EXPECT_EQ(sink.progress, 0);
    // Cancelling what does not run does nothing.
    channel->CancelDownloadFile({1, 1}, 5, 0, Url("m.jpg").c_str());
}

TEST_F(DownloadFileChannelTest, CommonFilesOfTheSameNameKeepTheirOwnFiles)
{
    ASSERT_TRUE(m_script->putFile("a-pic.png", "first"));
    ASSERT_TRUE(m_script->putFile("b-pic.png", "second"));
    const std::wstring first = Url("a-pic.png") + L"?x=/pic.png";
    const std::wstring second = Url("b-pic.png") + L"?x=/pic.png";
    EXPECT_NE(CDownloadFileChannel::CommonTarget(first.c_str()), CDownloadFileChannel::CommonTarget(second.c_str()));
    ASSERT_EQ(channel->DownloadCommonFile(first.c_str(), L""), 1);
    ASSERT_EQ(channel->DownloadCommonFile(second.c_str(), L""), 1);
    EXPECT_EQ(channel->Downloads().size(), 2u);
    ASSERT_TRUE(Pump([&] { return sink.results.size() == 2; }));
    for (const auto& r : sink.results) {
        SCOPED_TRACE(std::string(r.url.begin(), r.url.end()));
        EXPECT_EQ(r.hr, 0);
        EXPECT_EQ(r.tpl, 0u);
        EXPECT_TRUE(r.sid.IsZero());
        EXPECT_EQ(Read(r.path), r.url == first ? "first" : "second");
    }
}

} // namespace
