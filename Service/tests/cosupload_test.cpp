// COS uploads on "cosupload" tasks through our object-storage SDK into the
// local cloud, with credentials from the board service.

#include "upload/cosupload.h"

#include <Service/accountapi.h>
#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <HttpsCom/httpsrequest.h>
#include <wire/cloudhttp.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include <platform/text.h>
#include "cloudtest.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

namespace {

using servicetest::Pump;

// The part of a credentials reply that an upload needs, copied out so that it can be used after
// the reply callback has returned. Fields stay empty or 0 when the request fails.
struct Credentials {
    CString id, key, token, bucket, region, object;
    int64_t start = 0, expired = 0;
};

// Keeps each report in order. Finishes go into a list rather than a flag, so a second finish for
// one upload would fail the comparisons with {1} or {0}.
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

class CosUploadTest : public servicetest::CloudTest {
protected:
    void SetUp() override { StartCloud("cos-token-1", "100031", false, false); }
    void TearDown() override
    {
        // Ends the account requests first, while the folder and configuration they were started
        // with are still in place.
        AccountApi::DoExit();
        CloudTest::TearDown();
    }
    Credentials Get(const wchar_t* ext)
    {
        // The reply may arrive on another thread, so the result and the done flag are written and
        // read under this lock.
        std::mutex mutex;
        Credentials c;
        bool done = false;
        AccountApi::GetCosFileRequest request = Util::XData::ValueBase::CreateObject(0);
        request.SetName(L"clip");
        request.SetExt(ext);
        // The callback holds references to locals of Get, so Get has to stay until it has run; the
        // wait below sees to that.
        AccountApi::GetCosFile(L"cos-token-1", request, [&](int code, unsigned, unsigned, IXData* reply) {
            std::lock_guard<std::mutex> lock(mutex);
            if (code == 0 && reply) {
                AccountApi::GetCosFileResponse r(reply);
                c = {r.GetTmpSecretId(), r.GetTmpSecretKey(), r.GetToken(), r.GetBucket(), r.GetRegion(), r.GetKey(),
                     static_cast<int64_t>(r.GetStartTime()), static_cast<int64_t>(r.GetExpiredTime())};
            }
            // Set on failure too, so a refused request ends the wait at once and shows up as an
            // empty token instead.
            done = true;
        });
        EXPECT_TRUE(km::test::waitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return done;
        }));
        EXPECT_FALSE(c.token.IsEmpty());
        return c;
    }
    CString MakeCFile(const std::string& name, size_t size, std::string* content = nullptr)
    {
        return CString(MakeFile(name, size, content).c_str());
    }
    // Starts an upload with the given credentials and puts its id into the last reference
    // argument. An empty region takes the one from the credentials; another value replaces it,
    // which is how a test asks for a region that cannot be reached.
    bool Upload(Sink& sink, const CString& file, const Credentials& c, uint64_t& id, const CString& region = L"")
    {
        return CCosUploadMgr::GetInstance().Upload(file, region.IsEmpty() ? c.region : region, c.object, c.token,
                                                   c.bucket, c.id, c.key, c.start, c.expired, &sink, id);
    }
    int Fetch(const CString& object, std::string& out)
    {
        // A stored object is read by its owner's board session (or a signed link).
        return localcloud::GetBytes("/files/" + platform::WideToUtf8(object.GetString()), out, 30000,
                                    {{"Token", "cos-token-1"}});
    }

};

TEST_F(CosUploadTest, AnUploadReportsProgressToTheAskingTaskAndStoresTheObject)
{
    std::string content;
    const CString file = MakeCFile("clip.mp4", 700 * 1024, &content);
    const Credentials c = Get(L"mp4");
    Sink sink;
    uint64_t id = 0;
    ASSERT_TRUE(Upload(sink, file, c, id));
    EXPECT_NE(id, 0u);
    // The sink is called from this thread's task, so its fields need no lock, but nothing arrives
    // unless the thread is pumped.
    ASSERT_TRUE(Pump([&] { return !sink.finished.empty(); }));
    EXPECT_EQ(sink.finished, std::vector<int>{1});
    EXPECT_EQ(sink.object, std::wstring(c.object.GetString()));
    ASSERT_FALSE(sink.progress.empty());
    const auto total = static_cast<int64_t>(content.size());
    // The last report must be the full size on both sides, here 700 * 1024 = 716800 of 716800.
    EXPECT_EQ(sink.progress.back(), (std::pair<int64_t, int64_t>{total, total}));
    // Progress must rise strictly, so a repeated or smaller value fails. With a single report the
    // loop does not run.
    for (size_t i = 1; i < sink.progress.size(); ++i)
        EXPECT_GT(sink.progress[i].first, sink.progress[i - 1].first);
    std::string stored;
    ASSERT_EQ(Fetch(c.object, stored), 200);
    // Compared inside EXPECT_TRUE so that a mismatch does not print 700 KB of bytes.
    EXPECT_TRUE(stored == content);
}

TEST_F(CosUploadTest, FailuresEndInAFinishWithTheSdksMessage)
{
    const CString file = MakeCFile("clip.mp4", 1000);
    {
        // The upload is still accepted here: Upload returns true, and the injected failure comes
        // later as a finish with 0 and a message.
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
        // The message must name the region, so that the cause can be told from the text alone.
        EXPECT_NE(sink.message.find(L"ap-guangzhou"), std::wstring::npos);
    }
}

TEST_F(CosUploadTest, CancelAndSinkDestructionStopTheTransferWithoutAFinish)
{
    // 24 MB, so that the transfer is still running when the first progress report arrives and
    // there is something left to cancel.
    const CString large = MakeCFile("large.mp4", 24 * 1024 * 1024);
    const Credentials c1 = Get(L"mp4");
    Sink sink;
    uint64_t id = 0;
    ASSERT_TRUE(Upload(sink, large, c1, id));
    // Waiting for progress proves that the transfer has begun, so the cancel does not merely
    // remove a waiting task.
    ASSERT_TRUE(Pump([&] { return !sink.progress.empty(); }));
    CCosUploadMgr::GetInstance().Cancel(id);
    CCosUploadMgr::GetInstance().Cancel(987654321); // names no upload: nothing happens
    // The worker ends (its task can be deleted) and reports nothing.
    ThreadPoolV4::DelManagedTask(id, {}, ThreadPoolV4::DelTaskWaitOnly);
    // Success here means that the wait runs out: no finish arrives within 100 ms of pumping.
    EXPECT_FALSE(Pump([&] { return !sink.finished.empty(); }, 100));
    std::string stored;
    // A cancelled upload must not leave a partial object behind.
    EXPECT_EQ(Fetch(c1.object, stored), 404);

    // A sink that goes away cancels its transfer before waiting for it.
    const Credentials c2 = Get(L"mp4");
    {
        // Goes out of scope in mid-transfer without a call to Cancel, so its destruction alone has
        // to stop the upload before the worker can reach a dead sink.
        Sink leaving;
        uint64_t id2 = 0;
        ASSERT_TRUE(Upload(leaving, large, c2, id2));
        ASSERT_TRUE(Pump([&] { return !leaving.progress.empty(); }));
    }
    EXPECT_EQ(Fetch(c2.object, stored), 404);
}

} // namespace
