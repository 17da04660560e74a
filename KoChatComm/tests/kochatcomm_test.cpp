// The bridge through its exports, with the real listener thread and, where a
// test says so, the MeetingManager stand-in as a real process.
#include "KoChatComm/ikochatcomm.h"

#include "meetingmanagerfixture.h"
#include "meetingprogram.h"

#include "platform/process.h"
#include "platform/qt/textsegment.h"
#include "platform/sync.h"

#include "testsupport/childprocess.h"
#include "testsupport/fakeclock.h"
#include "testsupport/temphome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

using kochat::test::MeetingManagerSession;
using kochat::test::waitForLog;

namespace {

// One message as received, with the thread it came on.
struct Call {
    std::string first, second, third;
    std::thread::id thread;
    // Leaves the thread out, so that expected calls can be written without one; the thread is
    // checked separately.
    bool operator==(const Call& o) const
    {
        return std::tie(first, second, third) == std::tie(o.first, o.second, o.third);
    }
};

// Filled on the bridge's listener thread and read on the test's thread, hence the lock. The bridge
// keeps a bare pointer to it and outlives each test, so it has to be unregistered before it goes
// out of scope.
class RecordingCallback final : public IKoMeetingCallback {
public:
    void OnMeetingMessage(std::string strFirst, std::string strSecond, std::string strThird) override
    {
        std::lock_guard<std::mutex> lk(m_lock);
        m_calls.push_back({strFirst, strSecond, strThird, std::this_thread::get_id()});
    }
    // Returns a copy, so the caller can go through it while further messages arrive.
    std::vector<Call> calls() const
    {
        std::lock_guard<std::mutex> lk(m_lock);
        return m_calls;
    }
    // Satisfied by n or more calls; a test that needs an exact number compares calls() afterwards.
    bool waitForCount(size_t n) const
    {
        return km::test::waitUntil([&] { return calls().size() >= n; });
    }

private:
    mutable std::mutex m_lock;
    std::vector<Call> m_calls;
};

// Given to the test's own sender to keep its lines out of the log that the tests search.
void ignoreLog(const QString&) {}

// A second copy of the stand-in (named in other letter case unless told), in
// a folder of its own; optionally in another runtime folder, with its own
// transcript.
class LowerCaseCopy final {
public:
    // Lookup goes by the file name of the executable, so the copy is given its name on disk. It is
    // started through env, which sets the variables for this child alone and then replaces itself
    // with the program, so pid() is the program's own id.
    LowerCaseCopy(const std::string& runtimeFolder, const QStringList& script, const char* name = "meetingmanager")
    {
        const std::string program = m_dir.file(name);
        std::filesystem::copy_file(kochat::test::meetingManagerPath(), program);
        km::test::writeFile(m_dir.file("script.txt"), (script.join(QLatin1Char('\n')) + QLatin1Char('\n')).toStdString());
        m_child = std::make_unique<km::test::ChildProcess>(
            "/usr/bin/env", std::vector<std::string>{"XDG_RUNTIME_DIR=" + runtimeFolder,
                                                     "MEETINGMANAGER_TRANSCRIPT=" + m_dir.file("transcript.txt"),
                                                     "MEETINGMANAGER_SCRIPT=" + m_dir.file("script.txt"), program});
    }
    pid_t pid() const { return m_child->pid(); }
    QString transcript() const { return QString::fromStdString(km::test::readFile(m_dir.file("transcript.txt"))); }
    bool waitReady() const
    {
        // Looks for a whole line with another line before it, so "ready" inside a longer text does
        // not count.
        return km::test::waitUntil([&] { return transcript().contains(QStringLiteral("\nready\n")); });
    }

private:
    // Declared before m_child and therefore destroyed after it: the folder holds the child's
    // program, script and transcript.
    km::test::TempDir m_dir;
    std::unique_ptr<km::test::ChildProcess> m_child;
};

// The last part of the start parameter is the file name of the running executable, so this has to
// equal the name of the test program.
const char kHost[] = "KoChatComm_tests";

// The bridge keeps the last start parameter for the life of the process;
// when all tests run in one process an earlier test may have set it.
bool g_initCalled = false;

// Ends the use as the chat application does; true once "quit" has arrived.
bool destroyAndSeeQuit(IKoChatComm* chat, const MeetingManagerSession& session)
{
    // A copy is passed so that the result can show that the export leaves the caller's pointer
    // unchanged.
    IKoChatComm* held = chat;
    DestroyIKoChatCommInstance(&held);
    return held == chat && session.waitForLine(QStringLiteral("text:quit"));
}

// Tests start the shared bridge through this function and not through Init directly, or
// g_initCalled would no longer tell whether a parameter is stored.
int init(IKoChatComm* chat, const std::string& first, const std::string& second, const std::string& third)
{
    g_initCalled = true;
    return chat->Init(first, second, third);
}

} // namespace

