// The room's side column (captions and AI summary) and the meeting-lock
// icons beside the attendee panel's titles.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "dlgaisummary.h"
#include "extendscreenmanager.h"
#include "meetingroomsidewnd.h"

#include "qglobaldata.h"
#include "qglobalfunc.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sdksignal.h>
#include <komeetingdll/sharemanager.h>

#include <QBoxLayout>
#include <QDebug>
#include <QFontMetrics>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kSideWndWidth = 319;

// The box layout below `layout` that holds `widget`.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* widget)
{
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout*>(layout);
        if (QBoxLayout* inner = LayoutHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

} // namespace

void MeetingRoomDialog::InitSideWidgets()
{
    if (!m_pSideWnd)
        m_pSideWnd = new MeetingRoomSideWnd(this);
    if (m_pDlgAISummary)
        return;
    m_pDlgAISummary = new DlgAISummary(this);
    m_pDlgAISummary->hide();
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigClickAISummary, this, [this, hub](bool open) {
        if (IsAISummaryVisible()) {
            m_pDlgAISummary->raise();
            return;
        }
        if (!open)
            return;
        // A share covers the room unless the second display takes it.
        const bool whiteboard = ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWhiteboard) ||
                                CGlobal::Instance().IsOtherShareBoard();
        ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
        const bool dualExtended =
            screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
        const bool shareCovers = (hub->IsMySelfShare() || whiteboard) && !dualExtended;
        if (m_bFullScreen || IsMaximizedState() || shareCovers)
            emit hub->sigShowDlgAISummary();
        else
            ShowSideWnd();
    });
    connect(hub, &QGlobalData::sigClickSubtitleItemBtn, this, [this](int type) {
        if (type == 2)
            ShowSideWnd();
    });
    connect(hub, &QGlobalData::sigSideWndCloseAllTab, this, [this] { HideSideWnd(false); });
    connect(hub, &QGlobalData::sigShowDlgAISummary, this, [this] {
        m_pDlgAISummary->showNormal();
        m_pDlgAISummary->raise();
        QGlobalFunc::MoveToAppCenter(m_pDlgAISummary);
    });
    connect(hub, &QGlobalData::sigReJoinMeetingFinish, this, [this] {
        if (CKoSignalHelper::GetInstance().IsInGroupDiscussion() && m_pSideWnd->isVisible())
            HideSideWnd(false);
    });
    connect(hub, &QGlobalData::sigLocalShare, this, [this, hub](bool show) {
        if (!show)
            return;
        if (m_pDlgAISummary->isVisible())
            m_pDlgAISummary->hide();
        if (CGlobalSubtitleData::bOpenAISummary) {
            emit hub->sigClickTabMenuItem(1, 2);
            emit hub->sigCloseAISummary();
        }
    });
    connect(hub, &QGlobalData::sigReiseMeetingRoom, this, [this, hub](bool closeForAttendee) {
        const bool crowded = m_bFullScreen || IsMaximizedState() || closeForAttendee ||
                             ui->frameAttendeeAndChat->isVisible();
        if (crowded && m_pSideWnd->isVisible()) {
            // Emptied tab by tab; the last one takes the panel away.
            for (int guard = 0; m_pSideWnd->GetTabCount() > 0 && guard < 4; ++guard) {
                const int type = m_pSideWnd->GetCurrentTabType();
                if (type == 0)
                    emit hub->sigClickTabMenuItem(0, 0);
                else
                    emit hub->sigClickTabMenuItem(1, 2);
            }
            return;
        }
        if (!m_pSideWnd->isVisible() && CGlobalSubtitleData::bOpenV2Subtitle && CGlobalSubtitleData::iPosition == 1 &&
            !CKoSignalHelper::GetInstance().IsInGroupDiscussion())
            QTimer::singleShot(100, this, [hub] { emit hub->sigClickSubtitleItemBtn(2); });
    });
}

