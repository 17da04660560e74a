/*
 * Starts the local cloud and the participants as child processes and talks to them in lines of
 * text. Commands go to a participant's standard input; a reader thread collects its output in a
 * list guarded by a mutex, and waiting calls search that list from a given position. A caller
 * therefore takes a mark before it sends a command and waits from that mark, so a quick answer is
 * not missed. The cloud has to be up before any participant starts, and is ended after all of
 * them.
 */
#include "stack_fixture.h"

#include <chrono>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

using km::test::ChildProcess;

namespace {

std::string ParticipantPath()
{
    return km::test::binDir() + "/komeetingdll_stack_participant";
}

// A string shorter than the prefix compares as different, so no length check is needed. An empty
// prefix matches every line.
bool StartsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// ---- participant ---------------------------------------------------------------

StackParticipant::StackParticipant(const std::string& home, const std::string& cloudDir)
    : StackParticipant(home, cloudDir, StackLaunch())
{
}

StackParticipant::StackParticipant(const std::string& home, const std::string& cloudDir, const StackLaunch& launch)
{
    ::mkdir(home.c_str(), 0700);
    // The runtime folder and the home above it are open to their owner only, and each participant
    // has its own, so processes on one machine do not share files there.
    const std::string runtime = home + "/run";
    ::mkdir(runtime.c_str(), 0700);
    ChildProcess::Options options;
    options.pipeInput = true;
    options.environment = {
        {"HOME", home},
        {"XDG_CONFIG_HOME", home + "/.config"},
        {"XDG_DATA_HOME", home + "/.local/share"},
        {"XDG_CACHE_HOME", home + "/.cache"},
        {"XDG_RUNTIME_DIR", runtime},
        {"KM_LOCALCLOUD_DIR", cloudDir},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
    for (const auto& extra : launch.environment)
        options.environment.push_back(extra);
    if (!launch.settings.empty()) {
        const std::string folder = m_program.path() + "/user_data";
        ::mkdir(folder.c_str(), 0700);
        // The stream is a temporary that closes at the end of this statement, so the settings are
        // complete on disk before the child starts. KM_USER_DATA names the parent of "user_data",
        // not that folder itself.
        std::ofstream(folder + "/sys_cfg.ini") << launch.settings;
        options.environment.emplace_back("KM_USER_DATA", m_program.path());
    }
    if (launch.prefix.empty()) {
        m_child = std::make_unique<ChildProcess>(ParticipantPath(), std::vector<std::string>{m_program.path()}, options);
    } else {
        // The first word of the prefix becomes the program to run and the rest its first
        // arguments. With {"ip", "netns", "exec", "a"} this runs ip with netns, exec, a, then the
        // participant's path and its program folder.
        std::vector<std::string> args(launch.prefix.begin() + 1, launch.prefix.end());
        args.push_back(ParticipantPath());
        args.push_back(m_program.path());
        m_child = std::make_unique<ChildProcess>(launch.prefix.front(), args, options);
    }
    // Started last, because the loop uses m_child from its first step.
    m_reader = std::thread([this] { readLoop(); });
}

StackParticipant::~StackParticipant()
{
    if (m_child) {
        // Both the command and the end of input make the participant quit. One that does not go
        // within five seconds, for instance because it was stopped by a signal, is killed.
        m_child->writeLine("quit");
        m_child->closeInput();
        if (m_child->wait(5000) < 0)
            m_child->kill(SIGKILL);
        m_child->wait(5000);
    }
    // Joined after the child has ended, since that is what ends the read loop. The lines and the
    // mutex are members the thread uses, so it must be gone before they are destroyed.
    if (m_reader.joinable())
        m_reader.join();
}

void StackParticipant::readLoop()
{
    std::string line;
    for (;;) {
        if (!m_child->readLine(line, 1000)) {
            // Either a quiet second or the end of the output.
            if (m_child->wait(0) != -1 || !m_child->started())
                break;
            continue;
        }
        // The lock is taken after the line was read, so callers can search the list while this
        // thread waits for output.
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(line);
        m_cv.notify_all();
    }
    // Whatever the child wrote before it ended.
    while (m_child->readLine(line, 0)) {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines.push_back(line);
    }
    std::lock_guard<std::mutex> g(m_lock);
    // Set after the last lines were stored. A waiter woken by this searches them once more and
    // then gives up at once instead of sitting out its time limit.
    m_ended = true;
    m_cv.notify_all();
}

void StackParticipant::signal(int number)
{
    m_child->kill(number);
}

bool StackParticipant::send(const std::string& command)
{
    return m_child->writeLine(command);
}

size_t StackParticipant::mark()
{
    std::lock_guard<std::mutex> g(m_lock);
    return m_lines.size();
}

// On failure `line` is left as the caller passed it. Lines already in the list at `from` or later
// count, so the call can return without waiting.
bool StackParticipant::waitLine(const std::string& prefix, size_t from, std::string* line, int timeoutMs)
{
    std::unique_lock<std::mutex> g(m_lock);
    // Keeps its place between wake-ups, so lines already searched are not looked at again.
    size_t next = from;
    // A fixed end time on the steady clock: a stream of other lines wakes the loop but does not
    // extend the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        for (; next < m_lines.size(); ++next) {
            if (StartsWith(m_lines[next], prefix)) {
                if (line)
                    *line = m_lines[next];
                return true;
            }
        }
        // A time-out counts as failure when no line was added meanwhile; otherwise the loop goes
        // round again to search the new ones.
        if (m_ended || (m_cv.wait_until(g, end) == std::cv_status::timeout && next == m_lines.size()))
            return false;
    }
}

