/*
 * Turns incoming caption messages into sentences on a panel, and moves that panel and the
 * assistant's side window in and out beside the video. MessageRows routes two message ids to
 * handlers, which fill a CaptionSentence and add it only if ShowPanel has already made the panel.
 * UpdatePanel decides from the caption switch and the screen mode, and ShowPanel carries it out.
 * The requests for the side window and the summary dialog come as hub signals that are connected
 * in InitSideWidgets, so it has to run before they can be answered. Changes to the room's own size
 * are left to the host object.
 */
#include "roomcaptions.h"
#include "roommessagetable.h"

#include "captionfloatbar.h"
#include "contactwgt.h"
#include "captionrightwgt.h"
#include "dlgaisummary.h"
#include "extendscreenmanager.h"
#include "meetingroomsidewnd.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/kospeechhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QBoxLayout>
#include <QFrame>
#include <QTimer>

namespace {

constexpr int kSideWndWidth = 319;

// The box layout below `layout` that holds `widget`.
QBoxLayout* LayoutHolding(QLayout* layout, QWidget* widget)
{
    // Ends the recursion too: a layout item that holds a widget or a spacer has no inner layout,
    // so the call below passes null for it.
    if (!layout)
        return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // A holder that is not a box layout gives null, which callers take as "no row to insert
        // into".
        if (item->widget() == widget)
            return qobject_cast<QBoxLayout*>(layout);
        if (QBoxLayout* inner = LayoutHolding(item->layout(), widget))
            return inner;
    }
    return nullptr;
}

// The sender's tile, the local one included.
CVideoCtrl* SenderCtrl(const CCustomerInfo& info)
{
    // Null when no tile belongs to that user id, so callers test it before reading name, role or
    // colour.
    return QGlobalData::Instance()->GetVideoCtrlByUserID(CKoAccountHelper::GetInstance().GetMeetingUserId(info));
}

} // namespace

RoomCaptions::RoomCaptions(QWidget* room, std::unique_ptr<RoomCaptionsHost> host, Widgets widgets)
    : QObject(room), m_room(room), m_host(std::move(host)), m_widgets(widgets)
{
    // Only a meeting with the translation right has assistant captions. The
    // video area makes its strip when the right is known at its start; the
    // right usually comes with the join, so the strip is made when they open.
    connect(QGlobalData::Instance(), &QGlobalData::sigOpenV2Subtitle, this, [this](bool open, bool tip) {
        // Closing needs no strip, an existing strip is not made twice, and without the right none
        // is made at all.
        if (!open || m_host->CaptionStrip() || !m_host->TranslationRight())
            return;
        m_host->CreateCaptionStrip();
        // Made while the switch is being sent: its own connection misses it.
        if (DlgV2SubtitleArea* strip = m_host->CaptionStrip())
            strip->OnOpenV2Subtitle(open, tip);
    });
}

RoomCaptions::~RoomCaptions() = default;

const std::vector<RoomCaptions::Row>& RoomCaptions::MessageRows()
{
    using C = RoomCaptions;
    using P = KoMsgPayload;
    // Built on the first call and shared afterwards. The lambdas capture nothing, which lets them
    // convert to the plain function pointers of Row.
    static const std::vector<Row> rows = {
        {WM_CUSTOMER_MESSAGE_BROADCAST, [](C& c, const P& p) { c.OnCustomerMessageBroadcast(ListenerRecord(p)); }},
        {WM_SUBTITLE_SENTENCE,
         [](C& c, const P& p) {
             // wParam carries the address of the text and lParam the sentence key.
             c.OnSubtitleSentence(reinterpret_cast<const char16_t*>(p.wParam()),
                                  static_cast<int>(static_cast<intptr_t>(p.lParam())));
         }},
    };
    return rows;
}

// Adds the entries written in the chosen subtitle language. The message id is mapped to a key, so
// a later record with the same id goes to the panel under its first key instead of a new one.
void RoomCaptions::OnCustomerMessageBroadcast(const stMsgContent* record)
{
    CGlobal& g = CGlobal::Instance();
    if (!record || !g.m_bOpenSubtitles)
        return;
    CKoSpeechHelper& speech = CKoSpeechHelper::GetInstance();
    CVideoCtrl* sender = SenderCtrl(record->message_sender);
    for (const MTGMessageInfo& entry : record->message_items) {
        if (entry.message_type != g.m_iSubtitleLanguage)
            continue;
        // A sender who already left has no name, role or colour to show:
        // the line is skipped, the key still drawn so later keys keep order.
        CaptionSentence sentence;
        sentence.iCustomId = record->message_sender.customer_id;
        if (sender) {
            sentence.strName = sender->GetName();
            sentence.iRole = sender->GetRole();
            sentence.iHeadColor = sender->m_iHeadColorIndex;
        }
        sentence.bSelf = false;
        sentence.strText = QString::fromStdString(entry.message_body);
        int key = 0;
        // A known id reuses its key. This also holds for a second matching entry of the same
        // record, once the first has stored the id.
        if (speech.FindMessageIdInMap(record->message_id, key)) {
            if (m_pCaptionPanel && sender)
                m_pCaptionPanel->AddSentence(sentence, key);
        } else {
            // A new id draws a key even without a panel, but it is stored only when there is one;
            // a message first seen without a panel therefore counts as new the next time.
            const int counter = ++speech.m_iSentenceId;
            if (m_pCaptionPanel) {
                speech.InsertMessageIdInMap(record->message_id, counter);
                if (sender)
                    m_pCaptionPanel->AddSentence(sentence, counter);
            }
        }
        // Runs for known and new ids alike, so a new message moves the counter by two: from 10 it
        // gets key 11 and leaves 12, and the next new one gets 13. A repeat moves it by one.
        ++speech.m_iSentenceId;
    }
}

