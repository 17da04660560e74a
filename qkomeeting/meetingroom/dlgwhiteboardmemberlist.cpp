/*
 * Builds a frameless picker window that stays on top, lets the user search and choose attendees,
 * and checks the number of choices on OK. Search text leaves through a signal of the global hub,
 * while the choices come back as flags on the video controls in the hub's shared map, read under
 * its mutex. The dialog therefore holds no selection of its own, and its buttons end by hiding or
 * closing it without changing those flags. Construction runs in a fixed order: the form first,
 * then the attendee list inside its frame, the connections and the skin.
 */
#include "dlgwhiteboardmemberlist.h"

#include "attendeemywidget.h"
#include "common/toast.h"
#include "common/utility.h"
#include "qglobaldata.h"
#include "videoctrl.h"
#include "windowdrag.h"

#include <komeetingdll/kosignalhelper.h>

#include <QAction>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

namespace {

// "font-family" added inside the sheet's last block.
QString WithYaHei(const QString& sheet)
{
    QString s = sheet.trimmed();
    if (s.endsWith(QLatin1Char('\n')))
        s.chop(1);
    // A closing brace is taken off, the font line is added and the brace is put back, so the
    // declaration lands inside the last block. "#a{color:red;}" becomes "#a{color:red;", a line
    // break and "font-family: Microsoft YaHei;}". A sheet without braces, such as the label's,
    // just gets the line at its end. The last declaration must end with a semicolon, or the font
    // line would run into it.
    const bool closed = s.endsWith(QLatin1Char('}'));
    if (closed)
        s.chop(1);
    s += QStringLiteral("\nfont-family: Microsoft YaHei;");
    if (closed)
        s += QLatin1Char('}');
    return s;
}

// Makes the style drop what it worked out for the widget and evaluate the current rules again.
void Repolish(QWidget* w)
{
    w->style()->unpolish(w);
    w->style()->polish(w);
}

} // namespace

DlgWhiteBoardMemberList::DlgWhiteBoardMemberList(QWidget* parent) : QWidget(parent)
{
    // Must run first, because everything below dereferences the child widgets it creates.
    BuildForm();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowStaysOnTopHint);
    hide();
    // The list fills the frame, 368 by 311 as set in BuildForm. There is no layout, so a later
    // resize of the frame would not carry over to the list.
    m_pAttendeeList = new AttendeeMyWidget(frame);
    m_pAttendeeList->setGeometry(0, 0, frame->width(), frame->height());
    m_pAttendeeList->SetForWhiteBoard(true);
    m_pAttendeeList->SetColor(QColor(GetDlgBkColor()));
    // The dialog filters its own events, which lets eventFilter see mouse moves before the normal
    // handlers do.
    installEventFilter(this);
    searchLineEdit->addAction(QIcon(QStringLiteral(":/Image/sousuo_2x.png")), QLineEdit::LeadingPosition);
    searchLineEdit->setAttribute(Qt::WA_MacShowFocusRect, false);
    searchLineEdit->setPlaceholderText(tr("搜索"));
    searchLineEdit->setContextMenuPolicy(Qt::NoContextMenu);
    // The action is owned by the dialog and not yet attached to the edit. The text handler
    // attaches and detaches it, and detaching does not delete it.
    m_pClearAction = new QAction(QIcon(QStringLiteral(":/Image/VideoSvg/btn_dele_search.svg")), QString(), this);
    connect(m_pClearAction, &QAction::triggered, searchLineEdit, &QLineEdit::clear);
    // These explicit connections are what wires the slots. Their names also fit Qt's
    // on_object_signal pattern, so adding a connectSlotsByName call would run each of them twice
    // per signal.
    connect(searchLineEdit, &QLineEdit::textChanged, this, &DlgWhiteBoardMemberList::on_searchLineEdit_textChanged);
    connect(toolButtonOk, &QToolButton::clicked, this, &DlgWhiteBoardMemberList::on_toolButtonOk_clicked);
    connect(toolButtonCancel, &QToolButton::clicked, this, &DlgWhiteBoardMemberList::on_toolButtonCancel_clicked);
    connect(pbClose, &QPushButton::clicked, this, &DlgWhiteBoardMemberList::on_pbClose_clicked);
    // Needs the sheets from BuildForm in place, since one of its branches extends them. It expects
    // to run once, as a second pass there would append the font line again.
    ApplySkin();
}

