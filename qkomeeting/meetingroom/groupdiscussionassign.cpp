/*
 * Shows a small pop-up in which members are searched, chosen and assigned to one group.
 * SetAssignData supplies the group id and the candidates and has to come before OK is used. The
 * choice lives in the list widget, whose SelectMember signal drives the state of the OK button. OK
 * sends one request per chosen member through the signal helper and changes no group data here;
 * the pop-up also hides when it loses activation.
 */
#include "groupdiscussionassign.h"

#include "assignmywidget.h"
#include "common/utility.h"
#include "roomcontrolsresources.h"

#include <komeetingdll/kosignalhelper.h>

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>

GroupDiscussionAssign::GroupDiscussionAssign(QWidget* parent) : QWidget(parent)
{
    InitRoomControlsResources();
    setObjectName(QStringLiteral("GroupDiscussionAssignClass"));
    setWindowTitle(QStringLiteral("GroupDiscussionAssign"));
    resize(160, 328);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 160, 328);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Raised);
    lineEditSearch = new QLineEdit(frame);
    lineEditSearch->setObjectName(QStringLiteral("lineEditSearch"));
    lineEditSearch->setGeometry(12, 12, 136, 32);
    pbCancel = new QPushButton(tr("取消"), frame);
    pbCancel->setObjectName(QStringLiteral("pbCancel"));
    pbCancel->setGeometry(12, 284, 64, 32);
    pbOK = new QPushButton(tr("确定"), frame);
    pbOK->setObjectName(QStringLiteral("pbOK"));
    pbOK->setGeometry(84, 284, 64, 32);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/GroupDiscussionAssign.qss"));
    m_list = new AssignMyWidget(this);
    // The search field ends at 12 + 32 = 44, which leaves a gap of 8 above the list. The buttons
    // start at 284, so the list has 232 pixels before it would reach them.
    m_list->move(12, 52);

    lineEditSearch->addAction(QIcon(QStringLiteral(":/Image/sousuo_2x.png")), QLineEdit::LeadingPosition);
    lineEditSearch->setAttribute(Qt::WA_MacShowFocusRect, false);
    lineEditSearch->setPlaceholderText(tr("搜索"));
    lineEditSearch->setContextMenuPolicy(Qt::NoContextMenu);
    lineEditSearch->setStyleSheet(QStringLiteral("background:%1;color:%2;border: 0px solid %3;")
                                      .arg(GetWidgetBkColor(), GetFontColor(false), GetWidgetBkColor()) +
                                  QStringLiteral("border: 0px solid white;") + QStringLiteral("border-radius: 4px;"));
    m_clear = new QAction(QIcon(QStringLiteral(":/Image/VideoSvg/btn_dele_search.svg")), QString(), this);
    connect(m_clear, &QAction::triggered, lineEditSearch, &QLineEdit::clear);
    connect(lineEditSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear action shows only while there is something to clear.
        if (text.isEmpty())
            lineEditSearch->removeAction(m_clear);
        else if (!lineEditSearch->actions().contains(m_clear))
            lineEditSearch->addAction(m_clear, QLineEdit::TrailingPosition);
        // Passed on for an empty text as well, so that clearing the field also clears the list's
        // search.
        m_list->SetSearchText(text);
    });
    // The window watches its own events, since eventFilter relies on its activation changes to
    // close it.
    installEventFilter(this);
    connect(m_list, &AssignMyWidget::SelectMember, this, &GroupDiscussionAssign::UpdateBtnState);
    connect(pbOK, &QPushButton::clicked, this, &GroupDiscussionAssign::on_pbOK_clicked);
    connect(pbCancel, &QPushButton::clicked, this, &GroupDiscussionAssign::on_pbCancel_clicked);
    // Nothing is chosen yet, so OK waits for the first SelectMember.
    pbOK->setEnabled(false);
}

void GroupDiscussionAssign::SetAssignData(const QString& groupId, const QVector<DiscussMemberItem>& members)
{
    // Kept until OK, where it is the target of every assignment.
    m_strGroupId = groupId;
    m_list->SetMembers(members);
}

void GroupDiscussionAssign::on_pbOK_clicked()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // The returned pointers refer to rows and are used at once, not stored. With no row chosen the
    // loop sends nothing.
    for (const DiscussionPersonData* row : m_list->GetSelectedMembers())
        signal.SetMemerGroupStatus(m_strGroupId.toUtf8().toStdString(), row->strUuid.toUtf8().toStdString(),
                                   row->strName.toUtf8().toStdString(), row->iStatus);
    // The next use starts with OK disabled until the list reports a selection again.
    pbOK->setEnabled(false);
    hide();
}

void GroupDiscussionAssign::on_pbCancel_clicked() { hide(); }

// Asks the list for its whole selection instead of tracking single clicks, so taking back the last
// choice disables OK again.
void GroupDiscussionAssign::UpdateBtnState() { pbOK->setEnabled(!m_list->GetSelectedMembers().isEmpty()); }

bool GroupDiscussionAssign::eventFilter(QObject* watched, QEvent* event)
{
    // A click elsewhere closes the pop-up.
    if (watched == this && event->type() == QEvent::ActivationChange && QApplication::activeWindow() != this)
        hide();
    return QWidget::eventFilter(watched, event);
}
