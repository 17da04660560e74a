#include "streamworker.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kortc {

void SetWorkerThread(const std::string& name, int nice)
{
    if (!name.empty())
        pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    // A failure leaves the default share of the processor.
    if (nice != 0)
        setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), nice);
}

} // namespace kortc