DlgWhiteBoardMemberList::~DlgWhiteBoardMemberList()
{
    // The list is also a child of the frame. Deleting it here takes it out of its parent, so the
    // later clean-up of children does not delete it a second time.
    delete m_pAttendeeList;
}

void DlgWhiteBoardMemberList::BuildForm()
{
    setObjectName(QStringLiteral("DlgWhiteBoardMemberList"));
    resize(400, 460);
    // The colour is in alpha-first form: the leading 00 makes the window itself fully transparent,
    // and the visible rounded panel is frameWidget.
    setStyleSheet(QStringLiteral("#DlgWhiteBoardMemberList{background:#002A2E36;border-radius:4px;}"));
    frameWidget = new QFrame(this);
    frameWidget->setObjectName(QStringLiteral("frameWidget"));
    frameWidget->setFrameShape(QFrame::StyledPanel);
    frameWidget->setFrameShadow(QFrame::Raised);
    frameWidget->setGeometry(0, 0, 400, 460);
    // The id selector keeps the background on the panel, so the close button inside it does not
    // inherit it.
    frameWidget->setStyleSheet(QStringLiteral("#frameWidget{background:#2A2E36;border-radius:4px;}"));
    label = new QLabel(tr("参会者"), this);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(50, 10, 291, 21);
    label->setStyleSheet(QStringLiteral("font-size: 16px;color: #FFFFFF;"));
    pbClose = new QPushButton(frameWidget);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setFlat(true);
    pbClose->setGeometry(370, 10, 20, 20);
    pbClose->setStyleSheet(QStringLiteral("border:none;image:url(:/Image/close_20x20.svg);"));
    searchLineEdit = new QLineEdit(this);
    searchLineEdit->setObjectName(QStringLiteral("searchLineEdit"));
    searchLineEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchLineEdit->setGeometry(20, 40, 360, 35);
    // Alpha 0x19 is 25 of 255, roughly a tenth of white over the dark panel.
    searchLineEdit->setStyleSheet(QStringLiteral(
        "#searchLineEdit{background:#19FFFFFF;border-radius:4px;color:#E0E0E0;font-size:14px;}"));
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setGeometry(20, 80, 368, 311);
    toolButtonCancel = new QToolButton(this);
    toolButtonCancel->setObjectName(QStringLiteral("toolButtonCancel"));
    toolButtonCancel->setText(tr("关闭"));
    toolButtonCancel->setGeometry(120, 407, 80, 34);
    toolButtonCancel->setStyleSheet(
        QStringLiteral("#toolButtonCancel{background:#565E6C;color:#FFFFFF;font-size:14px;border-radius:4px;}"));
    toolButtonOk = new QToolButton(this);
    toolButtonOk->setObjectName(QStringLiteral("toolButtonOk"));
    toolButtonOk->setText(tr("确定"));
    toolButtonOk->setGeometry(210, 407, 80, 34);
    toolButtonOk->setStyleSheet(
        QStringLiteral("#toolButtonOk{background:#5998FF;color:#FFFFFF;font-size:14px;border-radius:4px;}"));
    // The panel covers the whole window and is a sibling of the label, the edit and the buttons,
    // so it has to stay at the bottom of the stack to leave them visible and clickable.
    frameWidget->lower();
}

