/*
 * Runs a pop-up list of target groups and a panel for a text sent to all groups; both hand their
 * result to CKoSignalHelper. The pop-up paints its rows itself, and each paint stores the row,
 * thumb and content geometry that the mouse handlers and the scroll limits then read. It therefore
 * needs its member and targets set first, and a paint before clicks can hit anything. The panel
 * takes its text from the edit box and empties it only after a successful send.
 */
#include "discussgroupwindows.h"

#include "common/utility.h"
#include "discussionpersondata.h"
#include "groupdiscussiondialogs.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "videoctrl.h"

#include <komeetingdll/kosignalhelper.h>

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>

// ---- the move pop-up -------------------------------------------------------------

DiscussGroupMoveTo::DiscussGroupMoveTo(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DiscussGroupMoveToClass"));
    setWindowTitle(QStringLiteral("DiscussGroupMoveTo"));
    resize(200, 300);
    // Qt::Tool makes this a window of its own despite the parent, which the activation check in
    // eventFilter relies on.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, moves arrive only while a button is held, and the hover row would not
    // follow the pointer.
    setMouseTracking(true);
    // The widget filters its own events, so eventFilter sees them before the normal handlers.
    installEventFilter(this);
}

// Copies the fields, so the row may be repainted or removed while the pop-up is open. A click
// sends the status as it was here.
void DiscussGroupMoveTo::SetMoveMember(const DiscussionPersonData& row)
{
    m_uuid = row.strUuid;
    m_name = row.strName;
    m_status = row.iStatus;
}

void DiscussGroupMoveTo::SetTargetGroups(const QVector<DiscussionGroupData>& targets)
{
    m_listTarget = targets;
    // The hover index belongs to the old list and could point at a different group in the new one.
    m_hover = -1;
    const int n = m_listTarget.size();
    // The 16 is 8 pixels of padding above and below. Three groups give 36 * 3 + 16 = 124 and eight
    // give 304; from nine on the height stays 312 and the list scrolls.
    resize(200, n <= 8 ? m_iItemHeight * n + 16 : 312);
    update();
}

bool DiscussGroupMoveTo::eventFilter(QObject* watched, QEvent* event)
{
    // ActivationChange comes on gaining as well as losing activation, hence the second test: the
    // pop-up closes only when another window, or none, is active.
    if (watched == this && event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        hide();
    return QWidget::eventFilter(watched, event);
}

void DiscussGroupMoveTo::Clamp()
{
    // The order matters. Nine rows are 324 pixels high, so in a 312 pixel window the limit is 324
    // - 312 + 16 = 28. When the rows fit with room to spare the limit is negative, and the second
    // test brings it back to 0.
    if (m_iScrollPos > m_iContentHeight - height() + 16)
        m_iScrollPos = m_iContentHeight - height() + 16;
    if (m_iScrollPos < 0)
        m_iScrollPos = 0;
}

void DiscussGroupMoveTo::SetScrollPos(int pos)
{
    m_iScrollPos = pos;
    Clamp();
    update();
}

// A positive delta lowers the scroll position, so the content moves down along with the pointer or
// wheel.
void DiscussGroupMoveTo::ScrollBy(int delta)
{
    m_iScrollPos -= delta;
    Clamp();
    update();
}

void DiscussGroupMoveTo::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#383C44")));
    p.drawRoundedRect(rect(), 8, 8);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(14);
    p.setFont(font);
    // Rows scrolled out of view are not visited below; their old rectangles would still catch
    // hovers and clicks.
    for (auto& t : m_listTarget)
        t.rcItem = QRect();
    // Painting starts at the first row that is at least partly visible. At scroll position 50 that
    // is row 1, with its top at 8 - 14 = -6.
    int top = 8 - m_iScrollPos % m_iItemHeight;
    for (int i = m_iScrollPos / m_iItemHeight; i < m_listTarget.size(); ++i) {
        DiscussionGroupData& t = m_listTarget[i];
        t.rcItem = QRect(8, top, 184, m_iItemHeight);
        if (i == m_hover) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(230, 233, 237, 16));
            p.drawRoundedRect(t.rcItem, 4, 4);
        }
        p.setPen(QColor(QStringLiteral("#E6E9ED")));
        // Only the name is shortened to 124 pixels, so the member count after it stays readable.
        const QString text = p.fontMetrics().elidedText(t.strName, Qt::ElideRight, 124) + tr("（") +
                             QString::number(t.iCount) + tr("人）");
        p.drawText(QRect(t.rcItem.left() + 8, t.rcItem.top() + 8, 166, 20), Qt::AlignLeft | Qt::AlignVCenter, text);
        top += m_iItemHeight;
        if (top > height() - 8)
            break;
    }
    m_iContentHeight = m_iItemHeight * m_listTarget.size();
    const int view = height() - 16;
    // The thumb takes the same share of the track as the view takes of the content: nine rows give
    // 296 / 324 * 296, cut to 270. An empty list has no content height and must not reach the
    // division.
    m_iThumbHeight = m_iContentHeight > 0 ? int(double(view) / m_iContentHeight * view) : view;
    if (!m_listTarget.isEmpty() && m_iThumbHeight < view) {
        m_rcThumb = QRect(width() - 7, int(double(m_iScrollPos) / m_iContentHeight * view) + 8, 6, m_iThumbHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(GetBtnCancelColor()));
        p.drawRoundedRect(m_rcThumb, 4, 4);
    } else {
        // An empty rectangle contains no point, so a press cannot start a thumb drag while all
        // rows fit.
        m_rcThumb = QRect();
    }
}