// The bridge sends nothing here, so no meeting program is started; the texts come from the test's
// own sender through the real segment and event.
TEST(KoChatCommDispatch, ThreeFieldTextsReachTheCallbackOnTheListenerThread)
{
    // Creates the bridge first: its constructor makes the incoming event, without which the sends
    // below could not report Signalled.
    IKoChatComm* chat = GetIKoChatCommInstance();
    RecordingCallback callback;
    chat->SetMessageCallback(&callback);
    // The test plays the meeting program's sending side.
    platform::TextSegmentSender meeting(QStringLiteral("share_memory_meeting2chat"), QStringLiteral("event_meeting2chat"),
                                        ignoreLog);
    struct Case {
        QString text;
        QString logged; // the list as the bridge logs it
        bool delivered;
        // Compared only when delivered is true.
        Call call;
    };
    // Exactly two semicolons make a text deliverable, whatever stands between them: ";;" is passed
    // on as three empty strings, while the empty text is a single empty field and is dropped.
    const Case cases[] = {
        {QStringLiteral("1;2;3"), QStringLiteral(R"(("1", "2", "3"))"), true, {"1", "2", "3", {}}},
        {QStringLiteral(";;"), QStringLiteral(R"(("", "", ""))"), true, {"", "", "", {}}},
        {QStringLiteral("会议;a b;"), QStringLiteral(R"(("会议", "a b", ""))"), true, {"会议", "a b", "", {}}},
        {QStringLiteral("1;2"), QStringLiteral(R"(("1", "2"))"), false, {}},
        {QStringLiteral("1;2;3;4"), QStringLiteral(R"(("1", "2", "3", "4"))"), false, {}},
        {QStringLiteral(""), QStringLiteral(R"((""))"), false, {}},
    };
    // Grows over the whole table and is compared once at the end, so a text that was wrongly
    // delivered shows up as an extra call.
    std::vector<Call> expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_EQ(meeting.send(c.text), platform::TextSegmentSender::Result::Signalled);
        // Read before the next text replaces it: the link keeps one text.
        ASSERT_TRUE(waitForLog(QStringLiteral("lsStrArgs:") + c.logged));
        if (c.delivered) {
            expected.push_back(c.call);
            ASSERT_TRUE(callback.waitForCount(expected.size()));
        }
    }
    // Without a callback a valid text is logged and dropped.
    chat->SetMessageCallback(nullptr);
    ASSERT_EQ(meeting.send(QStringLiteral("x;y;z")), platform::TextSegmentSender::Result::Signalled);
    // The 0x0 shows that the listener handled this text while no callback was set. Without this
    // wait the callback set next could still receive it.
    ASSERT_TRUE(waitForLog(QStringLiteral(R"(lsStrArgs:("x", "y", "z"),m_pCallback:0x0)")));
    // A last text marks the end: every call before it has happened.
    chat->SetMessageCallback(&callback);
    ASSERT_EQ(meeting.send(QStringLiteral("end;of;table")), platform::TextSegmentSender::Result::Signalled);
    expected.push_back({"end", "of", "table", {}});
    ASSERT_TRUE(callback.waitForCount(expected.size()));
    const std::vector<Call> calls = callback.calls();
    EXPECT_EQ(calls, expected);
    // Equality ignores the thread, so this is what shows that the calls came from another thread
    // than the test's.
    for (const Call& call : calls)
        EXPECT_NE(call.thread, std::this_thread::get_id());
    chat->SetMessageCallback(nullptr);
}

