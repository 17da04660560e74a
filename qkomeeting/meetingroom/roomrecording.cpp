/*
 * Drives the local recording through one floating bar, made on demand and reused. m_bRecording is
 * what IsRecording answers to the screenshot ban, while the bar's visibility decides whether
 * StartOrStop starts or stops. The bar's own end arrives by signal in OnFinished; the other
 * endings call into the bar and clear the flag themselves.
 */
#include "roomrecording.h"
#include "roomwords.h"

#include "appmsgids.h"
#include "ckosignallistener.h"
#include "qdlgmessagebox.h"
#include "qdlgmessageboxids.h"
#include "quality/recordfloatbar.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

RoomRecording::RoomRecording(QWidget* room, std::unique_ptr<RoomRecordingHost> host)
    : QObject(room), m_room(room), m_host(std::move(host))
{
}

RoomRecording::~RoomRecording() = default;

// With the bar 40 high, a room at (100, 50) and its tool bar at 600, the place is (96, 596). An
// own share on an extended second screen leaves the room in view and measures from its bottom
// instead: a room 700 high gives y = 606.
RecordBarPlace RoomRecording::PlaceFor(const RecordBarSurroundings& s, int barHeight, bool movedByUser)
{
    RecordBarPlace place;
    if (s.ownShare && !s.dualExtended) {
        // The room is out of sight behind the share: the bar stays on top at
        // the share's display, wherever the user had put it.
        place.onTop = true;
        // `move` keeps its default of true here, which is what overrides a place chosen by the
        // user. A share area starting at (0, 0) puts the bar at (10, 28).
        place.pos = QPoint(s.shareArea.left() + 10, s.shareArea.top() + 76 - 48);
        return place;
    }
    int y = s.room.y() + s.toolBarY - barHeight - 14;
    if (s.ownShare)
        y = s.room.y() + s.roomHeight - barHeight - 104;
    place.pos = QPoint(s.room.x() - 4, y);
    place.move = !movedByUser;
    return place;
}

RecordFloatBar* RoomRecording::Bar()
{
    // The QPointer turns null if the bar is destroyed, and a new one is then made and connected.
    if (!m_pRecordFloatBar) {
        m_pRecordFloatBar = new RecordFloatBar(m_room);
        m_pRecordFloatBar->hide();
        connect(m_pRecordFloatBar, &RecordFloatBar::FinishRecordSignal, this, &RoomRecording::OnFinished);
    }
    return m_pRecordFloatBar;
}

void RoomRecording::OnRecordRequested()
{
    // StartOrStop is a toggle; without this check a second request would end the running
    // recording.
    if (m_bRecording)
        return;
    if (m_host->MayRecord()) {
        QString text = Tr("正在录制整个屏幕");
        if (QGuiApplication::screens().size() >= 2)
            text = Tr("本地录制仅录制主屏，请保持在主屏使用") + CGlobal::Instance().GetAppName();
        StartOrStop(text);
        return;
    }
    QDlgMessageBox::GetInstance(m_room, true)
        ->ShowMessage(Tr("您没有录制权限，是否申请录制权限？"), Tr("申请"), Tr("取消"), MsgDlgBox_ApplyRecord,
                      Tr("提示"));
}

void RoomRecording::StartOrStop(const QString& text)
{
    RecordFloatBar* bar = Bar();
    if (bar->isVisible()) {
        bar->hide();
        bar->StopRecord(false);
        m_bRecording = false;
        m_host->RecordingChanged();
        return;
    }
    // Set before PlaceBar, which shows the bar again only while this flag is true. The host and
    // the signalling hear of the start only once the bar really runs.
    m_bRecording = true;
    m_host->Tip(text);
    PlaceBar();
    bar->show();
    bar->Play();
    if (!bar->IsRunning()) {
        // The bar refused (no room on the disk) and told the user why.
        m_bRecording = false;
        return;
    }
    m_host->RecordingChanged();
    CKoSignalHelper::GetInstance().UpdateRecordStatus(true);
}

void RoomRecording::OnFinished()
{
    m_bRecording = false;
    // The listener is the timer's context, not this object, so the notice is still posted when the
    // room closes within the delay.
    m_host->RecordingChanged();
    // The saved-file notice follows once the bar has gone.
    QTimer::singleShot(kFinishedNoticeMs, CKoSignalListener::GetInstance(), [] {
        CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_RECORD_FINISHED, 0, 0);
    });
}

void RoomRecording::OnEngineStopped()
{
    if (m_pRecordFloatBar)
        m_pRecordFloatBar->StopRecord(true);
    m_bRecording = false;
    m_host->RecordingChanged();
}

void RoomRecording::StopForExit()
{
    // A bar that is not visible has no recording to stop; the flag is cleared either way.
    if (m_pRecordFloatBar && m_pRecordFloatBar->isVisible()) {
        m_pRecordFloatBar->StopRecord(false);
        m_pRecordFloatBar->hide();
    }
    m_bRecording = false;
}

void RoomRecording::FinishForGroupRoom()
{
    if (!m_pRecordFloatBar || !m_pRecordFloatBar->isVisible())
        return;
    m_pRecordFloatBar->FinishRecord();
    m_pRecordFloatBar->hide();
    m_bRecording = false;
}

void RoomRecording::KeepBarUp()
{
    // Showing a visible window does nothing, hence the hide first.
    if (m_pRecordFloatBar && m_pRecordFloatBar->isVisible()) {
        m_pRecordFloatBar->hide();
        m_pRecordFloatBar->show();
    }
}

void RoomRecording::PlaceBar()
{
    if (!m_pRecordFloatBar)
        return;
    const RecordBarPlace place = PlaceFor(m_host->BarSurroundings(), m_pRecordFloatBar->height(), m_pRecordFloatBar->IsMovedByUser());
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint;
    if (place.onTop)
        flags |= Qt::WindowStaysOnTopHint;
    // Setting flags hides the window even when they are unchanged, so it is done only on a
    // difference.
    if (m_pRecordFloatBar->windowFlags() != flags)
        m_pRecordFloatBar->setWindowFlags(flags);
    if (place.move)
        m_pRecordFloatBar->move(place.pos);
    // New flags hide a window: the bar comes back while recording only.
    if (m_bRecording)
        m_pRecordFloatBar->show();
}