void DiscussGroupMoveTo::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragThumb) {
        // Puts the middle of the thumb at the pointer and scales track pixels up to content
        // pixels. With nine rows and y = 158 this is (158 - 135) / 296 * 324, cut to 25;
        // SetScrollPos limits the result.
        SetScrollPos(int(double(event->pos().y() - m_iThumbHeight / 2) / (height() - 16) * m_iContentHeight));
        return;
    }
    if (m_bDragContent) {
        ScrollBy(event->pos().y() - m_ptLast.y());
        // ScrollBy takes the step since the last move, so the reference point has to advance each
        // time.
        m_ptLast = event->pos();
        return;
    }
    m_hover = -1;
    for (int i = 0; i < m_listTarget.size(); ++i)
        if (m_listTarget[i].rcItem.contains(event->pos())) {
            m_hover = i;
            break;
        }
    update();
}

// A press on the thumb starts a scroll drag, one on a row moves the member at once, and one
// elsewhere, such as the padding, drags the content.
void DiscussGroupMoveTo::mousePressEvent(QMouseEvent* event)
{
    if (m_rcThumb.contains(event->pos())) {
        m_bDragThumb = true;
        return;
    }
    for (const DiscussionGroupData& t : m_listTarget) {
        if (!t.rcItem.contains(event->pos()))
            continue;
        CKoSignalHelper::GetInstance().SetMemerGroupStatus(t.strGroupId.toUtf8().toStdString(),
                                                           m_uuid.toUtf8().toStdString(),
                                                           m_name.toUtf8().toStdString(), m_status);
        hide();
        return;
    }
    m_bDragContent = true;
    m_ptLast = event->pos();
}

void DiscussGroupMoveTo::mouseReleaseEvent(QMouseEvent*)
{
    m_bDragThumb = false;
    m_bDragContent = false;
}

void DiscussGroupMoveTo::leaveEvent(QEvent*) { update(); }

void DiscussGroupMoveTo::wheelEvent(QWheelEvent* event)
{
    // Pixel deltas are used directly when the device gives them. Otherwise the angle is turned
    // into degrees, one pixel each: a usual notch of 120 scrolls 15 pixels.
    if (!event->pixelDelta().isNull())
        ScrollBy(event->pixelDelta().y());
    else if (!(event->angleDelta() / 8).isNull())
        ScrollBy((event->angleDelta() / 8).y());
    event->accept();
}

// ---- the message to all groups ---------------------------------------------------

