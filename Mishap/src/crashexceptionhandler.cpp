#include "crashexceptionhandler.h"

#include "crashsignals.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <unistd.h>

namespace km::crash {

namespace {

std::atomic<CrashExceptionHandler*> g_handler{nullptr};
// Thread id of the thread handling a crash; 0 when none. Concurrent crashes
// wait here and are handled one after another.
std::atomic<pid_t> g_lockOwner{0};

// The writer's working storage is large; it lives here rather than on the
// handler thread's 64 KB stack.
minidump::MinidumpWriter g_writer;

#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kHandlerStack = 0x40000; // instrumented frames need more room
#else
constexpr size_t kHandlerStack = 0x10000;
#endif

uint32_t randomWord()
{
    uint32_t value = 0;
    if (getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value))
        value = 0; // as with a missing id source: all zero
    return value;
}

bool isHandlerFunction(const struct sigaction& action)
{
    if (action.sa_flags & SA_SIGINFO)
        return action.sa_sigaction != nullptr;
    return action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN;
}

// Ends the process through the signal's default action (so the exit status
// and any core file say which signal): the raised copy waits while the
// handler runs and is delivered as it returns, before the faulting
// instruction could run again.
void endWithDefault(int signal)
{
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(signal, &dfl, nullptr);
    raise(signal);
}

} // namespace

CrashExceptionHandler::CrashExceptionHandler(std::string dumpFolder, uint32_t dumpKind,
                                             std::optional<std::string> socketPath)
    : m_dumpFolder(std::move(dumpFolder)), m_dumpKind(dumpKind), m_socketPath(std::move(socketPath))
{
}

void CrashExceptionHandler::setUp()
{
    if (m_socketPath) {
        auto client = std::make_unique<CrashServiceClient>(*m_socketPath, m_dumpKind);
        if (client->registerWithService())
            m_client = std::move(client);
    }
    if (!m_client)
        prepareInProcess();
    install();
}

bool CrashExceptionHandler::prepareInProcess()
{
    bool ready = pipe2(m_startPipe, O_CLOEXEC) == 0 && pipe2(m_finishPipe, O_CLOEXEC) == 0;
    if (ready) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kHandlerStack);
        pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
        // The handler thread takes no signals: they belong to the threads that crash.
        sigset_t all;
        sigset_t old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pthread_t thread;
        ready = pthread_create(&thread, &attr, &CrashExceptionHandler::handlerThreadMain, this) == 0;
        // The thread may not have run yet; a request waits in the pipe for it.
        m_handlerThreadStarted = ready;
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        pthread_attr_destroy(&attr);
    }

    // The name's time is the set-up time.
    const time_t now = time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    m_dumpPath.set(m_dumpFolder.c_str(), local);
    m_firstSuffix = randomWord();
    m_random = randomWord() | 1;
    return ready;
}

void* CrashExceptionHandler::handlerThreadMain(void* self)
{
    auto* handler = static_cast<CrashExceptionHandler*>(self);
    handler->m_handlerThreadId.store(gettid());
    for (;;) {
        char byte;
        const ssize_t n = read(handler->m_startPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return nullptr;
        handler->m_requestResult = handler->writeDumpInProcess();
        while (write(handler->m_finishPipe[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
}

void CrashExceptionHandler::install()
{
    g_handler.store(this);
    for (int signal : kCrashSignals) {
        struct sigaction action {};
        action.sa_sigaction = &CrashExceptionHandler::onSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, &m_previous[signal]);
    }
}

bool CrashExceptionHandler::writeDumpInProcess()
{
    char path[DumpPathBuilder::kMaxPath];
    // A taken name (an earlier dump of this process) gets a fresh suffix
    // rather than failing the dump.
    const int fd = m_dumpPath.createDumpFile(m_firstSuffix, m_random, path);
    if (fd < 0)
        return false;

    minidump::CrashDescription crash;
    crash.threadId = m_requestThreadId;
    crash.dumpKind = m_dumpKind;
    if (m_pointers.exceptionRecord) {
        crash.exception = reinterpret_cast<const minidump::ExceptionRecord*>(m_pointers.exceptionRecord);
        crash.context = reinterpret_cast<const uint8_t*>(m_pointers.contextRecord);
    }
    const bool ok = g_writer.write(fd, getpid(), crash, minidump::WriterKind::InProcess,
                                   static_cast<uint32_t>(time(nullptr)));
    close(fd);
    if (!ok)
        unlink(path); // a cut-off dump would only mislead the upload
    return ok;
}

bool CrashExceptionHandler::requestDump(uint32_t threadId)
{
    if (m_client)
        return m_client->requestDump(&m_pointers, threadId, nullptr);
    if (!m_handlerThreadStarted)
        return false;
    m_requestThreadId = threadId;
    m_requestResult = false;
    char byte = 1;
    if (write(m_startPipe[1], &byte, 1) != 1)
        return false;
    for (;;) {
        const ssize_t n = read(m_finishPipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            return false;
        break;
    }
    const bool result = m_requestResult;
    m_requestThreadId = 0;
    return result;
}

void CrashExceptionHandler::passToPrevious(int signal, siginfo_t* info, void* ucontext)
{
    const struct sigaction& previous = m_previous[signal];
    if (isHandlerFunction(previous)) {
        if (previous.sa_flags & SA_SIGINFO)
            previous.sa_sigaction(signal, info, ucontext);
        else
            previous.sa_handler(signal);
        return;
    }
    endWithDefault(signal);
}

void CrashExceptionHandler::onSignal(int signal, siginfo_t* info, void* ucontext)
{
    const int savedErrno = errno;
    CrashExceptionHandler* handler = g_handler.load();
    const pid_t self = gettid();
    if (!handler) {
        endWithDefault(signal);
        errno = savedErrno;
        return;
    }
    // A fault while a dump is being written goes where it would have gone
    // without us, rather than waiting on ourselves.
    if (self == handler->m_handlerThreadId.load() || self == g_lockOwner.load()) {
        handler->passToPrevious(signal, info, ucontext);
        errno = savedErrno;
        return;
    }
    pid_t expected = 0;
    while (!g_lockOwner.compare_exchange_weak(expected, self)) {
        expected = 0;
        const timespec pause{0, 1000000}; // 1 ms
        nanosleep(&pause, nullptr);
    }

    describeSignal(signal, info, ucontext, handler->m_record, kContextSupported ? handler->m_context : nullptr);
    handler->m_pointers.exceptionRecord = reinterpret_cast<uint64_t>(&handler->m_record);
    handler->m_pointers.contextRecord = kContextSupported ? reinterpret_cast<uint64_t>(handler->m_context) : 0;

    const bool written = handler->requestDump(static_cast<uint32_t>(self));
    handler->m_pointers = {};
    if (written) {
        // The dump is there: the process ends. The lock stays taken, so a
        // thread that crashed meanwhile does not start a second dump while
        // the process is on its way out.
        endWithDefault(signal);
    } else {
        // Released first: a previous handler may never come back here.
        g_lockOwner.store(0);
        handler->passToPrevious(signal, info, ucontext);
    }
    errno = savedErrno;
}

} // namespace km::crash
