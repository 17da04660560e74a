#include "keepoutofshare.h"

#include <komeetingdll/kortchelper.h>

#include <QEvent>
#include <QObject>
#include <QWidget>

namespace {

class ShowWatch final : public QObject {
public:
    explicit ShowWatch(QWidget* window) : QObject(window) {}

    static void Exclude(QWidget* window)
    {
        // Only a shown top-level has a native window of its own; a window
        // made anew (a platform window recreated) gets a new id, so each show
        // names it again.
        if (window->isWindow() && window->testAttribute(Qt::WA_WState_Created))
            CKoRTCHelper::GetInstance().SetWindowContentProtection(KoWindowHandle(window->winId()), true);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            Exclude(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void KeepOutOfShare(QWidget* window)
{
    if (!window)
        return;
    window->installEventFilter(new ShowWatch(window));
    if (window->isVisible())
        ShowWatch::Exclude(window);
}
