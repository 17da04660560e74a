/*
 * Lets the user pick one of three annotation modes and sends the matching request through the
 * signal helper. On show, RefreshSelect turns the meeting's current edit control value into a
 * selected button. Clicks on the options go through Choose and change only the local selection and
 * layout. testShowSelect both redraws and sends, and runs from RefreshSelect as well as from OK.
 * m_pSelBtn carries the selection between these steps, and m_pLastSelBtn holds the one that Cancel
 * returns to.
 */
#include "dlgwhiteboardannotationauth.h"

#include "common/toast.h"
#include "common/utility.h"
#include "dlgwhiteboardannotationlist.h"
#include "dlgwhiteboardmemberlist.h"
#include "qglobaldata.h"
#include "videoctrl.h"
#include "windowdrag.h"

#include <KoMTGSignalV103/IMTGSignal.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

namespace {

// Shared by every instance, as one remembered drag point.
QPoint g_ptDrag;

// Qt does not re-evaluate property selectors such as [css="myPress"] when a dynamic property
// changes. Removing and reapplying the style forces that; without it the button would keep its old
// colours.
void SetCss(QPushButton* button, const char* value)
{
    button->setProperty("css", QString::fromLatin1(value));
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace

DlgWhiteBoardAnnotationAuth::DlgWhiteBoardAnnotationAuth(QWidget* parent) : QWidget(parent)
{
    BuildForm();
    ApplyLook();
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog | Qt::WindowStaysOnTopHint);
    hide();
    pushButton->setEnabled(true);
    pushButton->hide();
    // Starting value for the first show: RefreshSelect leaves the selection alone when the edit
    // control value is not 0, 1 or 2, so the pointer must already name a button.
    m_pSelBtn = pushButtonAll;
    // The widget filters its own events, so eventFilter sees mouse input for window dragging
    // before the normal handlers do.
    installEventFilter(this);
    m_pAnnotationList = new DlgWhiteBoardAnnotationList(frame);
    m_pAnnotationList->setFixedSize(368, 110);
    m_pAnnotationList->move(0, 0);
    m_pAnnotationList->hide();
    // Shrinks the label from its 321 pixel form width to the width of its text, which showEvent
    // needs in order to centre it.
    label->adjustSize();
    // These connects are what wires the slots. The names also fit Qt's connectSlotsByName pattern,
    // so adding that call would run each slot twice per click.
    connect(pushButtonAll, &QPushButton::clicked, this, &DlgWhiteBoardAnnotationAuth::on_pushButtonAll_clicked);
    connect(pushButtonPart, &QPushButton::clicked, this, &DlgWhiteBoardAnnotationAuth::on_pushButtonPart_clicked);
    connect(pushButtonNoOther, &QPushButton::clicked, this,
            &DlgWhiteBoardAnnotationAuth::on_pushButtonNoOther_clicked);
    connect(toolButtonOk, &QToolButton::clicked, this, &DlgWhiteBoardAnnotationAuth::on_toolButtonOk_clicked);
    connect(toolButtonCancel, &QToolButton::clicked, this, &DlgWhiteBoardAnnotationAuth::on_toolButtonCancel_clicked);
    connect(pbClose, &QPushButton::clicked, this, &DlgWhiteBoardAnnotationAuth::on_pbClose_clicked);
}

DlgWhiteBoardAnnotationAuth::~DlgWhiteBoardAnnotationAuth()
{
    // The list is a child of frame. Deleting it here also takes it out of frame's child list, so
    // Qt's later cleanup does not delete it again.
    delete m_pAnnotationList;
}

void DlgWhiteBoardAnnotationAuth::BuildForm()
{
    setObjectName(QStringLiteral("DlgWhiteBoardAnnotationAuth"));
    resize(400, 393);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    frame->setGeometry(0, 0, 400, 393);
    label = new QLabel(tr("白板批注权限设置"), frame);
    label->setObjectName(QStringLiteral("label"));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(40, 20, 321, 31);
    pbClose = new QPushButton(frame);
    pbClose->setObjectName(QStringLiteral("pbClose"));
    pbClose->setFlat(true);
    pbClose->setGeometry(370, 20, 20, 20);
    pushButtonAll = new QPushButton(tr("允许所有参会者批注"), frame);
    pushButtonAll->setObjectName(QStringLiteral("pushButtonAll"));
    pushButtonPart = new QPushButton(tr("允许部分参会者批注"), frame);
    pushButtonPart->setObjectName(QStringLiteral("pushButtonPart"));
    pushButtonNoOther = new QPushButton(tr("不允许其他参会者批注"), frame);
    pushButtonNoOther->setObjectName(QStringLiteral("pushButtonNoOther"));
    pushButton = new QPushButton(frame);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    pushButton->setFixedSize(20, 20);
    toolButtonCancel = new QToolButton(frame);
    toolButtonCancel->setObjectName(QStringLiteral("toolButtonCancel"));
    toolButtonCancel->setText(tr("取消"));
    toolButtonCancel->setGeometry(110, 340, 80, 34);
    toolButtonOk = new QToolButton(frame);
    toolButtonOk->setObjectName(QStringLiteral("toolButtonOk"));
    toolButtonOk->setText(tr("确定"));
    toolButtonOk->setGeometry(202, 340, 80, 34);
}

void DlgWhiteBoardAnnotationAuth::ApplyLook()
{
    const bool light = IsNewSkin();
    // Without a selector this sheet reaches the child widgets too; the sheets set on single
    // children below override it.
    setStyleSheet(QStringLiteral("border-radius: 4px;background-color: %1;").arg(GetDlgBkColor()));
    const QString normal = light ? QStringLiteral("#F7F7F7") : QStringLiteral("#1AFFFFFF");
    const QString active = light ? QStringLiteral("#F0F0F0") : QStringLiteral("#5998FF");
    const QString text = light ? QStringLiteral("#262626") : QStringLiteral("#E0E0E0");
    for (QPushButton* b : {pushButtonAll, pushButtonPart, pushButtonNoOther}) {
        const QString id = QLatin1Char('#') + b->objectName();
        // The css values in these selectors must match the strings passed to SetCss. The Limit
        // rule stands last, so at equal specificity it wins over hover and myPress.
        b->setStyleSheet(QStringLiteral("%1{background:%2;color:%3;font-size:14px;border-radius:4px;}"
                                        "%1:hover,%1:pressed,%1[css=\"myPress\"]{background:%4;}"
                                        "%1[css=\"Limit\"]{background:#565E6C;}")
                             .arg(id, normal, text, light ? QStringLiteral("#F0F0F0") : active));
    }
    const QString mark = light ? QStringLiteral(":/Image/skin2/WhiteBoard/wb_annotation_select.svg")
                               : QStringLiteral(":/Image/WhiteBoard/wb_annotation_select.png");
    pushButton->setStyleSheet(QStringLiteral("border:none;image:url(%1);").arg(mark));
    pbClose->setStyleSheet(QStringLiteral("border:none;image:url(:/Image/close_20x20.svg);"));
    if (light) {
        label->setStyleSheet(QStringLiteral("#label{font-size: 16px;color: #262626;}"));
        toolButtonCancel->setStyleSheet(
            QStringLiteral("#toolButtonCancel{border:1px solid %1;color:%2;background:%3;border-radius:4px;}"
                           "#toolButtonCancel:hover{background:%4;}#toolButtonCancel:pressed{background:%5;}")
                .arg(GetBtnCancelBorderColor(), GetLightFontColor(), GetBtnCancelNormalColor(),
                     GetBtnCancelHoverColor(), GetBtnCancelPressedColor()));
        toolButtonOk->setStyleSheet(
            QStringLiteral("#toolButtonOk{background:%1;color:#FFFFFF;border-radius:4px;}"
                           "#toolButtonOk:hover{background:%2;}#toolButtonOk:pressed{background:%3;}")
                .arg(GetBtnOkColor(), GetHoverBtnOkColor(), GetPressedBtnOkColor()));
        frame->setStyleSheet(QStringLiteral("#frame{background:%1;border-radius:4px;}").arg(GetDlgBkColor()));
    } else {
        label->setStyleSheet(QStringLiteral("#label{font-size: 16px;color: #FFFFFF;}"));
        toolButtonCancel->setStyleSheet(
            QStringLiteral("#toolButtonCancel{background:#565E6C;color:#FFFFFF;font-size:14px;border-radius:4px;}"));
        toolButtonOk->setStyleSheet(
            QStringLiteral("#toolButtonOk{background:#5998FF;color:#FFFFFF;font-size:14px;border-radius:4px;}"));
    }
}

// Asks the signal helper at each call and keeps no copy. A value above zero shuts off the All
// choice, both in its click handler and in testShowSelect.
int DlgWhiteBoardAnnotationAuth::EditControlLimit()
{
    return CKoSignalHelper::GetInstance().GetCurMeetingInfo().edit_control_limit;
}

// Stacks the options from y = 70 in steps of 48, a 36 pixel button and a 12 pixel gap: All at 70,
// Part at 118, the next item at 166. With Part selected the 110 pixel list takes 166 and pushes
// the last button to 288, where it ends at 324, above the OK row at 340. Otherwise the last button
// itself sits at 166.
void DlgWhiteBoardAnnotationAuth::ResetLayout()
{
    int y = 70;
    pushButtonAll->move(16, y);
    pushButtonAll->setFixedSize(368, 36);
    y += 36 + 12;
    pushButtonPart->move(16, y);
    pushButtonPart->setFixedSize(368, 36);
    y += 36 + 12;
    if (m_pSelBtn == pushButtonPart) {
        m_pAnnotationList->move(16, y);
        m_pAnnotationList->showNormal();
        m_pAnnotationList->raise();
        y += m_pAnnotationList->height() + 12;
    } else {
        // Hiding the list also closes its attendee picker, through the list's hideEvent.
        m_pAnnotationList->hide();
    }
    pushButtonNoOther->move(16, y);
    pushButtonNoOther->setFixedSize(368, 36);
}

// Reads the selected button's geometry, so ResetLayout has to run first. For All at (16, 70),
// sized 368 by 36, the 20 pixel mark lands at x = 16 + 368 - 60 = 324 and y = 70 + (36 - 20) / 2 =
// 78.
void DlgWhiteBoardAnnotationAuth::MoveSelectMark()
{
    QPushButton* b = m_pSelBtn;
    if (b == pushButtonAll || b == pushButtonPart || b == pushButtonNoOther)
        pushButton->move(b->x() + b->width() - 60, b->y() + (b->height() - pushButton->height()) / 2);
    pushButton->showNormal();
    pushButton->raise();
}

std::vector<BoardUserInfo> DlgWhiteBoardAnnotationAuth::PartCommentUsers()
{
    std::vector<BoardUserInfo> users;
    CVideoCtrl* add = m_pAnnotationList->AddEntry();
    // GetSelMembers drops departed participants before returning, so the records read below were
    // still in the meeting at that moment. The result is empty when only the add entry is left.
    for (CVideoCtrl* ctrl : m_pAnnotationList->GetSelMembers()) {
        // The add cell is no attendee: it never goes on the wire.
        if (ctrl == add)
            continue;
        BoardUserInfo user;
        user.uuid = ctrl->GetUserId();
        user.nick_name = ctrl->GetName().toStdString();
        users.push_back(user);
    }
    return users;
}

void DlgWhiteBoardAnnotationAuth::testShowSelect()
{
    // With All selected and a positive edit control limit, the All handler returns before Choose,
    // so these two calls are what still place the buttons and the mark.
    ResetLayout();
    MoveSelectMark();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    if (m_pSelBtn == pushButtonAll) {
        on_pushButtonAll_clicked();
        signal.RequestAllowAllComments();
    } else if (m_pSelBtn == pushButtonNoOther) {
        on_pushButtonNoOther_clicked();
        signal.RequestForbidAllComments();
    } else if (m_pSelBtn == pushButtonPart) {
        on_pushButtonPart_clicked();
        signal.RequestSetPartComments(PartCommentUsers());
    }
    pushButton->showNormal();
    pushButton->raise();
    // Has to follow the handlers above: Choose rewrites the css property of all three buttons and
    // would wipe out the Limit look.
    if (EditControlLimit() > 0) {
        qInfo() << "[APP]Limit setProperty";
        SetCss(pushButtonAll, "Limit");
        pushButtonAll->setEnabled(false);
    } else {
        pushButtonAll->setEnabled(true);
    }
}

void DlgWhiteBoardAnnotationAuth::RefreshSelect()
{
    // 0 means nobody else, 1 some attendees, 2 all attendees. Another value keeps the selection
    // already held.
    switch (CKoSignalHelper::GetInstance().GetCurrentEditControl()) {
    case 0:
        m_pSelBtn = pushButtonNoOther;
        break;
    case 1:
        m_pSelBtn = pushButtonPart;
        break;
    case 2:
        m_pSelBtn = pushButtonAll;
        break;
    default:
        break;
    }
    testShowSelect();
    // Remembered on each show, so that Cancel can undo option clicks made while the panel was
    // open.
    m_pLastSelBtn = m_pSelBtn;
}

void DlgWhiteBoardAnnotationAuth::Choose(QPushButton* button)
{
    m_pSelBtn = button;
    // Gives exactly one button the pressed look. After a click on Part, Part holds "myPress" while
    // the other two hold an empty string, which matches neither css rule.
    for (QPushButton* b : {pushButtonAll, pushButtonPart, pushButtonNoOther})
        SetCss(b, b == button ? "myPress" : "");
    ResetLayout();
    MoveSelectMark();
}

void DlgWhiteBoardAnnotationAuth::on_pushButtonAll_clicked()
{
    if (EditControlLimit() > 0)
        return;
    Choose(pushButtonAll);
}

void DlgWhiteBoardAnnotationAuth::on_pushButtonPart_clicked()
{
    Choose(pushButtonPart);
}

void DlgWhiteBoardAnnotationAuth::on_pushButtonNoOther_clicked()
{
    Choose(pushButtonNoOther);
}

void DlgWhiteBoardAnnotationAuth::on_toolButtonOk_clicked()
{
    // The check comes before hide(), so the panel stays open with the message and the user can
    // still add someone. The count is taken from the member picker, not from the annotation list.
    if (m_pSelBtn == pushButtonPart && DlgWhiteBoardMemberList::SelectedRemoteCount() == 0) {
        Toast::showTipMeetingRoom(tr("请至少添加一个参会者"), this, nullptr, QString(), 3000, true);
        return;
    }
    hide();
    testShowSelect();
}

void DlgWhiteBoardAnnotationAuth::on_toolButtonCancel_clicked()
{
    hide();
    // Nothing is sent here; the selection goes back to the one RefreshSelect stored when the panel
    // was shown.
    m_pSelBtn = m_pLastSelBtn;
}

void DlgWhiteBoardAnnotationAuth::on_pbClose_clicked()
{
    // Leaves m_pSelBtn as last clicked and sends nothing; the next showEvent reads the meeting's
    // value again.
    close();
}

void DlgWhiteBoardAnnotationAuth::showEvent(QShowEvent*)
{
    // Centres the title in the 400 pixel frame: a label 120 wide starts at 140. The close button
    // moves to x = 400 - 20 - 18 = 362.
    label->move(frame->x() + (frame->width() - label->width()) / 2, 20);
    pbClose->move(frame->width() - pbClose->width() - 18, 18);
    RefreshSelect();
}

bool DlgWhiteBoardAnnotationAuth::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this)
        FollowWindowDrag(this, event, g_ptDrag);
    return QWidget::eventFilter(watched, event);
}