// The key comes with the message here, so neither the id map nor the sentence counter is touched.
// Sentences are dropped while the microphone is closed or the own tile is missing.
void RoomCaptions::OnSubtitleSentence(const char16_t* text, int key)
{
    if (!text)
        return;
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    if (!m_pCaptionPanel || !me || !m_host->LocalMicOpen())
        return;
    CaptionSentence sentence;
    sentence.strName = me->GetName();
    sentence.iRole = me->GetRole();
    sentence.bSelf = true;
    // No length is passed, so the text has to end with a zero; QString takes its own copy.
    sentence.strText = QString::fromUtf16(text);
    sentence.iHeadColor = me->m_iHeadColorIndex;
    m_pCaptionPanel->AddSentence(sentence, key);
}

void RoomCaptions::ShowPanel(bool show)
{
    QFrame* side = m_widgets.column;
    if (show) {
        if (!m_pCaptionPanel) {
            m_pCaptionPanel = new Caption_Right_Wgt(side);
            m_pCaptionPanel->setObjectName(QStringLiteral("captionRightWgt"));
            m_pCaptionPanel->setAttribute(Qt::WA_TranslucentBackground);
            m_pCaptionPanel->hide();
        }
        const int mode = m_host->ScreenMode();
        // The panel already exists at this point but stays hidden, together with the whole side
        // frame.
        if (mode >= 4 && mode <= 8) {
            m_pCaptionPanel->hide();
            side->hide();
            return;
        }
        if (!m_host->RoomFixed()) {
            // Has to come before the width test below, because closing the docked panels can
            // change whether the side frame is hidden.
            if (!m_widgets.panels->isHidden() && !side->isHidden())
                m_host->ClosePanelsForColumn();
            // Widens only when nothing stood at the side. A repeated call finds the panel shown
            // and leaves the width alone, so the room does not grow by a column each time.
            if (m_pCaptionPanel->isHidden() && side->isHidden())
                m_host->WidenRoomForColumn(true);
        }
        side->show();
        m_widgets.panels->hide();
        // Leaves one pixel free at the left, right and top: a frame 319 wide gives a panel 317
        // wide.
        m_pCaptionPanel->setGeometry(1, 1, side->width() - 2, side->height());
        m_pCaptionPanel->show();
        return;
    }
    // Without this, closing twice would narrow the room twice, and would hide the side frame while
    // the attendee or chat panel is using it.
    if (!m_pCaptionPanel || m_pCaptionPanel->isHidden())
        return;
    side->hide();
    m_pCaptionPanel->hide();
    if (!m_host->RoomFixed())
        m_host->WidenRoomForColumn(false);
}

void RoomCaptions::UpdatePanel()
{
    const int mode = m_host->ScreenMode();
    // With captions on, modes 3 and 10 show the column while 4 to 9 take the closing path, which
    // also narrows a room that is not fixed.
    ShowPanel(CGlobal::Instance().m_bOpenSubtitles && (mode < 4 || mode > 9));
}

void RoomCaptions::InitSideWidgets()
{
    if (!m_pSideWnd)
        m_pSideWnd = new MeetingRoomSideWnd(m_room);
    // The dialog doubles as the mark that the connections below exist; connecting again would run
    // each handler twice per signal.
    if (m_pDlgAISummary)
        return;
    m_pDlgAISummary = new DlgAISummary(m_room);
    m_pDlgAISummary->hide();
    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigClickAISummary, this, &RoomCaptions::OnAISummaryClicked);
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
        // Not forced, so a window with two or more tabs stays open even here.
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
    connect(hub, &QGlobalData::sigReiseMeetingRoom, this, &RoomCaptions::OnRoomRaised);
}

