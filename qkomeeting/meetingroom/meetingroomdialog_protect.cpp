// Screenshot protection: a picture reaching the clipboard while the
// meeting forbids screenshots is reported and the user told.
#include "meetingroomdialog.h"

#include "toast.h"

#include <komeetingdll/kosignalhelper.h>

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QMimeData>
#include <QDebug>

bool ScreenshotNoticeGate::Pass(qint64 nowMs)
{
    if (nowMs - m_lastMs <= 300)
        return false;
    m_lastMs = nowMs;
    return true;
}

void MeetingRoomDialog::OnClipboardDataChanged()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasImage())
        return;
    if (!CKoSignalHelper::GetInstance().GetIsForbidScreenShot() || m_media->Recording().IsRecording())
        return;
    if (isMinimized() || !isVisible())
        return;
    // Which program owns the clipboard cannot be asked here: every picture counts.
    static ScreenshotNoticeGate gate(QDateTime::currentMSecsSinceEpoch());
    if (!gate.Pass(QDateTime::currentMSecsSinceEpoch()))
        return;
    CKoSignalHelper::GetInstance().UpdateMakingScreenShot();
    qInfo() << "UpdateMakingScreenShot";
    Toast::showTipMeetingRoom(QStringLiteral("会议禁止截屏"), this, nullptr, QString(), 3000, true);
}
