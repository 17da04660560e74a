#pragma once

// Service results arrive on the library threads that raise them; the work
// they start runs on the thread of its context object: at once when it is
// already there, else as a queued call, which Qt drops when the context is
// gone before the call runs.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <functional>
#include <utility>

namespace kowb {

inline void RunOnThreadOf(QObject* context, std::function<void()> fn)
{
    if (QThread::currentThread() == context->thread())
        fn();
    else
        QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

} // namespace kowb