TEST(KoChatCommInstance, OnePointerAlsoAfterDestroyAndTheObjectStillWorks)
{
    MeetingManagerSession session({QStringLiteral("ping\t1;2;3")});
    IKoChatComm* chat = GetIKoChatCommInstance();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(GetIKoChatCommInstance(), chat);
    RecordingCallback callback;
    chat->SetMessageCallback(&callback);
    EXPECT_EQ(init(chat, "", "", "user-1"), 0);
    chat->SetMessageFromKoChat("ping");
    ASSERT_TRUE(callback.waitForCount(1));
    EXPECT_EQ(callback.calls()[0], (Call{"1", "2", "3", {}}));

    IKoChatComm* held = chat;
    DestroyIKoChatCommInstance(&held);
    EXPECT_EQ(held, chat);
    // Init ends running copies at once, so the quit has to be read before the next Init; otherwise
    // it could be missing from the list of texts below.
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:quit")));
    EXPECT_EQ(GetIKoChatCommInstance(), chat);

    // Begun again on the same object; the destroy cleared the callback.
    EXPECT_EQ(init(chat, "", "", "user-2"), 0);
    chat->SetMessageFromKoChat("hello again");
    // Arrives although no callback is set: sending does not depend on one.
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:hello again")));
    chat->SetMessageCallback(&callback);
    chat->SetMessageFromKoChat("ping again");
    ASSERT_TRUE(callback.waitForCount(2));
    // Each text is read before the next replaces it.
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:ping again")));
    DestroyIKoChatCommInstance(&held);
    // Counts instead of waiting for the line, because the quit of the first round is already in
    // the transcript.
    ASSERT_TRUE(km::test::waitUntil([&] { return session.texts().count(QStringLiteral("quit")) == 2; }));
    // The full list in order shows that no text was lost, repeated or overtaken across the two
    // programs.
    EXPECT_EQ(session.texts(), (QStringList{"ping", "quit", "hello again", "ping again", "quit"}));
    EXPECT_EQ(callback.calls().size(), 2u);
    // One argument line for each Init shows that no send started a further program. With two empty
    // fields the parameter reads "CKoChatComm::Init", "@", nothing, "@", nothing, "@user-1" and
    // then "@" with the host name.
    const QStringList args = session.transcript().filter(QRegularExpression(QStringLiteral("^arg:")));
    EXPECT_EQ(args, (QStringList{QStringLiteral("arg:CKoChatComm::Init@@@user-1@") + kHost,
                                 QStringLiteral("arg:CKoChatComm::Init@@@user-2@") + kHost}));
}

TEST(KoChatCommProcesses, ASendStartsTheProgramWhenNoneRuns)
{
    MeetingManagerSession session;
    // A copy left running would count as running for the send, and nothing would be started.
    ASSERT_TRUE(kochat::ExactMeetingProgramIds().empty());
    IKoChatComm* chat = GetIKoChatCommInstance();
    chat->SetMessageFromKoChat(R"({"type":"11000"})");
    // Needs no wait: the line is written on the calling thread before SetMessageFromKoChat
    // returns.
    EXPECT_TRUE(session.logSince().contains(QStringLiteral("MeetingManager not running, starting it")));
    // Sent before the program made its event: signalled once the event exists.
    ASSERT_TRUE(session.waitForLine(QStringLiteral(R"(text:{"type":"11000"})")));
    const QStringList args = session.transcript().filter(QRegularExpression(QStringLiteral("^arg:")));
    ASSERT_EQ(args.size(), 1);
    // Started before any Init: the parameter is still empty.
    if (!g_initCalled) {
        // An empty parameter is still passed, as one empty argument.
        EXPECT_EQ(args[0], QStringLiteral("arg:"));
    }
    // The send and the start it caused leave a single copy.
    EXPECT_EQ(kochat::ExactMeetingProgramIds().size(), 1u);
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
}

TEST(KoChatCommProcesses, TextsSentBeforeTheEventExistsAndAfterArriveInOrder)
{
    km::test::TempDir gate;
    const std::string hold = gate.file("go");
    MeetingManagerSession session({QStringLiteral("@hold\t") + QString::fromStdString(hold)});
    IKoChatComm* chat = GetIKoChatCommInstance();
    init(chat, "", "", "user-3");
    // Follows Init directly, so the new process may not be listed yet; the pending start keeps
    // this send from starting a second one.
    chat->SetMessageFromKoChat("first");
    ASSERT_TRUE(km::test::waitUntil([&] { return !session.pids().empty(); }));
    // The program is held before making its event: nothing could be signalled yet.
    EXPECT_FALSE(session.transcript().contains(QStringLiteral("ready")));
    // The file's existence is the signal; its content does not matter.
    km::test::writeFile(hold, "");
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:first")));
    // Sent only after "first" has been read, since the segment holds one text and a new one
    // replaces it.
    chat->SetMessageFromKoChat("second");
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:second")));
    chat->SetMessageFromKoChat("第三");
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:第三")));
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
    EXPECT_EQ(session.texts(), (QStringList{"first", "second", "第三", "quit"}));
    // The program ends on "quit".
    ASSERT_EQ(session.pids().size(), 1u);
    const pid_t pid = session.pids()[0];
    EXPECT_TRUE(km::test::waitUntil([&] { return !kochat::test::processAlive(pid); }));
}