DlgDisGrpChat::DlgDisGrpChat(QWidget* parent) : QWidget(parent)
{
    InitGroupDiscussionResources();
    setObjectName(QStringLiteral("DlgDisGrpChatClass"));
    setWindowTitle(QStringLiteral("DlgDisGrpChat"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->resize(520, 222);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    labelSendTo = groupdiscuss::MakeNamed<QLabel>(frame, "labelSendTo", QRect(20, 10, 161, 31), tr("发送全体消息"));
    plainTextEdit = groupdiscuss::MakeNamed<QPlainTextEdit>(frame, "plainTextEdit", QRect(20, 48, 480, 100));
    plainTextEdit->setPlaceholderText(tr("向所有讨论组发送消息..."));
    pushButtonCancel =
        groupdiscuss::MakeNamed<QPushButton>(frame, "pushButtonCancel", QRect(290, 170, 100, 34), tr("取消"));
    pushButtonSend = groupdiscuss::MakeNamed<QPushButton>(frame, "pushButtonSend", QRect(400, 170, 100, 34), tr("发送"));
    // Only frameless: the panel stays a child drawn inside the discussion window.
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/DlgDisGrpChat.qss"));
    plainTextEdit->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{width:7px;background:transparent;border:none;}QScrollBar::handle:vertical{min-height:"
        "20px;background:#32FFFFFF;border-radius:3px;width:6px}QScrollBar::handle:vertical:hover{background:#"
        "32FFFFFF;}QScrollBar::add-line:vertical{border:none;background:transparent;}QScrollBar::sub-line:vertical{"
        "border:none;background:transparent;}QScrollBar::add-page:vertical{background:transparent;}QScrollBar::sub-"
        "page:vertical{background:transparent;}"));
    plainTextEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // Lets eventFilter take the Enter keys before the edit box turns them into line breaks.
    plainTextEdit->installEventFilter(this);
    // Runs on every change of the text, pasting and the clear after a send included.
    connect(plainTextEdit, &QPlainTextEdit::textChanged, this,
            [this] { QGlobalFunc::SetTextEditMaxLength(plainTextEdit, 2000); });
    QGlobalFunc::AddShadowFrame(this, frame, 8, false, false);
    connect(pushButtonSend, &QPushButton::clicked, this, &DlgDisGrpChat::on_pushButtonSend_clicked);
    connect(pushButtonCancel, &QPushButton::clicked, this, &DlgDisGrpChat::on_pushButtonCancel_clicked);
}

// Enter sends, also from the number pad; with Ctrl it adds a line break at the end of the text,
// wherever the cursor was, and moves the cursor there. Returning true keeps the edit box from
// handling the key as well.
bool DlgDisGrpChat::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == plainTextEdit && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier) {
                QTextCursor cursor = plainTextEdit->textCursor();
                cursor.movePosition(QTextCursor::End);
                cursor.insertText(QStringLiteral("\n"));
                plainTextEdit->setTextCursor(cursor);
            } else {
                on_pushButtonSend_clicked();
            }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DlgDisGrpChat::on_pushButtonSend_clicked()
{
    qInfo() << "send to_all_msg";
    const QByteArray text = plainTextEdit->toPlainText().toUtf8();
    // Only a text of no characters is refused here; blanks and line breaks count as content.
    if (text.isEmpty()) {
        Toast::showTipMeetingRoom(tr("发送消息不能为空"), nullptr, nullptr, QString(), 3000, true);
        return;
    }
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    const QString sender = me ? me->GetName() : QString();
    // The size is in UTF-8 bytes, not characters: a Chinese character of three bytes becomes four
    // Base64 characters.
    const std::string message =
        QGlobalFunc::Base64Encode(reinterpret_cast<const unsigned char*>(text.constData()), size_t(text.size()));
    // Zero means success. On any other result the panel stays open with its text, so the user can
    // try again.
    if (CKoSignalHelper::GetInstance().SendDiscussionGroupAllMsg(sender.toStdString(), message) == 0) {
        hide();
        plainTextEdit->clear();
    } else {
        Toast::showTipMeetingRoom(tr("发送全体消息失败"), nullptr, nullptr, QString(), 3000, true);
    }
}

// The text is kept and is there again when the panel is next shown.
void DlgDisGrpChat::on_pushButtonCancel_clicked() { hide(); }