void DlgWhiteBoardMemberList::ApplySkin()
{
    if (IsNewSkin()) {
        label->setStyleSheet(
            QStringLiteral("font-family: Microsoft YaHei;font-size: 16px;color: #262626;background-color: #00FFFFFF; "));
        searchLineEdit->setStyleSheet(QStringLiteral(
            "#searchLineEdit{font-family: Microsoft YaHei;font-size: 14px;background:#F7F7F7;border-radius:4px;}"));
        frameWidget->setStyleSheet(QStringLiteral("#frameWidget{background-color: #FFFFFF; border-radius:4px;}"));
        // All five colours go into one arg call, which fills the places in a single pass; chained
        // calls would also replace a place marker that came in with an earlier value.
        toolButtonCancel->setStyleSheet(
            QStringLiteral("#toolButtonCancel{border:1px solid %1;color:%2;background:%3;border-radius:4px;}"
                           "#toolButtonCancel:hover{background:%4;}#toolButtonCancel:pressed{background:%5;}")
                .arg(GetBtnCancelBorderColor(), GetLightFontColor(), GetBtnCancelNormalColor(),
                     GetBtnCancelHoverColor(), GetBtnCancelPressedColor()));
        toolButtonOk->setStyleSheet(
            QStringLiteral("#toolButtonOk{background:%1;color:#FFFFFF;border-radius:4px;}"
                           "#toolButtonOk:hover{background:%2;}#toolButtonOk:pressed{background:%3;}")
                .arg(GetBtnOkColor(), GetHoverBtnOkColor(), GetPressedBtnOkColor()));
    } else {
        // This branch keeps the dark sheets from BuildForm and adds the font to the four widgets
        // with text. The panel has none and is left out.
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(searchLineEdit),
                           static_cast<QWidget*>(toolButtonCancel), static_cast<QWidget*>(toolButtonOk)})
            w->setStyleSheet(WithYaHei(w->styleSheet()));
    }
    for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(searchLineEdit),
                       static_cast<QWidget*>(frameWidget), static_cast<QWidget*>(toolButtonCancel),
                       static_cast<QWidget*>(toolButtonOk)})
        Repolish(w);
}

int DlgWhiteBoardMemberList::SelectedRemoteCount()
{
    QGlobalData* hub = QGlobalData::Instance();
    CVideoCtrl* me = hub->GetMyVideoCtrl();
    // Held for the whole walk, because the map is shared through the hub. The result is a snapshot
    // that may be outdated once the lock is released.
    QMutexLocker lock(&hub->m_mutexUserVideo);
    int count = 0;
    // Null entries and the local user's own control are passed over. With a null entry, the own
    // control chosen, two others chosen and one not chosen, the count is 2.
    for (const auto& entry : hub->m_UserVideoMap)
        if (entry.second != nullptr && entry.second != me && entry.second->m_bAnnotateSelected)
            ++count;
    return count;
}

void DlgWhiteBoardMemberList::on_searchLineEdit_textChanged(const QString& text)
{
    // Sent for an empty text too, so that receivers learn that the search has ended.
    emit QGlobalData::Instance()->sigSearchAttendeeListByText(text);
    if (text.isEmpty())
        searchLineEdit->removeAction(m_pClearAction);
    else
        searchLineEdit->addAction(m_pClearAction, QLineEdit::TrailingPosition);
}

void DlgWhiteBoardMemberList::on_toolButtonOk_clicked()
{
    const int count = SelectedRemoteCount();
    const int limit = CKoSignalHelper::GetInstance().GetCurMeetingInfo().edit_control_limit;
    // A limit of zero or less means no upper bound. With a limit of 3, four chosen attendees bring
    // up the tip and leave the dialog open, while three are accepted. The local user does not
    // count towards either check.
    if (limit > 0 && count > limit)
        Toast::showTipMeetingRoom(tr("超过最大可选择数量"), this, nullptr, QString(), 3000, true);
    else if (count == 0)
        Toast::showTipMeetingRoom(tr("请至少添加一个参会者"), this, nullptr, QString(), 3000, true);
    else
        hide();
}

void DlgWhiteBoardMemberList::on_toolButtonCancel_clicked()
{
    hide();
}

void DlgWhiteBoardMemberList::on_pbClose_clicked()
{
    // Unlike hide, this sends a close event first. The constructor does not set WA_DeleteOnClose,
    // so the object survives and can be shown again.
    close();
}

void DlgWhiteBoardMemberList::showEvent(QShowEvent*)
{
    // Text left from the last use is cleared, which runs the text handler and so resets the search
    // as well. If the edit is already empty, no textChanged is emitted.
    searchLineEdit->setText(QString());
}

bool DlgWhiteBoardMemberList::eventFilter(QObject* watched, QEvent* event)
{
    // The drag position lives in m_ptDrag between events. The event still goes on to its normal
    // handling afterwards.
    if (watched == this)
        FollowWindowDrag(this, event, m_ptDrag);
    return QWidget::eventFilter(watched, event);
}
