// The material upload registry, callbacks, file-type table and
// classification, with a small task that reports what a test sets.

#include "upload/materialregistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace MaterialUploadApi;

// A task whose getters answer what the test set.
class FakeTask final : public IMaterialUploadTask {
public:
    // The id, title and extension are fixed here, while state and materialId stay public so that a
    // test can move the task along by hand. Changing them notifies nobody; the test calls the
    // registry itself.
    FakeTask(uint64_t id, std::wstring title, std::wstring ext) : m_id(id), m_title(std::move(title)), m_ext(std::move(ext)) {}
    int state = Idle;
    uint64_t materialId = 0;
    bool Start() override { return false; }
    bool Cancel() override { return false; }
    uint64_t GetTaskId() override { return m_id; }
    int GetMaterialType() override { return 1; }
    int GetTaskStep() override { return 0; }
    int GetTaskState() const override { return state; }
    int GetProgress() override { return 0; }
    int GetErrorCode() override { return 0; }
    const wchar_t* GetToken() override { return L""; }
    const wchar_t* GetRoomCode() override { return L""; }
    bool HasRoomCode() override { return false; }
    uint32_t GetMaterialCategory() override { return 1; }
    const wchar_t* GetMaterialTitle() const override { return m_title.c_str(); }
    // An empty extension is answered with null, so the "none" case below also checks that the
    // classification copes with a null extension.
    const wchar_t* GetMaterialExtension() const override { return m_ext.empty() ? nullptr : m_ext.c_str(); }
    uint64_t GetMaterialId() override { return materialId; }
    uint64_t GetMaterialAddTime() override { return 0; }
    const wchar_t* GetMaterialFileUrl() override { return L""; }
    // The base class answers GetMaterialDuration from this value, which is why the classification
    // test expects 3 there.
    uint32_t GetMaterialPageCount() const override { return 3; }
    bool SetMaterialFile(const wchar_t*, int) override { return false; }
    bool AddMaterialFile(const wchar_t*) override { return false; }
    const wchar_t* GetMaterialFile(int) override { return nullptr; }
    int GetMaterialFileCount() override { return 0; }
    uint64_t GetMaterialFileSize(int) override { return 0; }
    uint64_t GetMaterialTotalSize() override { return 0; }

private:
    uint64_t m_id;
    std::wstring m_title;
    std::wstring m_ext;
};

