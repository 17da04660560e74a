/*
 * Builds the set-up dialog by hand, with fixed positions and no form file, and turns its choices
 * into one CreateDiscussionGroup request. The constructor makes the widgets, sets their limits and
 * connects them, then leaves the dialog hidden until a caller shows it. SetMaxGroups can later
 * change the limit, which moves both the spin box range and the hint below it. On the create
 * button the group count and the AllocationType number are read straight from the widgets, so no
 * copy of the choice is kept. The window has no system frame, so eventFilter does the dragging.
 */
#include "meetingroomgroupdiscussion.h"

#include "common/utility.h"
#include "groupdiscussiondialogs.h"
#include "meetingroomdialog.h"
#include "qglobalfunc.h"

#include <komeetingdll/kosignalhelper.h>

#include <QButtonGroup>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>


MeetingRoomGroupDiscussion::MeetingRoomGroupDiscussion(QWidget* parent) : QDialog(parent)
{
    InitGroupDiscussionResources();
    setObjectName(QStringLiteral("MeetingRoomGroupDiscussionClass"));
    setWindowTitle(QStringLiteral("MeetingRoomGroupDiscussion"));
    resize(520, 500);
    frmFrame = groupdiscuss::MakeNamed<QFrame>(this, "frmFrame", QRect(0, 0, 520, 500));
    frmFrame->setFrameShape(QFrame::StyledPanel);
    frmFrame->setFrameShadow(QFrame::Sunken);
    lblTitle = groupdiscuss::MakeNamed<QLabel>(frmFrame, "lblTitle", QRect(228, 20, 71, 20), tr("分组讨论"));
    lblTitle->setAlignment(Qt::AlignCenter);
    pbClose = groupdiscuss::MakeNamed<QPushButton>(frmFrame, "pbClose", QRect(484, 20, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIconSize(QSize(20, 20));
    lblGroups = groupdiscuss::MakeNamed<QLabel>(frmFrame, "lblGroups", QRect(20, 62, 181, 22), tr("讨论组个数"));
    spinBoxGroups = groupdiscuss::MakeNamed<QSpinBox>(frmFrame, "spinBoxGroups", QRect(20, 90, 100, 32));
    lblGroupsToast = groupdiscuss::MakeNamed<QLabel>(frmFrame, "lblGroupsToast", QRect(20, 130, 361, 16),
                                  tr("本场会议最多支持5个分组，如需更多请联系企业管理员"));
    lblMemberGroup = groupdiscuss::MakeNamed<QLabel>(frmFrame, "lblMemberGroup", QRect(20, 177, 56, 20), tr("成员分组"));
    radioAuto = groupdiscuss::MakeNamed<QRadioButton>(frmFrame, "radioAuto", QRect(20, 213, 140, 20), tr("自动分组"));
    radioHandle = groupdiscuss::MakeNamed<QRadioButton>(frmFrame, "radioHandle", QRect(20, 245, 80, 20), tr("手动分组"));
    radioFree = groupdiscuss::MakeNamed<QRadioButton>(frmFrame, "radioFree", QRect(20, 277, 120, 20), tr("参会者自由选择"));
    pbCancel = groupdiscuss::MakeNamed<QPushButton>(frmFrame, "pbCancel", QRect(174, 446, 80, 34), tr("取消"));
    pbSetUp = groupdiscuss::MakeNamed<QPushButton>(frmFrame, "pbSetUp", QRect(266, 446, 80, 34), tr("创建"));
    // The ids 0, 1 and 2 are the same numbers AllocationType returns, which reads the buttons
    // themselves; change both together.
    m_radios = new QButtonGroup(this);
    m_radios->setExclusive(true);
    m_radios->addButton(radioAuto, 0);
    m_radios->addButton(radioHandle, 1);
    m_radios->addButton(radioFree, 2);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroomgroupdiscussion.qss"));
    QGlobalFunc::MoveToAppCenter(this);
    // The range and the value are set before valueChanged is connected, so the slot does not run
    // for them and StepOnly is called by hand below.
    spinBoxGroups->setRange(1, 5);
    spinBoxGroups->setValue(2);
    spinBoxGroups->setFocusPolicy(Qt::NoFocus);
    groupdiscuss::StepOnly(spinBoxGroups);
    radioAuto->setChecked(true);
    for (QRadioButton* r : {radioAuto, radioHandle, radioFree})
        r->setProperty("platform", QStringLiteral("windows"));

    // The slot names follow the pattern of QMetaObject::connectSlotsByName, which is not called
    // here. Adding that call could connect a button twice, and one press on the create button
    // would then send two requests.
    connect(pbClose, &QPushButton::clicked, this, &MeetingRoomGroupDiscussion::on_pbClose_clicked);
    connect(pbCancel, &QPushButton::clicked, this, &MeetingRoomGroupDiscussion::on_pbCancel_clicked);
    connect(pbSetUp, &QPushButton::clicked, this, &MeetingRoomGroupDiscussion::on_pbSetUp_clicked);
    connect(spinBoxGroups, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MeetingRoomGroupDiscussion::onSpinBoxGroupsValueChange);
    installEventFilter(this);
    hide();
}

void MeetingRoomGroupDiscussion::SetMaxGroups(int maximum)
{
    // The inner max keeps the range valid for 0 or a negative maximum, which gives 1 to 1.
    // Lowering the limit also pulls the value down: with 5 chosen and a new maximum of 3, the box
    // goes to 3 and valueChanged fires.
    spinBoxGroups->setRange(1, std::max(1, maximum));
    lblGroupsToast->setText(tr("本场会议最多支持%1个分组，如需更多请联系企业管理员").arg(maximum));
}

int MeetingRoomGroupDiscussion::AllocationType() const
{
    if (radioHandle->isChecked())
        return 1;
    if (radioFree->isChecked())
        return 2;
    // Automatic is what remains when neither other button is checked; the constructor checks it,
    // and the exclusive group keeps one button checked.
    return 0;
}

void MeetingRoomGroupDiscussion::on_pbClose_clicked() { hide(); }

void MeetingRoomGroupDiscussion::on_pbCancel_clicked() { hide(); }

void MeetingRoomGroupDiscussion::on_pbSetUp_clicked()
{
    // The room hides the dialog once the server confirms.
    CKoSignalHelper::GetInstance().CreateDiscussionGroup(spinBoxGroups->value(), AllocationType());
}

void MeetingRoomGroupDiscussion::onSpinBoxGroupsValueChange(int) { groupdiscuss::StepOnly(spinBoxGroups); }

// The dialog filters its own events. Presses that a label or frame ignores are passed up by Qt and
// start a drag too, while the buttons keep theirs.
bool MeetingRoomGroupDiscussion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        auto* room = qobject_cast<MeetingRoomDialog*>(parentWidget());
        const bool roomResizing = room && room->GetChildDragLock();
        if (event->type() == QEvent::MouseButtonPress) {
            showNormal();
            raise();
            m_lastPos = static_cast<QMouseEvent*>(event)->globalPos();
            m_dragging = true;
        } else if (event->type() == QEvent::MouseMove) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (m_dragging && e->buttons() == Qt::LeftButton) {
                // Moves by the step since the last event: from (100, 100) to (110, 105) the window
                // shifts by (10, 5), and the new point becomes the base for the next step.
                move(pos() + (e->globalPos() - m_lastPos));
                m_lastPos = e->globalPos();
            }
        } else if (event->type() == QEvent::MouseButtonRelease && !roomResizing) {
            // While the room holds its drag lock a release leaves m_dragging set; the left-button
            // test above still stops moves made with no button down.
            m_dragging = false;
        }
    }
    return QDialog::eventFilter(watched, event);
}
