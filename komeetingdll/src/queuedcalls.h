#pragma once

// Runs closures on the thread of this object, one per posted event, in
// posting order. The closures wait in a std::mutex-guarded queue and the
// event Qt carries holds no data: Qt's own queue orders the calls, and the
// mutex makes that order visible to thread checkers, which do not see Qt's
// locks. A functor handed to QMetaObject::invokeMethod would cross threads
// inside Qt's queue and look like a race to them.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <deque>
#include <functional>
#include <mutex>
#include <utility>

class QueuedCalls final : public QObject {
public:
    using QObject::QObject;

    // Any thread: on this object's thread the call runs at once.
    void runHere(std::function<void()> call)
    {
        if (QThread::currentThread() == thread())
            call();
        else
            post(std::move(call));
    }

    // Any thread.
    void post(std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_calls.push_back(std::move(call));
        }
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }

protected:
    // Only this object posts user events to itself. The event is not read:
    // the checker would see its allocation by the posting thread and nothing
    // ordering it.
    void customEvent(QEvent*) override
    {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_calls.empty())
                return;
            call = std::move(m_calls.front());
            m_calls.pop_front();
        }
        if (call)
            call();
    }

private:
    std::mutex m_lock;
    std::deque<std::function<void()>> m_calls;
};
