// Document materials end to end: object-storage upload, AddMaterial and the
// detail poll against the local cloud, on a driven clock.

#include <Service/materialuploadapi.h>
#include <Service/ossuploadapi.h>
#include <Service/usercache.h>

#include <Common/path.h>
#include <Common/serverconfig.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <HttpsCom/httpsrequest.h>
#include <localcloud/localcloudscript.h>
#include <localcloud/localcloudserver.h>
#include "cloudtest.h"

#include <testsupport/fakeclock.h>
#include <testsupport/temphome.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using servicetest::Pump;

using namespace MaterialUploadApi;

// Records what a task reports at the moment of each callback, so a test can check the sequence of
// values and not just the last one. The callbacks append under the mutex, and Progress() returns a
// copy made under it, so a caller can index the result while later callbacks go on appending.
struct Watcher final : IMaterialUploadCallback {
    std::mutex mutex;
    std::vector<int> states;
    std::vector<int> progress;
    void OnMaterialUploadTaskStateChanged(std::shared_ptr<IMaterialUploadTask> t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        states.push_back(t->GetTaskState());
    }
    void OnMaterialUploadProgressChanged(std::shared_ptr<IMaterialUploadTask> t) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        progress.push_back(t->GetProgress());
    }
    std::vector<int> Progress()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return progress;
    }
};

class DocumentTaskTest : public servicetest::CloudTest {
protected:
    // The cloud is started before the watcher is registered. The watcher is a fixture member, so
    // it outlives the test body and is still there while TearDown runs.
    void SetUp() override
    {
        StartCloud("doc-token", "100051", true, true);
        AddMaterialUploadCallback(&watcher);
    }
    // The material tasks go first because they use the object-storage uploader, then the uploader,
    // and last the base fixture with the cloud both of them talk to. Turning this round would take
    // a service away from a task still using it.
    void TearDown() override
    {
        MaterialUploadApi::DoExit();
        OssUploadApi::DoExit();
        CloudTest::TearDown();
    }
    // Moves the clock a poll interval at a time until the next detail
    // request goes out: the task arms its next poll only once the last
    // reply has been handled, which on a busy machine may be after the
    // first step.
    bool Tick(size_t detailsBefore)
    {
        // The script keeps the requests of the whole test, so the caller passes the count from
        // before the tick and only a request beyond it counts as sent.
        const auto sent = [&] { return m_script->requests("/v1/account/material/detail").size() > detailsBefore; };
        for (int step = 0; step < 20; ++step) {
            servicetest::Clock().advance(5000);
            if (Pump(sent, 500))
                return true;
        }
        // Reached after 20 steps of 5000 without a new request, that is 100000 on the driven
        // clock. A true result means only that the request went out, so callers still have to pump
        // for the effect of its reply.
        return false;
    }

    Watcher watcher;
};

