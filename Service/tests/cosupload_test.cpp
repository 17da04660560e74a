// COS uploads on "cosupload" tasks through our object-storage SDK into the
// local cloud, with credentials from the board service.

#include "upload/cosupload.h"

#include <Service/accountapi.h>
#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <HttpsCom/httpsrequest.h>
#include <localcloud/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <platform/text.h>
#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

struct Credentials {
    CString id, key, token, bucket, region, object;
    int64_t start = 0, expired = 0;
};

class Sink final : public ICosUploadSink {
public:
    std::vector<std::pair<int64_t, int64_t>> progress;
    std::vector<int> finished;
    std::wstring object, message;
    void OnUploadProgress(uint64_t, int64_t current, int64_t total) override { progress.emplace_back(current, total); }
    void OnUploadFinish(uint64_t, int ok, const CString& name, const CString& msg) override
    {
        finished.push_back(ok);
        object = name.GetString();
        message = msg.GetString();
    }
};

class CosUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.start());
        m_script = std::make_unique<localcloud::LocalCloudScript>();
        ASSERT_TRUE(m_script->ok());
        Json::Value session;
        session["user_id"] = "100031";
        ASSERT_TRUE(m_script->put("boardtoken", "cos-token-1", session));
        Util::Path::SetModuleFolderForTesting(std::wstring(m_dir.path().begin(), m_dir.path().end()));
        ServerConfig::ResetForTesting();
        Util::HttpsRequest::DoInit();
    }
    void TearDown() override
    {
        AccountApi::DoExit();
        Util::Path::SetModuleFolderForTesting(L"");
        ServerConfig::ResetForTesting();
    }
    Credentials Get(const wchar_t* ext)
    {
        std::mutex mutex;
        Credentials c;
        bool done = false;
        AccountApi::GetCosFileRequest request = Util::XData::ValueBase::CreateObject(0);
        request.SetName(L"clip");
        request.SetExt(ext);
        AccountApi::GetCosFile(L"cos-token-1", request, [&](int code, unsigned, unsigned, IXData* reply) {
            std::lock_guard<std::mutex> lock(mutex);
            if (code == 0 && reply) {
                AccountApi::GetCosFileResponse r(reply);
                c = {r.GetTmpSecretId(), r.GetTmpSecretKey(), r.GetToken(), r.GetBucket(), r.GetRegion(), r.GetKey(),
                     static_cast<int64_t>(r.GetStartTime()), static_cast<int64_t>(r.GetExpiredTime())};
            }
            done = true;
        });
        EXPECT_TRUE(km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return done;
        }));
        EXPECT_FALSE(c.token.IsEmpty());
        return c;
    }
    CString MakeFile(const std::string& name, size_t size, std::string* content = nullptr)
    {
        const std::string path = m_dir.path() + "/" + name;
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 17 + 3) & 0xFF);
        std::ofstream(path, std::ios::binary) << bytes;
        if (content)
            *content = bytes;
        return CString(platform::Utf8ToWide(path).c_str());
    }
    bool Upload(Sink& sink, const CString& file, const Credentials& c, uint64_t& id, const CString& region = L"")
    {
        return CCosUploadMgr::GetInstance().Upload(file, region.IsEmpty() ? c.region : region, c.object, c.token,
                                                   c.bucket, c.id, c.key, c.start, c.expired, &sink, id);
    }
    template <typename Pred>
    bool Pump(Pred pred, int limitMs = 10000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!pred()) {
            if (std::chrono::steady_clock::now() >= end)
                return false;
            int busy = 0;
            ThreadPoolV4::DispatchInternal(&busy);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    int Fetch(const CString& object, std::string& out)
    {
        return localcloud::GetBytes("/files/" + platform::WideToUtf8(object.GetString()), out);
    }

    km::test::TempHome m_home;
    km::test::TempDir m_dir;
    localcloud::LocalCloudServer m_server;
    std::unique_ptr<localcloud::LocalCloudScript> m_script;
};

TEST_F(CosUploadTest, AnUploadReportsProgressToTheAskingTaskAndStoresTheObject)
{
    std::string content;
    const CString file = MakeFile("clip.mp4", 700 * 1024, &content);
    const Credentials c = Get(L"mp4");
    Sink sink;
    uint64_t id = 0;
    ASSERT_TRUE(Upload(sink, file, c, id));
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(Pump([&] { return !sink.finished.empty(); }));
    EXPECT_EQ(sink.finished, std::vector<int>{1});
    EXPECT_EQ(sink.object, std::wstring(c.object.GetString()));
    ASSERT_FALSE(sink.progress.empty());
    const auto total = static_cast<int64_t>(content.size());
    EXPECT_EQ(sink.progress.back(), (std::pair<int64_t, int64_t>{total, total}));
    for (size_t i = 1; i < sink.progress.size(); ++i)
        EXPECT_GT(sink.progress[i].first, sink.progress[i - 1].first);
    std::string stored;
    ASSERT_EQ(Fetch(c.object, stored), 200);
    EXPECT_TRUE(stored == content);
}

TEST_F(CosUploadTest, FailuresEndInAFinishWithTheSdksMessage)
{
    const CString file = MakeFile("clip.mp4", 1000);
    {
        Json::Value j;
        j["path"] = "/v1/oss/put";
        j["fail"] = true;
        ASSERT_TRUE(m_script->inject(j));
        Sink sink;
        uint64_t id = 0;
        ASSERT_TRUE(Upload(sink, file, Get(L"mp4"), id));
        ASSERT_TRUE(Pump([&] { return !sink.finished.empty(); }));
        EXPECT_EQ(sink.finished, std::vector<int>{0});
        EXPECT_FALSE(sink.message.empty());
    }
    {
        Sink sink; // a region this build cannot reach
        uint64_t id = 0;
        ASSERT_TRUE(Upload(sink, file, Get(L"mp4"), id, L"ap-guangzhou"));
        ASSERT_TRUE(Pump([&] { return !sink.finished.empty(); }));
        EXPECT_EQ(sink.finished, std::vector<int>{0});
        EXPECT_NE(sink.message.find(L"ap-guangzhou"), std::wstring::npos);
    }
}

TEST_F(CosUploadTest, CancelAndSinkDestructionStopTheTransferWithoutAFinish)
{
    const CString large = MakeFile("large.mp4", 24 * 1024 * 1024);
    const Credentials c1 = Get(L"mp4");
    Sink sink;
    uint64_t id = 0;
    ASSERT_TRUE(Upload(sink, large, c1, id));
    ASSERT_TRUE(Pump([&] { return !sink.progress.empty(); }));
    CCosUploadMgr::GetInstance().Cancel(id);
    CCosUploadMgr::GetInstance().Cancel(987654321); // names no upload: nothing happens
    // The worker ends (its task can be deleted) and reports nothing.
    ThreadPoolV4::DelManagedTask(id, {}, ThreadPoolV4::DelTaskWaitOnly);
    EXPECT_FALSE(Pump([&] { return !sink.finished.empty(); }, 100));
    std::string stored;
    EXPECT_EQ(Fetch(c1.object, stored), 404);

    // A sink that goes away cancels its transfer before waiting for it.
    const Credentials c2 = Get(L"mp4");
    {
        Sink leaving;
        uint64_t id2 = 0;
        ASSERT_TRUE(Upload(leaving, large, c2, id2));
        ASSERT_TRUE(Pump([&] { return !leaving.progress.empty(); }));
    }
    EXPECT_EQ(Fetch(c2.object, stored), 404);
}

} // namespace
