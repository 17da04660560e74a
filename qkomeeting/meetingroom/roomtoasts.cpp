/*
 * Shows the notice for a lost RTC connection, replaces it with a success toast on recovery, and
 * tells the host when the notice ends while the connection is still down. The lost flag, the
 * pending flag and the notice pointer together keep repeated reports from stacking notices. The
 * same class also shows the blue hint bubble.
 */
#include "roomtoasts.h"
#include "roomwords.h"

#include "qglobaldata.h"
#include "roomsmallbuttons.h"
#include "toast.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <utility>

RoomToasts::RoomToasts(QWidget* room, std::unique_ptr<RoomToastsHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomToasts::~RoomToasts() = default;

int RoomToasts::LostNoticeMs(int reconnectTimeoutSeconds)
{
    // The notice outlasts the signalling's own reconnect attempts.
    return reconnectTimeoutSeconds * 1000 + 5000;
}

void RoomToasts::OnRtcConnectionLost(bool restored)
{
    qInfo() << "[APP]OnRtcConnectionLost restored:" << restored;
    if (!restored) {
        if (!m_host->ShowsConnectionLoss())
            return;
        m_bRtcConnectionLost = true;
        if (m_pToastRTCConnectionLost || m_noticePending)
            return;
        // Covers the 2 ms before the toast exists, so a second loss report in that gap does not
        // schedule another.
        m_noticePending = true;
        const int noticeMs = LostNoticeMs(m_host->ReconnectTimeoutSeconds());
        QTimer::singleShot(2, this, [this, noticeMs] {
            m_noticePending = false;
            // The connection came back within the delay: no notice appears, and the restore found
            // none to replace, so no success toast either.
            if (!m_bRtcConnectionLost)
                return;
            m_pToastRTCConnectionLost =
                Toast::showTipMeetingRoom(Tr("网络异常，重连中..."), m_room, nullptr, QString(), noticeMs, false);
        });
        return;
    }
    m_bRtcConnectionLost = false;
    if (!m_pToastRTCConnectionLost)
        return;
    QTimer::singleShot(2, this, [this] {
        auto* toast = static_cast<Toast*>(m_pToastRTCConnectionLost.data());
        // Cleared before the removal is signalled, so OnToastDeleted does not take it for the
        // notice running out.
        m_pToastRTCConnectionLost = nullptr;
        if (toast)
            emit QGlobalData::Instance()->sigToastRemove(toast);
        Toast::showTipMeetingRoom(Tr("网络连接成功"), m_room, nullptr, QString(), 3000, true);
    });
}

void RoomToasts::OnToastDeleted(Toast* toast)
{
    if (!toast || static_cast<QWidget*>(toast) != m_pToastRTCConnectionLost.data())
        return;
    m_pToastRTCConnectionLost = nullptr;
    // The notice went away by itself with the connection still lost, which counts as the reconnect
    // having failed.
    if (m_bRtcConnectionLost)
        m_host->ReconnectTimedOut();
}

void RoomToasts::RemoveLostNotice()
{
    // Cleared first: the removal's own report is no time-out.
    QPointer<QWidget> notice = std::exchange(m_pToastRTCConnectionLost, nullptr);
    if (auto* toast = qobject_cast<Toast*>(notice.data()))
        emit QGlobalData::Instance()->sigToastRemove(toast);
}

void RoomToasts::ShowToolTip(const QString& tip, int x)
{
    // Created on first use and then reused with new text and position.
    if (!m_pToolTip)
        m_pToolTip = new MyBlueToolTip(m_room);
    m_pToolTip->SetText(tip);
    m_pToolTip->move(x, 600);
    m_pToolTip->resize(178, 38);
    m_pToolTip->show();
    m_pToolTip->raise();
}