// The lookup takes the whole text after the last dot and returns the row in lower case, so
// "Clip.MP4" finds "mp4". In "/folder.v2/README" the last dot belongs to the folder, and no row
// may match. Empty and null paths give null as well.
TEST(MaterialFileTypes, ExtensionAfterTheLastDotIgnoringCase)
{
    const struct {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* mime;
    } cases[] = {
        {L"/home/u/Clip.MP4", L"mp4", L"video/mp4"},
        {L"talk.DOC", L"doc", L"application/msword"},
        {L"x.ts", L"ts", L"video/MP2T"},
        {L"list.m3u8", L"m3u8", L"application/x-mpegURL"},
        {L"a.eps", L"eps", L"application/postscript"},
        {L"last.zip", L"zip", L"application/zip"},
        {L"report.docx", nullptr, nullptr},
        {L"deck.pptx", nullptr, nullptr},
        {L"/folder.v2/README", nullptr, nullptr},
        {L"noext", nullptr, nullptr},
        {L"", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const file_type_t* row = GetFileType(c.path);
        if (!c.ext) {
            // The last path is null, so its length is printed only when there is a path.
            EXPECT_EQ(row, nullptr) << (c.path ? std::wstring(c.path).size() : 0);
            continue;
        }
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(std::wstring(row->ext), c.ext);
        EXPECT_EQ(std::wstring(row->mime), c.mime);
    }
}

// Each title belongs to at most one kind, and the last one to none. "DOCX" and "pptx" are
// recognised here although GetFileType has no row for them, so the two lookups must not be taken
// for one another.
TEST(MaterialClassification, ExtensionsAndTitlesDecideTheKind)
{
    const struct {
        const wchar_t* title;
        const wchar_t* ext;
        bool image, doc, ppt, pdf, audio, video;
    } cases[] = {
        {L"Report.DOCX", L"DOCX", false, true, false, false, false, false},
        {L"deck.pptx", L"pptx", false, false, true, false, false, false},
        {L"a.pdf", L"pdf", false, false, false, true, false, false},
        {L"20240101.images", L"images", true, false, false, false, false, false},
        {L"song.mp3", L"mp3", false, false, false, false, true, false},
        {L"clip.webm", L"webm", false, false, false, false, false, true},
        {L"none", L"", false, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        FakeTask t(1, c.title, c.ext);
        EXPECT_EQ(t.IsImageMaterial(), c.image) << c.title;
        EXPECT_EQ(t.IsDocMaterial(), c.doc) << c.title;
        EXPECT_EQ(t.IsPptMaterial(), c.ppt) << c.title;
        EXPECT_EQ(t.IsPdfMaterial(), c.pdf) << c.title;
        EXPECT_EQ(t.IsAudioMaterial(), c.audio) << c.title;
        EXPECT_EQ(t.IsVideoMaterial(), c.video) << c.title;
    }
    FakeTask t(1, L"x", L"pdf");
    EXPECT_EQ(t.GetMaterialDuration(), 3u);
    const int done[] = {Idle, Succeeded, Failed, Cancelled};
    // Walks the states as numbers from Idle to Cancelled, so a state added outside that range
    // would go untested. Idle counts as done too: a task that has not started is not busy.
    for (int s = Idle; s <= Cancelled; ++s) {
        t.state = s;
        EXPECT_EQ(t.IsDone(), std::find(std::begin(done), std::end(done), s) != std::end(done)) << s;
    }
}

// Writes into a log shared by several recorders, so one vector shows who was called and in which
// order. With removeInCall set, it also changes the registration from inside a callback, while the
// registry is still going through its list.
struct Recorder : IMaterialUploadCallback {
    std::vector<std::string>* log;
    std::string name;
    IMaterialUploadCallback* removeInCall = nullptr;
    Recorder(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void OnMaterialUploadTaskStateChanged(std::shared_ptr<IMaterialUploadTask> t) override
    {
        // Logged before the removal, so a recorder that removes itself still leaves its entry.
        log->push_back(name + ":state:" + std::to_string(t->GetTaskState()));
        if (removeInCall)
            RemoveMaterialUploadCallback(removeInCall);
    }
    void OnMaterialUploadProgressChanged(std::shared_ptr<IMaterialUploadTask>) override
    {
        log->push_back(name + ":progress");
    }
};

class MaterialRegistryTest : public ::testing::Test {
protected:
    // The registry is shared by the whole process, so it is dropped after each test. The
    // HasRegistry check below depends on starting without one.
    void TearDown() override { DoExit(); }
};

TEST_F(MaterialRegistryTest, TaskIdsCountUpAcrossKinds)
{
    // The counter belongs to the process and other tests may have moved it, so only the distances
    // from the first id are checked.
    const uint64_t first = NextTaskId();
    EXPECT_EQ(NextTaskId(), first + 1);
    EXPECT_EQ(NextTaskId(), first + 2);
}

TEST_F(MaterialRegistryTest, CurrentAndActiveTasksFollowTheirStates)
{
    EXPECT_EQ(GetCurrentMaterialUploadTask(), nullptr);
    EXPECT_FALSE(HasRegistry()); // a lookup creates nothing
    auto doc = std::make_shared<FakeTask>(11, L"a.pdf", L"pdf");
    auto gallery = std::make_shared<FakeTask>(12, L"x.images", L"images");
    doc->state = Uploading;
    // A task in the current slot can be found by its id without being added to the active tasks.
    SetCurrentTask(doc);
    EXPECT_EQ(GetCurrentMaterialUploadTask(), doc);
    EXPECT_EQ(GetMaterialUploadTaskByTaskId(11), doc);
    // Waiting for the server: active, no longer current.
    doc->state = ServerConverting;
    doc->materialId = 9001;
    AddActiveTask(doc);
    EXPECT_EQ(GetCurrentMaterialUploadTask(), nullptr);
    EXPECT_EQ(GetMaterialUploadTaskByMaterialId(9001), doc);
    // A gallery stays current while the server converts.
    gallery->state = ServerConverting;
    SetCurrentTask(gallery);
    EXPECT_EQ(GetMaterialUploadTaskByTaskId(12), gallery);
    // Done tasks leave both places.
    doc->state = Succeeded;
    // The notification is the moment at which the registry reads the state and drops a finished
    // task. That has to work for a task in the active list (doc) and for one in the current slot
    // (gallery).
    NotifyTaskStateChanged(doc);
    gallery->state = Failed;
    NotifyTaskStateChanged(gallery);
    EXPECT_EQ(GetMaterialUploadTaskByMaterialId(9001), nullptr);
    EXPECT_EQ(GetMaterialUploadTaskByTaskId(12), nullptr);
    EXPECT_EQ(GetCurrentMaterialUploadTask(), nullptr);

    // Put back on purpose, so that DoExit has a reference to release. A count of 1 then means that
    // only the local pointer is left, and that the earlier removals kept nothing either.
    SetCurrentTask(doc);
    DoExit();
    EXPECT_EQ(GetCurrentMaterialUploadTask(), nullptr);
    EXPECT_EQ(doc.use_count(), 1); // the registry let go
}

TEST_F(MaterialRegistryTest, CallbacksAreCalledOncePerPassAndMayRemoveThemselvesOrOthers)
{
    std::vector<std::string> log;
    Recorder a(&log, "a"), b(&log, "b");
    AddMaterialUploadCallback(&a);
    // Adding the same callback again has no effect: one notification logs one entry, and one
    // removal is enough to end the calls.
    AddMaterialUploadCallback(&a);
    EXPECT_TRUE(HasRegistry());
    auto task = std::make_shared<FakeTask>(1, L"a.pdf", L"pdf");
    task->state = Uploading;
    NotifyTaskProgressChanged(task);
    EXPECT_EQ(log, std::vector<std::string>{"a:progress"});
    RemoveMaterialUploadCallback(&a);
    log.clear();
    NotifyTaskProgressChanged(task);
    EXPECT_TRUE(log.empty());

    // Each removes the other: whichever runs first is the only one called.
    AddMaterialUploadCallback(&a);
    AddMaterialUploadCallback(&b);
    a.removeInCall = &b;
    b.removeInCall = &a;
    // Say a runs first: it logs "a:state:2" and removes b, so b must be skipped although it was
    // registered when the pass began. The 2 is the value of Uploading. Either order is accepted,
    // as the test does not rely on which one comes first.
    NotifyTaskStateChanged(task);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0] == "a:state:2" || log[0] == "b:state:2") << log[0];
    // One of them stays registered; a self-removal ends it too.
    log.clear();
    // It is not known which recorder survived, so both are set to remove themselves. The survivor
    // logs during the first notification and is gone for the second, which leaves one entry.
    a.removeInCall = &a;
    b.removeInCall = &b;
    NotifyTaskStateChanged(task);
    NotifyTaskStateChanged(task);
    EXPECT_EQ(log.size(), 1u);
    RemoveMaterialUploadCallback(&a); // not registered: ignored
}

} // namespace
