/*
 * Runs two host switches, the share watermark and the screenshot ban. Each switch stores its state
 * in CGlobal, passes it on by a QGlobalData signal and then acts on it: the watermark through a
 * timer that re-arms itself at each tick, the ban through Apply and a guard on the clipboard. A
 * running local recording, asked of the host object, suspends the ban in both places.
 */
#include "roomprotection.h"

#include "meetingroomdialog.h"
#include "qglobaldata.h"
#include "qtvideohelper.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QClipboard>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QMimeData>
#include <QTime>
#include <QWidget>

bool ScreenshotNoticeGate::Pass(qint64 nowMs)
{
    if (nowMs - m_lastMs <= 300)
        return false;
    // Only a change that passes moves the mark, so a steady stream of changes still gets through:
    // after a notice at 1000 ms, 1300 is refused and 1301 passes.
    m_lastMs = nowMs;
    return true;
}

// `host` is kept as a plain pointer and asked on later events, so it must outlive this object.
RoomProtection::RoomProtection(QWidget* room, const RoomProtectionHost& host, int applyDelayMs)
    : QObject(room), m_room(room), m_host(&host), m_applyDelayMs(applyDelayMs)
{
    m_timerWaterMarker.setSingleShot(true);
    connect(&m_timerWaterMarker, &QTimer::timeout, this, &RoomProtection::RenewWatermark);
    // Queued, so the clipboard is read from the event loop and not inside the signal that
    // announces the change.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &RoomProtection::OnClipboardDataChanged,
            Qt::QueuedConnection);
}

void RoomProtection::OnShareWatermarkSwitched(bool on)
{
    // Stored first, because arming the timer below asks CGlobal whether the watermark is on.
    CGlobal::Instance().m_bShareWatermark = on;
    QtVideoHelper::UpdateShareWatermark(on);
    emit QGlobalData::Instance()->sigOpenShareWatermark(on);
    qInfo() << "[APP]WM_OPEN_SHARE_WATERMARK, isShareWatemark:" << on;
    ArmWatermarkTimer();
}

void RoomProtection::ArmWatermarkTimer()
{
    CGlobal& g = CGlobal::Instance();
    // Elsewhere than network type 2 there is no text to renew.
    if (g.IsOtherShare() && g.GetShareWatermark() && g.m_iNetType == 2) {
        // The wait is worked out anew at each arming, so a late tick does not shift the ones after
        // it; starting a running timer replaces its wait.
        const int wait = MsToNextWholeMinute(QTime::currentTime());
        m_timerWaterMarker.start(wait);
        qInfo() << "[APP]startChangeWaterMarker, millisecondsToWait:" << wait;
    } else {
        m_timerWaterMarker.stop();
    }
}

void RoomProtection::RenewWatermark()
{
    qInfo() << "[APP]onChangeWaterMarker";
    QtVideoHelper::UpdateShareWatermark(CGlobal::Instance().GetShareWatermark());
    ArmWatermarkTimer();
}

void RoomProtection::OnForbidScreenShotSwitched(bool on)
{
    CGlobal::Instance().m_bForbidScreenShot = on;
    // Both copies are needed: Apply reads the ban from CGlobal, the clipboard guard reads it from
    // the signalling helper.
    CKoSignalHelper::GetInstance().SetForbidSceenShot(on);
    emit QGlobalData::Instance()->sigOpenForbidScreenShot(on);
    qInfo() << "[APP]WM_OPEN_FORBID_SCREENSHOT, isForBidScreenShot:" << on;
    Apply();
}

void RoomProtection::ApplyLater()
{
    QTimer::singleShot(m_applyDelayMs, this, &RoomProtection::Apply);
}

void RoomProtection::Apply()
{
    const bool protect = CGlobal::Instance().GetForbidScreenShot() && !m_host->IsRecording();
    qDebug() << "[APP]ApplyForbidScreenShot affinity:" << (protect ? 1 : 0);
    // No window system call here keeps a window out of screen captures:
    // the ban is told once per meeting as not enforced, and the clipboard
    // guard still reports pictures taken.
    if (protect && !m_noticeLogged) {
        m_noticeLogged = true;
        qWarning() << "[APP]screenshot ban: the windows cannot be kept out of captures here (not enforced)";
    }
}

void RoomProtection::OnClipboardDataChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    if (!CKoSignalHelper::GetInstance().GetIsForbidScreenShot() || m_host->IsRecording())
        return;
    // A room that is minimised or hidden shows nothing to protect, so the picture is not reported.
    if (m_room->isMinimized() || !m_room->isVisible())
        return;
    // Which program owns the clipboard cannot be asked here: every picture counts.
    static ScreenshotNoticeGate gate(QDateTime::currentMSecsSinceEpoch());
    // Asked last, so pictures turned away above do not use up the interval. The gate is static and
    // thus shared by every room of the process.
    if (!gate.Pass(QDateTime::currentMSecsSinceEpoch()))
        return;
    CKoSignalHelper::GetInstance().UpdateMakingScreenShot();
    qInfo() << "UpdateMakingScreenShot";
    Toast::showTipMeetingRoom(QStringLiteral("会议禁止截屏"), m_room, nullptr, QString(), 3000, true);
}
