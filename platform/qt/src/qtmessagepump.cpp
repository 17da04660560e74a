#include "platform/qt/qtmessagepump.h"

#include "platform/msgbus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

namespace platform {

namespace {

// Watches the bus queue's descriptor and pumps whenever it is readable.
class QtMessagePump final : public QObject {
public:
    QtMessagePump(int fd, QObject* parent) : QObject(parent), m_notifier(fd, QSocketNotifier::Read, this)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [] { PumpMessages(0); });
    }

private:
    QSocketNotifier m_notifier;
};

thread_local QPointer<QtMessagePump> t_pump;

} // namespace

bool InstallQtMessagePump(QObject* parent)
{
    if (t_pump)
        return true;
    const int fd = MessageQueueNotifyFd();
    if (fd < 0)
        return false;
    SetMessagePumpThread();
    t_pump = new QtMessagePump(fd, parent ? parent : QCoreApplication::instance());
    // Messages queued before the pump existed are handled on the first turn.
    PumpMessages(0);
    return true;
}

} // namespace platform
