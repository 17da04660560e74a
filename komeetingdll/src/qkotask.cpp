/*
 * Wraps a closure as a task and runs closures handed to a process-wide worker, whose constructor
 * registers StdClosure so that queued connections can carry it.
 */
#include "komeetingdll/qkotask.h"

QKoTask::QKoTask(std::function<void()> task)
    : m_task(std::move(task))
{
    m_posted.store(true, std::memory_order_release);
}

QKoTask::~QKoTask() = default;

void QKoTask::run()
{
    (void)m_posted.load(std::memory_order_acquire); // pairs with the constructor's store
    // An empty task is skipped, unlike in on_EnqueueTask.
    if (m_task)
        m_task();
}

QKoTaskWorker* QKoTaskWorker::GetInstance()
{
    static QKoTaskWorker worker;
    return &worker;
}

QKoTaskWorker::QKoTaskWorker()
{
    qRegisterMetaType<StdClosure>("StdClosure");
}

void QKoTaskWorker::on_EnqueueTask(StdClosure closure)
{
    closure(); // an empty closure throws std::bad_function_call
}