// Runs the same PDF twice, with and without a room code, because the room changes the progress
// scale: half of the bytes reads 35 with a room and 26 without, and the accepted add reads 75 or
// 56.
TEST_F(DocumentTaskTest, UploadRegisterAndConvertWithTheProgressOfEachStep)
{
    const struct {
        const wchar_t* room;
        int half;
        int added;
    } cases[] = {{L"R-1", 35, 75}, {L"", 26, 56}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.half);
        // The watcher serves both cases, and the checks below index progress from 0, so values
        // left from the first case would be taken for those of the second.
        watcher.progress.clear();
        watcher.states.clear();
        auto task = CreateDocumentUploadTask(L"doc-token", 7, c.room);
        ASSERT_TRUE(task->SetMaterialFile(MakeFile("talk.pdf", 512 * 1024).c_str(), 0));
        EXPECT_TRUE(task->IsPdfMaterial());
        ASSERT_TRUE(task->Start());
        EXPECT_EQ(GetCurrentMaterialUploadTask(), task);
        const uint64_t taskId = task->GetTaskId();
        task.reset(); // the registry keeps it alive
        // A converting document has left the current slot but can still be found by its id. Both
        // halves are needed: a failed task is not current either, but its lookup gives null, so
        // the wait fails here instead of a null pointer being used below.
        auto waiting = [&] { return GetMaterialUploadTaskByTaskId(taskId) && GetCurrentMaterialUploadTask() == nullptr; };
        ASSERT_TRUE(Pump(waiting));
        task = GetMaterialUploadTaskByTaskId(taskId);
        EXPECT_EQ(task->GetTaskState(), ServerConverting);
        EXPECT_EQ(GetMaterialUploadTaskByMaterialId(task->GetMaterialId()), task);
        // Two parts: the first is half of the bytes.
        const auto progress = watcher.Progress();
        // The fixed points are the first two values and the last one. How many reports come
        // between them is left open, hence a minimum and not an exact count.
        ASSERT_GE(progress.size(), 4u);
        EXPECT_EQ(progress[0], 1);
        EXPECT_EQ(progress[1], c.half);
        EXPECT_EQ(progress.back(), c.added);
        const auto adds = m_script->requests("/v1/account/material/add");
        ASSERT_FALSE(adds.empty());
        // An empty room must leave the room_code key out of the request, not send it empty. back()
        // picks this case's add, since the one from the first case is still listed.
        EXPECT_EQ(adds.back()["body"].isMember("room_code"), *c.room != 0);
        EXPECT_EQ(adds.back()["body"]["title"].asString(), "talk.pdf");

        // The cloud reports queued (1), converting (2), then converted (3).
        for (int tick = 0; tick < 2; ++tick) {
            // Counted before the tick, so the wait below ends on a report that came after it and
            // not on an older one.
            const size_t seen = watcher.Progress().size();
            ASSERT_TRUE(Tick(m_script->requests("/v1/account/material/detail").size()));
            ASSERT_TRUE(Pump([&] { return watcher.Progress().size() > seen; }));
            EXPECT_EQ(task->GetTaskState(), ServerConverting);
            // An upper bound that grows by 4 with each poll: 79 and 83 with a room, 60 and 64
            // without. The cap of 99 keeps 100 for the finished task.
            EXPECT_LE(watcher.Progress().back(), std::min(99, c.added + 4 * (tick + 1)));
        }
        ASSERT_TRUE(Tick(m_script->requests("/v1/account/material/detail").size()));
        ASSERT_TRUE(Pump([&] { return task->GetTaskState() == Succeeded; }));
        EXPECT_EQ(task->GetProgress(), 100);
        // The step stays at the last stage the task was in, while the state moves on to Succeeded.
        EXPECT_EQ(task->GetTaskStep(), ServerConverting);
        EXPECT_NE(task->GetMaterialAddTime(), 0u);
        // A finished task leaves the registry, so from here only the local pointer keeps it alive.
        EXPECT_EQ(GetMaterialUploadTaskByTaskId(taskId), nullptr);
    }
}

TEST_F(DocumentTaskTest, FailuresEndInAReportAndAFailedPollIsRetried)
{
    // A refused upload (the file is missing).
    auto missing = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    // Setting a path does not need the file to exist. The missing file shows as a size with all
    // bits set, which can't be confused with an empty file's 0, and then as a Start that returns
    // false and leaves the task Failed.
    ASSERT_TRUE(missing->SetMaterialFile(L"/no/such/file.pdf", 0));
    EXPECT_EQ(missing->GetMaterialFileSize(0), ~uint64_t(0));
    EXPECT_FALSE(missing->Start());
    EXPECT_EQ(missing->GetTaskState(), Failed);
    EXPECT_EQ(missing->GetErrorCode(), kErrorUpload);
    EXPECT_EQ(missing->GetProgress(), 0);

    // An add answered without a material id can never be polled.
    Json::Value raw;
    raw["path"] = "/v1/account/material/add";
    // Code 0 is a success as far as the reply goes, so the task itself has to notice the missing
    // id, and it reports a local error rather than a server code. Start has long returned true by
    // then, so the failure is seen through IsDone.
    raw["data"]["raw"] = "{\"code\":0}";
    ASSERT_TRUE(m_script->inject(raw));
    auto unnamed = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    unnamed->SetMaterialFile(MakeFile("a.pdf", 100).c_str(), 0);
    ASSERT_TRUE(unnamed->Start());
    ASSERT_TRUE(Pump([&] { return unnamed->IsDone(); }));
    EXPECT_EQ(unnamed->GetTaskState(), Failed);
    EXPECT_EQ(unnamed->GetErrorCode(), kErrorLocal);

    // A refused add hands its code over.
    ASSERT_TRUE(m_script->injectCode("/v1/account/material/add", 40123));
    auto refused = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    refused->SetMaterialFile(MakeFile("b.pdf", 100).c_str(), 0);
    ASSERT_TRUE(refused->Start());
    ASSERT_TRUE(Pump([&] { return refused->IsDone(); }));
    EXPECT_EQ(refused->GetErrorCode(), 40123);
    // The step still names the stage that failed, which tells a refused add from a failed upload.
    EXPECT_EQ(refused->GetTaskStep(), Registering);

    // A failed detail request is tried again at the next tick, also when
    // its answer comes late (a busy machine): the next tick counts from it.
    auto task = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    task->SetMaterialFile(MakeFile("c.pdf", 100).c_str(), 0);
    ASSERT_TRUE(task->Start());
    ASSERT_TRUE(Pump([&] { return task->GetTaskState() == ServerConverting; }));
    Json::Value fail;
    fail["path"] = "/v1/account/material/detail";
    fail["fail"] = true;
    // The late answer outlasts the short wait after the tick, so the next Tick may advance the
    // clock before a new poll is armed and then needs more than one step.
    fail["delayMs"] = 800;
    ASSERT_TRUE(m_script->inject(fail));
    // Four polls are enough: the failed one, then queued, converting and converted. The fifth
    // round is slack, and the exact count is checked after the loop.
    for (size_t i = 0; i < 5 && !task->IsDone(); ++i) {
        ASSERT_TRUE(Tick(m_script->requests("/v1/account/material/detail").size()));
        Pump([&] { return task->IsDone(); }, 300);
    }
    EXPECT_EQ(task->GetTaskState(), Succeeded);
    EXPECT_EQ(m_script->requests("/v1/account/material/detail").size(), 4u); // one failed, three answered
}

