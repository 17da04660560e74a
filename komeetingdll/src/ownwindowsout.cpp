#include "ownwindowsout.h"

#include "komeetingdll/kortchelper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QPlatformSurfaceEvent>
#include <QPointer>
#include <QThread>
#include <QWindow>

#include <functional>

namespace rtc {
namespace {

class OwnWindowWatch final : public QObject {
public:
    explicit OwnWindowWatch(CKoRTCHelper* helper) : m_helper(helper) {}

    CKoRTCHelper* Helper() const { return m_helper; }

    void ExcludeShown()
    {
        for (QWindow* w : QGuiApplication::topLevelWindows())
            if (w->isVisible() && w->handle())
                m_helper->SetWindowContentProtection(KoWindowHandle(w->winId()), true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::PlatformSurface)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        // A child window lies inside its top-level, which is left out whole.
        if (!window || !window->isTopLevel() || !window->handle())
            return false;
        if (type == QEvent::Show) {
            // A window made anew (new flags, a new screen) has a new id: each
            // show names it again.
            m_helper->SetWindowContentProtection(KoWindowHandle(window->winId()), true);
        } else if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
                   QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
            // The server may give the id to another program's window later.
            m_helper->SetWindowContentProtection(KoWindowHandle(window->winId()), false);
        }
        return false;
    }

private:
    CKoRTCHelper* m_helper;
};

QPointer<OwnWindowWatch>& Watch()
{
    static QPointer<OwnWindowWatch> watch;
    return watch;
}

void OnAppThread(QCoreApplication* app, std::function<void()> fn)
{
    if (QThread::currentThread() == app->thread())
        fn();
    else
        // Never waited for: the application's thread may itself be waiting.
        QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

} // namespace

void KeepOwnWindowsOut(CKoRTCHelper* helper)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Without a GUI application there are no windows of this process.
    if (!helper || !qobject_cast<QGuiApplication*>(app))
        return;
    OnAppThread(app, [app, helper] {
        QPointer<OwnWindowWatch>& watch = Watch();
        if (watch && watch->Helper() != helper)
            delete watch.data();
        if (!watch) {
            watch = new OwnWindowWatch(helper);
            // Gone with the application, should the helper outlive it.
            watch->setParent(app);
            app->installEventFilter(watch);
        }
        watch->ExcludeShown();
    });
}

void ForgetOwnWindows(CKoRTCHelper* helper)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    OnAppThread(app, [helper] {
        QPointer<OwnWindowWatch>& watch = Watch();
        if (watch && watch->Helper() == helper)
            delete watch.data();
    });
}

} // namespace rtc