std::vector<std::string> StackParticipant::linesWith(const std::string& prefix, size_t from)
{
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (size_t i = from; i < m_lines.size(); ++i)
        if (StartsWith(m_lines[i], prefix))
            out.push_back(m_lines[i]);
    return out;
}

std::string StackParticipant::dump(size_t from)
{
    // KM_STACK_VERBOSE=1 keeps the log lines in failure reports.
    const char* verbose = std::getenv("KM_STACK_VERBOSE");
    // Looks at the first character of the variable only.
    const bool all = verbose && *verbose == '1';
    std::lock_guard<std::mutex> g(m_lock);
    std::string out;
    for (size_t i = from; i < m_lines.size(); ++i)
        if (all || !StartsWith(m_lines[i], "LOG "))
            out += m_lines[i] + "\n";
    return out;
}

int StackParticipant::run(const std::string& command, int timeoutMs)
{
    const size_t from = mark();
    if (!send(command))
        return INT_MIN;
    // The participant repeats the command's first word in its answer: "enter 123 pw" waits for
    // "RET enter ". The space after the word keeps "start" from matching the answer to
    // "startappoint".
    const std::string word = command.substr(0, command.find(' '));
    std::string line;
    if (!waitLine("RET " + word + " ", from, &line, timeoutMs))
        return INT_MIN;
    // The result is the last word, so "RET leave 0" gives 0. An unknown command comes back as
    // -1000, distinct from the INT_MIN used here for a failed write or a time-out.
    return std::stoi(line.substr(line.rfind(' ') + 1));
}

bool StackParticipant::signIn(const std::string& phone, const std::string& password)
{
    const size_t from = mark();
    // A result of 0 means the login was begun. Success shows later in the READY line, printed when
    // the login and both loads of user information are through.
    if (run("signin " + phone + " " + password) != 0)
        return false;
    std::string line;
    if (!waitLine("READY ", from, &line, 20000))
        return false;
    std::istringstream in(line.substr(6));
    in >> customerId >> deviceId >> deviceType >> roomId;
    // An empty room at the end of the line leaves roomId empty, which counts as a failed sign-in.
    return customerId != 0 && !roomId.empty();
}

// The participant prints STATE before RET, so the line is already stored when run() returns. The
// bracketed texts tell a missing answer from an empty value; an unknown key also gives an empty
// string. For "pwd", the word "pwd=abc" gives "abc".
std::string StackParticipant::state(const std::string& key)
{
    const size_t from = mark();
    if (run("state") != 0)
        return "<no answer>";
    std::string line;
    if (!waitLine("STATE ", from, &line))
        return "<no state>";
    std::istringstream in(line.substr(6));
    std::string word;
    while (in >> word)
        if (StartsWith(word, key + "="))
            return word.substr(key.size() + 1);
    return std::string();
}

// ---- fixture -------------------------------------------------------------------

void StackTest::SetUp()
{
    m_cloudDir = m_root.file("cloud");
    ::mkdir(m_cloudDir.c_str(), 0700);
    // The test's own script client finds the same cloud.
    ::setenv("KM_LOCALCLOUD_DIR", m_cloudDir.c_str(), 1);
    m_cloud = std::make_unique<ChildProcess>(km::test::binDir() + "/localcloud",
                                             std::vector<std::string>{"--data", m_cloudDir, "--idle-exit", "300"});
    std::string line;
    // The cloud's first line of output is the sign that it is up, so the script client is made
    // after it.
    ASSERT_TRUE(m_cloud->readLine(line, 15000)) << "the local cloud did not start";
    m_script = std::make_unique<localcloud::LocalCloudScript>();
    ASSERT_TRUE(m_script->ok());
}

void StackTest::TearDown()
{
    // Participants leave while the cloud can still answer them; the cloud goes last. This also
    // runs when SetUp failed half-way, hence the check of m_cloud.
    m_participants.clear();
    m_script.reset();
    if (m_cloud) {
        // A test may have stopped the cloud with SIGSTOP. SIGTERM would then stay pending, so the
        // process is continued first.
        m_cloud->kill(SIGCONT);
        m_cloud->kill(SIGTERM);
        if (m_cloud->wait(5000) < 0)
            m_cloud->kill(SIGKILL);
    }
    ::unsetenv("KM_LOCALCLOUD_DIR");
}

StackParticipant& StackTest::AddSignedIn(const std::string& nickname)
{
    // The count so far numbers the newcomer: the third one has n = 2, phone 13800000002 and home
    // folder "p2".
    const size_t n = m_participants.size();
    const std::string phone = "1380000000" + std::to_string(n);
    m_script->createAccount(phone, "secret1", nickname);
    m_participants.push_back(
        std::make_unique<StackParticipant>(m_root.file("p" + std::to_string(n)), m_cloudDir));
    // The vector holds pointers, so this reference stays valid when more participants are added,
    // until TearDown clears them.
    StackParticipant& p = *m_participants.back();
    EXPECT_TRUE(p.signIn(phone, "secret1")) << p.dump();
    return p;
}

// Gives an empty string when the cloud has no such meeting.
std::string StackTest::GlobalId(const std::string& meetingNumber)
{
    const auto doc = m_script->get("meeting", meetingNumber);
    return doc ? (*doc)["global_meeting_id"].asString() : std::string();
}