void RoomCaptions::OnAISummaryClicked(bool open)
{
    // An open dialog is only brought to the front, whatever `open` says.
    if (IsAISummaryVisible()) {
        m_pDlgAISummary->raise();
        return;
    }
    if (!open)
        return;
    QGlobalData* hub = QGlobalData::Instance();
    // A share covers the room unless the second display takes it.
    const bool whiteboard = ShareManager::GetInstance().IsShareStatus(ShareManager::ShareWhiteboard) ||
                            CGlobal::Instance().IsOtherShareBoard();
    ExtendScreenManager* screens = ExtendScreenManager::GetInstance();
    const bool dualExtended =
        screens->IsDualScreenMode() && screens->GetDisplayMode() == ExtendScreenManager::DisplayMode_Extend;
    // An own share on a single display gives the dialog; with a second display in extend mode the
    // side window is used, provided the room is not fixed.
    const bool shareCovers = (hub->IsMySelfShare() || whiteboard) && !dualExtended;
    if (m_host->RoomFixed() || shareCovers)
        emit hub->sigShowDlgAISummary();
    else
        ShowSideWnd();
}

void RoomCaptions::OnRoomRaised(bool closeForAttendee)
{
    QGlobalData* hub = QGlobalData::Instance();
    const bool crowded = m_host->RoomFixed() || closeForAttendee || m_widgets.column->isVisible();
    // The tabs are closed by whoever answers the signal, so count and type are read afresh each
    // round. The limit of four rounds ends the loop if a tab does not go.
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
    // Brings the side window back through the hub: type 2 is the one that InitSideWidgets answers
    // with ShowSideWnd. The conditions are tested now, not again after the 100 ms, and the timer
    // is dropped if this object goes first.
    if (!m_pSideWnd->isVisible() && CGlobalSubtitleData::bOpenV2Subtitle && CGlobalSubtitleData::iPosition == 1 &&
        !CKoSignalHelper::GetInstance().IsInGroupDiscussion())
        QTimer::singleShot(100, this, [hub] { emit hub->sigClickSubtitleItemBtn(2); });
}

void RoomCaptions::ShowSideWnd()
{
    if (m_pSideWnd && m_pSideWnd->isVisible())
        return;
    InitSideWidgets();
    QBoxLayout* row = LayoutHolding(m_widgets.row->layout(), m_widgets.column);
    if (m_widgets.column->isVisible()) {
        // In the attendee or chat panel's place.
        m_widgets.column->hide();
    } else {
        // Only needed when the side was empty; a visible column has its width handed over instead.
        m_host->ResizeRoomForSideWnd(true);
    }
    // The fixed size makes the window appear at its intended height, 800 in a room 851 high. The
    // limits set after show() release it again, so it can follow the room while never getting
    // narrower than 319.
    m_pSideWnd->setFixedSize(kSideWndWidth, m_room->height() - 35 - 16);
    // HideSideWnd takes the window out of the row, so it is normally added anew; the index test
    // prevents a second entry.
    if (row && row->indexOf(m_pSideWnd) < 0)
        row->addWidget(m_pSideWnd);
    m_pSideWnd->show();
    m_pSideWnd->setMinimumSize(kSideWndWidth, 10);
    m_pSideWnd->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void RoomCaptions::HideSideWnd(bool force)
{
    if (!m_pSideWnd || !m_pSideWnd->isVisible())
        return;
    // With two tabs an unforced call does nothing; with one or none it closes the window.
    if (m_pSideWnd->GetTabCount() >= 2 && !force)
        return;
    if (QBoxLayout* row = LayoutHolding(m_widgets.row->layout(), m_pSideWnd))
        row->removeWidget(m_pSideWnd);
    m_pSideWnd->hide();
    // Also right after the window took the column's place, since the column was hidden then and is
    // not shown again here.
    m_host->ResizeRoomForSideWnd(false);
}

bool RoomCaptions::IsSideWndActive() const { return m_pSideWnd && m_pSideWnd->IsCursorOnScrollHandle(); }

bool RoomCaptions::IsAISummaryVisible() const { return m_pDlgAISummary && m_pDlgAISummary->isVisible(); }

// Moves by half the width so the room grows to both sides. Left 400 and width 1000 become 241 and
// 1319, and closing gives 400 and 1000 back. On a 1920 wide area a room of 1700 would need 2019
// and is cut to 1920, so closing then gives 1601, not the old width.
QRect RoomCaptions::RoomRectForPanel(const QRect& room, const QRect& available, bool show)
{
    QRect r = room;
    if (!show) {
        r.setWidth(r.width() - kPanelWidth);
        r.moveLeft(r.left() + kPanelWidth / 2);
        return r;
    }
    r.moveLeft(r.left() - kPanelWidth / 2);
    r.setWidth(r.width() + kPanelWidth);
    if (r.width() > available.width()) {
        r.moveLeft(available.left());
        r.setWidth(available.width());
    }
    return r;
}