TEST(KoChatCommProcesses, AStartParameterWithBlanksAndQuotesIsOneArgument)
{
    MeetingManagerSession session;
    IKoChatComm* chat = GetIKoChatCommInstance();
    // Blanks, quotes, semicolons, "&", "|" and "$(x)" would be split or interpreted if a shell
    // stood between the bridge and the program.
    init(chat, "two words", "say \"hi\" 'there'", "a;b&c|d $(x)");
    ASSERT_TRUE(session.waitForLine(QStringLiteral("ready")));
    // Comparing with a list of one element checks the text and also that it was not split into
    // several arguments.
    EXPECT_EQ(session.transcript().filter(QRegularExpression(QStringLiteral("^arg:"))),
              QStringList{QStringLiteral("arg:CKoChatComm::Init@two words@say \"hi\" 'there'@a;b&c|d $(x)@") + kHost});
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
}

TEST(KoChatCommProcesses, InitEndsExactNameCopiesOnly)
{
    MeetingManagerSession session;
    km::test::TempDir otherRuntime;
    // Its own runtime folder keeps this copy away from the session's segments and events, so it
    // cannot take texts meant for the new program.
    LowerCaseCopy lower(otherRuntime.path(), {});
    ASSERT_TRUE(lower.waitReady());
    std::vector<platform::Process> exact;
    // Two copies, so that Init has to end every match and not just the first one found.
    for (int i = 1; i <= 2; ++i) {
        // One after the other: each has made its event before the next starts.
        exact.push_back(platform::StartProcess(QString::fromStdString(kochat::test::meetingManagerPath()).toStdWString(), {}));
        ASSERT_TRUE(exact.back().valid());
        ASSERT_TRUE(km::test::waitUntil([&] { return session.transcript().count(QStringLiteral("ready")) == i; }));
    }

    IKoChatComm* chat = GetIKoChatCommInstance();
    init(chat, "", "", "user-4");
    for (const platform::Process& p : exact)
        EXPECT_EQ(WaitForSingleObject(p.handle(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(kochat::test::processAlive(lower.pid()));

    // The new copy ends on "quit"; the other-case copy remains.
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
    // The next send decides by the list of processes, so the program that was told to quit has to
    // be gone from it first.
    ASSERT_TRUE(km::test::waitUntil([] { return kochat::ExactMeetingProgramIds().empty(); }));
    ASSERT_TRUE(kochat::test::processAlive(lower.pid()));

    // It counts as running for a send: nothing is started.
    chat->SetMessageFromKoChat("to whom");
    // The send accepts the name in any letter case, while Init ends only exact matches. The log is
    // read from the start of the session, so this also shows that the quit found the new copy
    // running or its start pending.
    EXPECT_FALSE(session.logSince().contains(QStringLiteral("MeetingManager not running")));
    EXPECT_TRUE(kochat::ExactMeetingProgramIds().empty());
}

// The name matches exactly here, so only the comparison of runtime folders, read from the other
// process's environment, can spare the copy.
TEST(KoChatCommProcesses, InitLeavesTheExactNameCopiesOfOtherRuntimeFolders)
{
    MeetingManagerSession session;
    km::test::TempDir otherRuntime;
    // Another use of this user (another session, another test) with its own objects.
    LowerCaseCopy other(otherRuntime.path(), {}, "MeetingManager");
    ASSERT_TRUE(other.waitReady());
    platform::Process own =
        platform::StartProcess(QString::fromStdString(kochat::test::meetingManagerPath()).toStdWString(), {});
    ASSERT_TRUE(own.valid());
    // The other copy writes to a transcript of its own, so the one "ready" counted here belongs to
    // this session's program.
    ASSERT_TRUE(km::test::waitUntil([&] { return session.transcript().count(QStringLiteral("ready")) == 1; }));

    IKoChatComm* chat = GetIKoChatCommInstance();
    init(chat, "", "", "user-8");
    EXPECT_EQ(WaitForSingleObject(own.handle(), 5000), WAIT_OBJECT_0) << "this folder's copy is ended";
    EXPECT_TRUE(kochat::test::processAlive(other.pid()));
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
    // Checked again after the quit, which travels through objects in this session's runtime folder
    // and so does not reach the other copy.
    EXPECT_TRUE(kochat::test::processAlive(other.pid()));
}

TEST(KoChatCommProcesses, AProgramOfAnotherRuntimeFolderNeitherReadsNorInjects)
{
    MeetingManagerSession session({QStringLiteral("hello\t1;2;3")});
    km::test::TempDir otherRuntime;
    // Its script carries 9;9;9 and 8;8;8, unlike this session's 1;2;3, so a message from it would
    // stand out among the recorded calls.
    LowerCaseCopy foreign(otherRuntime.path(), {QStringLiteral("@start\t9;9;9"), QStringLiteral("\t8;8;8")});
    ASSERT_TRUE(foreign.waitReady());

    IKoChatComm* chat = GetIKoChatCommInstance();
    RecordingCallback callback;
    chat->SetMessageCallback(&callback);
    init(chat, "", "", "user-5");
    chat->SetMessageFromKoChat("hello");
    ASSERT_TRUE(callback.waitForCount(1));
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:hello")));
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));

    // Compared after the quit has been read, so the whole exchange with this session's program
    // lies before it; a single call means nothing came from the other one.
    EXPECT_EQ(callback.calls(), (std::vector<Call>{{"1", "2", "3", {}}}));
    // No text line at all: neither "hello" nor "quit" was read by the other program.
    EXPECT_FALSE(foreign.transcript().contains(QStringLiteral("text:")));
    EXPECT_TRUE(kochat::test::processAlive(foreign.pid()));
}

TEST(KoChatCommLog, JsonTextsAreLoggedWithSecretsMasked)
{
    MeetingManagerSession session;
    IKoChatComm* chat = GetIKoChatCommInstance();
    init(chat, "", "", "user-6");
    // The pwd member lies two objects deep; the masking goes by the member's name and not by its
    // place in the JSON.
    const std::string json = R"({"appId":"100235","msg":{"type":"11002","value":{"meetingId":"8826","pwd":"5937"}}})";
    chat->SetMessageFromKoChat(json);
    // Also serves as a marker: it is written after the send, so once it is in the log the lines of
    // the send are there too.
    chat->WriteLog("written by the chat application: 会议");
    // The program gets the text unchanged.
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:") + QString::fromStdString(json)));
    ASSERT_TRUE(waitForLog(QStringLiteral("written by the chat application: 会议")));
    const QString log = kochat::test::todaysLog();
    EXPECT_TRUE(log.contains(QStringLiteral(
        R"(SetMessageFromKoChat, strAJsonMsg:{"appId":"100235","msg":{"type":"11002","value":{"meetingId":"8826","pwd":"***"}}})")));
    EXPECT_TRUE(log.contains(QStringLiteral("; sharing memory string:{\"appId\"")));
    // Searches the whole log text read above, so the value may not appear in any of the lines that
    // repeat the message.
    EXPECT_FALSE(log.contains(QStringLiteral("5937")));
    EXPECT_TRUE(log.contains(QStringLiteral("[KoChat]startProcess:")));
    ASSERT_TRUE(destroyAndSeeQuit(chat, session));
}

TEST(KoChatCommProcesses, TheProgramStartsFromTheLibrarysOwnFolder)
{
    MeetingManagerSession session;
    // A copy of the library and the program in a folder of their own; this
    // test program lies elsewhere.
    km::test::TempDir folder;
    std::filesystem::copy_file(km::test::binDir() + "/libKoChatComm.so", folder.file("libKoChatComm.so"));
    std::filesystem::copy_file(kochat::test::meetingManagerPath(), folder.file("MeetingManager"));
    // RTLD_LOCAL keeps the copy's symbols out of the global lookup, so its exports have to be
    // fetched with dlsym and do not mix with those this test program uses.
    void* library = dlopen(folder.file("libKoChatComm.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto get = reinterpret_cast<IKoChatComm* (*)()>(dlsym(library, "GetIKoChatCommInstance"));
    auto destroy = reinterpret_cast<void (*)(IKoChatComm**)>(dlsym(library, "DestroyIKoChatCommInstance"));
    ASSERT_NE(get, nullptr);
    ASSERT_NE(destroy, nullptr);
    IKoChatComm* chat = get();
    // A different pointer shows that the loaded copy has its own state and is not the shared
    // bridge under another name.
    ASSERT_NE(chat, GetIKoChatCommInstance());
    // Called directly and not through init(): this bridge keeps its own start parameter, so
    // g_initCalled must stay as it is.
    chat->Init("", "", "user-7");
    ASSERT_TRUE(session.waitForLine(QStringLiteral("ready")));
    ASSERT_EQ(session.pids().size(), 1u);
    // The link in /proc names the file that is really being executed, which tells the copied
    // program from the one in the usual folder.
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(session.pids()[0]) + "/exe"),
              std::filesystem::path(folder.file("MeetingManager")));
    // The copy's own export has to be used, as it sends the quit through the copy's instance.
    destroy(&chat);
    ASSERT_TRUE(session.waitForLine(QStringLiteral("text:quit")));
    // The copy's listener thread runs for the life of the process: it stays loaded.
}