TEST_F(DocumentTaskTest, StartRulesFilesAndCancel)
{
    auto first = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    auto second = CreateDocumentUploadTask(L"doc-token", 0, nullptr);
    // Ids are given out at creation, before any Start.
    EXPECT_EQ(second->GetTaskId(), first->GetTaskId() + 1);
    EXPECT_FALSE(first->Start()); // no file
    // Index 1 is refused while there is no file at index 0.
    EXPECT_FALSE(first->SetMaterialFile(L"x.pdf", 1));
    const std::string cwd = m_dir.path();
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(cwd.c_str()), 0);
    MakeFile("rel.pdf", 10);
    const bool set = first->SetMaterialFile(L"./sub/../rel.pdf", 0);
    // The old directory is restored before the result is asserted, because a failed ASSERT returns
    // at once and would leave the process in the temporary directory.
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_TRUE(set);
    // The relative path has become absolute with "./" and "sub/.." folded away. It has to be
    // absolute for the size check below, which runs after the working directory has changed back.
    EXPECT_EQ(std::wstring(first->GetMaterialFile(0)), std::wstring(cwd.begin(), cwd.end()) + L"/rel.pdf");
    // A document holds one file, so adding a second is refused, while setting index 0 again, as
    // below, replaces the first.
    EXPECT_FALSE(first->AddMaterialFile(L"other.pdf"));
    EXPECT_EQ(first->GetMaterialFileSize(0), 10u);

    // The larger file gives the first task enough to upload that it still holds the current slot
    // when the second one tries to start.
    ASSERT_TRUE(first->SetMaterialFile(MakeFile("big.pdf", 4 * 1024 * 1024).c_str(), 0));
    ASSERT_TRUE(first->Start());
    second->SetMaterialFile(MakeFile("d.pdf", 10).c_str(), 0);
    EXPECT_FALSE(second->Start()); // another task is uploading
    // Being refused for a busy slot is no failure: the task stays Idle, which lets the same object
    // start later on.
    EXPECT_EQ(second->GetTaskState(), Idle);

    ASSERT_TRUE(Pump([&] { return first->GetTaskState() == ServerConverting; }));
    const uint64_t material = first->GetMaterialId();
    EXPECT_TRUE(second->Start()); // the first left the current slot
    EXPECT_TRUE(first->Cancel());
    EXPECT_EQ(first->GetTaskState(), Cancelled);
    EXPECT_EQ(GetMaterialUploadTaskByMaterialId(material), nullptr);
    // The material already exists on the server when the task is cancelled, so cancelling also
    // sends a delete request for it.
    ASSERT_TRUE(Pump([&] { return !m_script->requests("/v1/account/material/del").empty(); }));
    // A cancelled task is done, and cancelling it again reports false.
    EXPECT_FALSE(first->Cancel());
    // A tick that was due does nothing now.
    const size_t details = m_script->requests("/v1/account/material/detail").size();
    servicetest::Clock().advance(5000);
    EXPECT_FALSE(Pump([&] { return m_script->requests("/v1/account/material/detail").size() > details; }, 100));
}

} // namespace