void MeetingRoomDialog::ShowSideWnd()
{
    if (m_pSideWnd && m_pSideWnd->isVisible())
        return;
    InitSideWidgets();
    QBoxLayout* row = LayoutHolding(ui->widgetMeetingRoom->layout(), ui->frameAttendeeAndChat);
    if (ui->frameAttendeeAndChat->isVisible()) {
        // In the attendee or chat panel's place.
        ui->frameAttendeeAndChat->hide();
    } else {
        ResizeRoomForSideWnd(true, true);
    }
    m_pSideWnd->setFixedSize(kSideWndWidth, height() - 35 - 16);
    if (row && row->indexOf(m_pSideWnd) < 0)
        row->addWidget(m_pSideWnd);
    m_pSideWnd->show();
    m_pSideWnd->setMinimumSize(kSideWndWidth, 10);
    m_pSideWnd->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void MeetingRoomDialog::HideSideWnd(bool force)
{
    if (!m_pSideWnd || !m_pSideWnd->isVisible())
        return;
    if (m_pSideWnd->GetTabCount() >= 2 && !force)
        return;
    if (QBoxLayout* row = LayoutHolding(ui->widgetMeetingRoom->layout(), m_pSideWnd))
        row->removeWidget(m_pSideWnd);
    m_pSideWnd->hide();
    ResizeRoomForSideWnd(false, true);
}

bool MeetingRoomDialog::IsSideWndActive() const { return m_pSideWnd && m_pSideWnd->IsCursorOnScrollHandle(); }

bool MeetingRoomDialog::IsAISummaryVisible() const { return m_pDlgAISummary && m_pDlgAISummary->isVisible(); }

void MeetingRoomDialog::InitSubtitleSlotMap()
{
    if (m_bSubtitleSlotsReady)
        return;
    m_bSubtitleSlotsReady = true;
    m_pLabelLockTitle = new QLabel(ui->showTitlewidget);
    m_pLabelLockTitle->setFixedSize(20, 20);
    m_pLabelLockTitle->setScaledContents(true);
    QPixmap lock;
    QGlobalFunc::GetSvgPixImage(GetSkinImagePath() + QStringLiteral("VideoSvg/meeting_lock_20.svg"), 40, 40, lock);
    m_pLabelLockTitle->setPixmap(lock);
    m_pLabelLockTitle->hide();
    m_pLabelLockTab = new QLabel(ui->pushButtonAttendee);
    m_pLabelLockTab->setFixedSize(16, 16);
    m_pLabelLockTab->setScaledContents(true);
    QGlobalFunc::GetSvgPixImage(GetSkinImagePath() + QStringLiteral("VideoSvg/meeting_lock_16.svg"), 32, 32, lock);
    m_pLabelLockTab->setPixmap(lock);
    m_pLabelLockTab->hide();

    // Queued onto the UI thread: the lock report may come from the middle layer.
    connect(SDKSignal::GetInstance(), &SDKSignal::sigMeetingLock, this, [this](bool bLock) {
        qDebug() << "sigMeetingLock， bLock:" << bLock;
        UpdateMeetingLockIcon();
    });
    connect(QGlobalData::Instance(), &QGlobalData::sigReJoinMeetingFinish, this, [] {
        emit SDKSignal::GetInstance()->sigMeetingLock(CKoSignalHelper::GetInstance().IsMeetingLock());
    });
}

void MeetingRoomDialog::UpdateMeetingLockIcon()
{
    if (!m_pLabelLockTitle || !m_pLabelLockTab)
        return;
    if (!QGlobalData::Instance()->m_bMeetingLock) {
        m_pLabelLockTitle->hide();
        m_pLabelLockTab->hide();
        return;
    }
    const QLabel* title = ui->labelTitle;
    const int titleX = title->x() + QFontMetrics(title->font()).horizontalAdvance(title->text()) + 4;
    const int titleY = title->y() + title->height() / 2 + 2 - m_pLabelLockTitle->height() / 2;
    m_pLabelLockTitle->move(titleX, titleY);
    m_pLabelLockTitle->setVisible(m_emAttendeeStyle == 4);
    const QPushButton* tab = ui->pushButtonAttendee;
    const QFontMetrics tabMetrics(tab->font());
    const int tabX = tabMetrics.horizontalAdvance(tab->text()) - tabMetrics.horizontalAdvance(QStringLiteral("  ")) + 4;
    m_pLabelLockTab->move(tabX, tab->height() / 2 - m_pLabelLockTab->height() / 2 + 1);
    m_pLabelLockTab->show();
}

void MeetingRoomDialog::ResizeRoomForSideWnd(bool show, bool resize)
{
    if (!resize)
        return;
    const int roomW = width();
    const int roomH = height();
    QFrame* video = ui->MeetingRoomDialogFrame;
    const int videoW = video->width();
    const bool fixed = m_bFullScreen || IsMaximizedState();
    int newW = roomW;
    if (show) {
        if (!fixed) {
            newW = roomW + kSideWndWidth;
            const QRect available = QGlobalData::Instance()->GetCurAvailableRect(this);
            if (available.width() < roomW)
                newW = available.width();
        }
        setMinimumWidth(m_iMinRoomWidth + kSideWndWidth);
    } else {
        setMinimumWidth(m_iMinRoomWidth);
        if (!fixed)
            newW = roomW - kSideWndWidth;
    }
    // The video area keeps its width while the room changes around it.
    video->setFixedWidth(videoW);
    QPointer<MeetingRoomDialog> self(this);
    QTimer::singleShot(10, this, [self, fixed, newW, roomH, videoW] {
        if (!self)
            return;
        if (!fixed)
            self->setGeometry(self->x(), self->y(), newW, roomH);
        QFrame* frame = self->ui->MeetingRoomDialogFrame;
        frame->setMinimumWidth(self->m_iMinRoomWidth - 100);
        frame->setMaximumWidth(65536);
        frame->resize(videoW, frame->height());
    });
}
