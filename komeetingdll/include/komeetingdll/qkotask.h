#pragma once

#include <QMetaType>
#include <QObject>
#include <QRunnable>

#include <atomic>
#include <functional>

#include "komeetingdll/komeetingdll_global.h"

using StdClosure = std::function<void()>;
Q_DECLARE_METATYPE(StdClosure)

// One closure run on the process-wide thread pool; the pool deletes the task
// after it ran. The account client limits that pool to one thread, so tasks
// run one after another in posting order.
class KOMEETINGDLL_EXPORT QKoTask : public QObject, public QRunnable {
    Q_OBJECT

public:
    explicit QKoTask(std::function<void()> task);
    ~QKoTask() override;
    void run() override;

private:
    std::function<void()> m_task;
    // The pool hands the task to its thread under Qt's own lock, which thread
    // checkers do not see; this flag carries the same order in the open.
    std::atomic<bool> m_posted{false};
};

// Runs queued closures on the thread it lives in.
class KOMEETINGDLL_EXPORT QKoTaskWorker : public QObject {
    Q_OBJECT

public:
    static QKoTaskWorker* GetInstance();

public slots:
    void on_EnqueueTask(StdClosure closure);

private:
    QKoTaskWorker();
};
