/*
 * Builds the windows of a group discussion in code, at fixed pixel positions, and wires up their
 * buttons. The settings dialog sends nothing itself: its widgets are the state, GetSettings turns
 * them into numbers, and SaveSettings keeps a copy that cancelling puts back. The end question and
 * the members' countdown call the CKoSignalHelper singleton directly and then hide. The
 * countdown's number is polled from CGlobal by a timer, and the loading overlay hides itself after
 * a time limit. The constructors first load the embedded resources.
 */
#include "groupdiscussiondialogs.h"

#include "commonresources.h"
#include "common/utility.h"
#include "loadinganimation.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/globalsubtitledata.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

// A plain global function, because Q_INIT_RESOURCE declares a symbol where it is used and does not
// work inside a namespace.
static void InitGroupDiscussionOnce()
{
    Q_INIT_RESOURCE(groupdiscussion);
}

void InitGroupDiscussionResources()
{
    // A function-local static runs the lambda on the first call alone, so the constructors can all
    // call this freely.
    static const bool done = [] {
        InitCommonResources();
        InitGroupDiscussionOnce();
        return true;
    }();
    (void)done;
}

// A field added to DiscussionSettings has to be added here too, or two settings that differ only
// in it count as equal.
bool operator==(const DiscussionSettings& a, const DiscussionSettings& b)
{
    return a.allowChoose == b.allowChoose && a.autoJoinDiscuss == b.autoJoinDiscuss && a.freeReturn == b.freeReturn &&
           a.timedEndMinutes == b.timedEndMinutes && a.timedEndRemind == b.timedEndRemind &&
           a.countdownSeconds == b.countdownSeconds;
}

using groupdiscuss::StepOnly;

namespace {

QPushButton* CloseButton(QWidget* parent, int x)
{
    auto* b = groupdiscuss::MakeNamed<QPushButton>(parent, "pushButtonClose", QRect(x, 20, 20, 20));
    b->setFlat(true);
    b->setIconSize(QSize(20, 20));
    b->setAutoDefault(true);
    b->setDefault(false);
    b->setStyleSheet(QStringLiteral("background-repeat: no-repeat;border: none;image: url(':/Image/login/guanbi "
                                    "copy 2_2x.svg');padding: 0px; "));
    return b;
}

// Qt::Dialog turns even a QWidget with a parent into a window of its own, which the countdown and
// the loading overlay rely on. setWindowFlags hides a visible widget, so this belongs in a
// constructor, before the first show.
void FramelessDialogLook(QWidget* w)
{
    w->setWindowFlags(w->windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    w->setAttribute(Qt::WA_TranslucentBackground);
}

} // namespace

void groupdiscuss::StepOnly(QSpinBox* spin)
{
    // QSpinBox keeps its text in a child QLineEdit, found here by type because the accessor is
    // protected. Only that edit is made read-only, so this does not block the arrows.
    QLineEdit* edit = spin->findChild<QLineEdit*>();
    if (!edit)
        return;
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setStyleSheet(QStringLiteral("QLineEdit{color:#FFFFFF;selection-color:#FFFFFF;}"));
}

// The children belong to the dialog through their Qt parent. Signals are connected last, so the
// starting values run no handler and have to agree by themselves: the time limit starts off, hence
// its read-only spin box and disabled reminder.
MeetingRoomGroupDiscussionSetting::MeetingRoomGroupDiscussionSetting(QWidget* parent) : QDialog(parent)
{
    InitGroupDiscussionResources();
    resize(440, 364);
    FramelessDialogLook(this);
    lblTitle = groupdiscuss::MakeNamed<QLabel>(this, "lblTitle", QRect(170, 20, 100, 20), tr("分组讨论设置"));
    lblTitle->setAlignment(Qt::AlignCenter);
    pbClose = groupdiscuss::MakeNamed<QPushButton>(this, "pbClose", QRect(404, 20, 20, 20));
    pbClose->setFlat(true);
    pbClose->setIconSize(QSize(20, 20));
    cbxChosen = groupdiscuss::MakeNamed<QCheckBox>(this, "cbxChosen", QRect(20, 64, 211, 20), tr("允许参会者选择讨论组"));
    cbxAutoDistribute =
        groupdiscuss::MakeNamed<QCheckBox>(this, "cbxAutoDistribute", QRect(20, 100, 241, 20), tr("自动将分配的参会者移至讨论组中"));
    cbxReturn = groupdiscuss::MakeNamed<QCheckBox>(this, "cbxReturn", QRect(20, 136, 241, 20), tr("允许参会者选择随时返回主会场"));
    cbxReturn->setChecked(true);
    cbxCloseTime = groupdiscuss::MakeNamed<QCheckBox>(this, "cbxCloseTime", QRect(20, 172, 71, 16));
    spinBoxGroupTime = groupdiscuss::MakeNamed<QSpinBox>(this, "spinBoxGroupTime", QRect(44, 166, 68, 28));
    spinBoxGroupTime->setRange(1, 999);
    spinBoxGroupTime->setSingleStep(1);
    spinBoxGroupTime->setValue(30);
    spinBoxGroupTime->setReadOnly(true);
    lblCloseTime = groupdiscuss::MakeNamed<QLabel>(this, "lblCloseTime", QRect(118, 170, 151, 20), tr("分钟后自动结束分组讨论"));
    cbxTimeOut = groupdiscuss::MakeNamed<QCheckBox>(this, "cbxTimeOut", QRect(44, 210, 171, 20), tr("时间到了提醒我"));
    cbxTimeOut->setEnabled(false);
    cbxCountdown = groupdiscuss::MakeNamed<QCheckBox>(this, "cbxCountdown", QRect(20, 248, 172, 20), tr("分组讨论结束时，倒计时"));
    spinBoxCountdown = groupdiscuss::MakeNamed<QSpinBox>(this, "spinBoxCountdown", QRect(194, 244, 64, 28));
    spinBoxCountdown->setRange(15, 120);
    spinBoxCountdown->setSingleStep(30);
    spinBoxCountdown->setValue(60);
    spinBoxCountdown->setReadOnly(true);
    spinBoxCountdown->setFocusPolicy(Qt::NoFocus);
    lblCountdown = groupdiscuss::MakeNamed<QLabel>(this, "lblCountdown", QRect(266, 248, 171, 20), tr("秒后成员自动返回主会场"));
    pbCancel = groupdiscuss::MakeNamed<QPushButton>(this, "pbCancel", QRect(135, 310, 80, 34), tr("取消"));
    pbOk = groupdiscuss::MakeNamed<QPushButton>(this, "pbOk", QRect(227, 310, 80, 34), tr("确定"));
    for (QCheckBox* box : {cbxChosen, cbxAutoDistribute, cbxReturn, cbxTimeOut, cbxCountdown})
        box->setProperty("platform", QStringLiteral("windows"));
    StepOnly(spinBoxGroupTime);
    StepOnly(spinBoxCountdown);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroomgroupdiscussionsetting.qss"));

    connect(pbCancel, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionSetting::on_pbCancel_clicked);
    connect(pbClose, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionSetting::on_pbClose_clicked);
    // Accepting leaves m_savedSettings alone; the new values stay in the widgets for GetSettings
    // or SaveSettings to read.
    connect(pbOk, &QPushButton::clicked, this, [this] {
        close();
        emit sigHideGrayWidget();
    });
    connect(cbxCloseTime, &QCheckBox::stateChanged, this, &MeetingRoomGroupDiscussionSetting::state_cbxTimeOut);
    connect(cbxCloseTime, &QCheckBox::stateChanged, this,
            &MeetingRoomGroupDiscussionSetting::on_cbxCloseTime_stateChanged);
    connect(cbxCountdown, &QCheckBox::stateChanged, this,
            &MeetingRoomGroupDiscussionSetting::on_cbxCountdown_stateChanged);
    connect(spinBoxCountdown, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MeetingRoomGroupDiscussionSetting::onSpinBoxCountdownValueChange);
    connect(spinBoxGroupTime, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &MeetingRoomGroupDiscussionSetting::onSpinBoxGroupTimeValueChange);
}

// Zero minutes or zero countdown seconds means off; the spin boxes cannot yield it, as their
// ranges start at 1 and 15. With cbxCloseTime ticked at 45 the result is 45; unticked, 45 stays on
// screen but 0 is returned, and the reminder is 0 as well.
DiscussionSettings MeetingRoomGroupDiscussionSetting::GetSettings() const
{
    DiscussionSettings s;
    s.allowChoose = cbxChosen->isChecked() ? 1 : 0;
    s.autoJoinDiscuss = cbxAutoDistribute->isChecked() ? 1 : 0;
    s.freeReturn = cbxReturn->isChecked() ? 1 : 0;
    if (cbxCloseTime->isChecked()) {
        s.timedEndMinutes = spinBoxGroupTime->value();
        s.timedEndRemind = cbxTimeOut->isChecked() ? 1 : 0;
    }
    s.countdownSeconds = cbxCountdown->isChecked() ? spinBoxCountdown->value() : 0;
    return s;
}

// Call this before the dialog is shown: until it has run the copy is all zeros, and a cancel would
// untick even cbxReturn, which starts ticked.
DiscussionSettings MeetingRoomGroupDiscussionSetting::SaveSettings()
{
    m_savedSettings = GetSettings();
    return m_savedSettings;
}

void MeetingRoomGroupDiscussionSetting::RestoreSettings()
{
    const DiscussionSettings& s = m_savedSettings;
    cbxChosen->setChecked(s.allowChoose != 0);
    cbxAutoDistribute->setChecked(s.autoJoinDiscuss != 0);
    cbxReturn->setChecked(s.freeReturn != 0);
    // Set before the reminder, since a change of this box runs state_cbxTimeOut, which enables
    // cbxTimeOut or clears it. For a saved 0 the spin box keeps its last number, as 0 lies outside
    // its range.
    cbxCloseTime->setChecked(s.timedEndMinutes != 0);
    if (s.timedEndMinutes != 0) {
        spinBoxGroupTime->setValue(s.timedEndMinutes);
        cbxTimeOut->setChecked(s.timedEndRemind != 0);
    }
    cbxCountdown->setChecked(s.countdownSeconds != 0);
    if (s.countdownSeconds != 0)
        spinBoxCountdown->setValue(s.countdownSeconds);
}

// Disabling stops only the user; setChecked from code still works. UnlockAllowChoose leaves the
// tick where the lock put it.
void MeetingRoomGroupDiscussionSetting::LockAllowChoose(bool checked)
{
    cbxChosen->setChecked(checked);
    cbxChosen->setEnabled(false);
}

void MeetingRoomGroupDiscussionSetting::UnlockAllowChoose() { cbxChosen->setEnabled(true); }

// Restoring comes first, because close() only hides the dialog here and the widgets would
// otherwise show the abandoned choices at the next opening.
void MeetingRoomGroupDiscussionSetting::on_pbCancel_clicked()
{
    RestoreSettings();
    close();
    emit sigHideGrayWidget();
}

void MeetingRoomGroupDiscussionSetting::on_pbClose_clicked() { on_pbCancel_clicked(); }

// A reminder needs a time limit, so switching the limit off clears it; switching it on again gives
// an enabled but unticked box.
void MeetingRoomGroupDiscussionSetting::state_cbxTimeOut()
{
    const bool on = cbxCloseTime->isChecked();
    cbxTimeOut->setEnabled(on);
    if (!on)
        cbxTimeOut->setChecked(false);
}

// At 30 the step is 30, so stepping down asks for 0 and the range lifts that to 15. There the step
// becomes 15, so the next step up lands on 30 and not on 45. setSingleStep does not emit
// valueChanged, so this does not recurse.
void MeetingRoomGroupDiscussionSetting::onSpinBoxCountdownValueChange(int value)
{
    // Steps of 30 above 30 and of 15 below: 15, 30, 60, 90, 120.
    spinBoxCountdown->setSingleStep(value >= 30 ? 30 : 15);
    StepOnly(spinBoxCountdown);
}

void MeetingRoomGroupDiscussionSetting::onSpinBoxGroupTimeValueChange(int) { StepOnly(spinBoxGroupTime); }

void MeetingRoomGroupDiscussionSetting::on_cbxCloseTime_stateChanged()
{
    // A read-only spin box refuses arrow steps too, so the number is fixed while the box is
    // unticked.
    spinBoxGroupTime->setReadOnly(!cbxCloseTime->isChecked());
}

void MeetingRoomGroupDiscussionSetting::on_cbxCountdown_stateChanged()
{
    spinBoxCountdown->setReadOnly(!cbxCountdown->isChecked());
}

BreakDiscussion::BreakDiscussion(QWidget* parent) : QDialog(parent)
{
    InitGroupDiscussionResources();
    FramelessDialogLook(this);
    resize(400, 210);
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("BreakDiscussionForm"));
    form->resize(400, 210);
    labelTORMsgBoxTip = groupdiscuss::MakeNamed<QLabel>(form, "labelTORMsgBoxTip", QRect(60, 24, 290, 22), tr("结束分组讨论"));
    labelTORMsgBoxTip->setAlignment(Qt::AlignCenter);
    labelTORMsgBoxInfo =
        groupdiscuss::MakeNamed<QLabel>(form, "labelTORMsgBoxInfo", QRect(20, 54, 360, 100), tr("分组讨论时间到了，是否结束所有讨论？"));
    labelTORMsgBoxInfo->setMinimumSize(334, 20);
    labelTORMsgBoxInfo->setAlignment(Qt::AlignCenter);
    labelTORMsgBoxInfo->setWordWrap(true);
    pbContinue = groupdiscuss::MakeNamed<QPushButton>(form, "pbContinue", QRect(95, 155, 100, 34), tr("继续讨论"));
    pbFinish = groupdiscuss::MakeNamed<QPushButton>(form, "pbFinish", QRect(205, 155, 100, 34), tr("结束讨论"));
    pushButtonClose = CloseButton(form, 364);
    QGlobalFunc::AddShadowFrame(this, form, 8, false, false);
    SetThemeStyleSheet(form, QStringLiteral(":/qss/meetingroom/breakDiscussion.qss"));
    connect(pbContinue, &QPushButton::clicked, this, &BreakDiscussion::on_pbContinue_clicked);
    connect(pbFinish, &QPushButton::clicked, this, &BreakDiscussion::on_pbFinish_clicked);
    // Closing sends neither GoOnDiscuss nor EndDiscussion: the question goes away unanswered.
    connect(pushButtonClose, &QPushButton::clicked, this, [this] {
        hide();
        emit sigHideGrayWidget();
    });
}

void BreakDiscussion::on_pbContinue_clicked()
{
    CKoSignalHelper::GetInstance().GoOnDiscuss();
    hide();
    emit sigHideGrayWidget();
}

void BreakDiscussion::on_pbFinish_clicked()
{
    CKoSignalHelper::GetInstance().EndDiscussion();
    hide();
    emit sigHideGrayWidget();
}

ToastDiscussCutDown::ToastDiscussCutDown(QWidget* parent) : QWidget(parent)
{
    InitGroupDiscussionResources();
    FramelessDialogLook(this);
    resize(400, 216);
    auto* form = new QWidget(this);
    form->setObjectName(QStringLiteral("ToastDiscussCutDownForm"));
    form->resize(400, 216);
    lblTitle = groupdiscuss::MakeNamed<QLabel>(form, "lblTitle", QRect(152, 20, 96, 22), tr("分组讨论结束"));
    lblTitle->setAlignment(Qt::AlignCenter);
    lblMiddle =
        groupdiscuss::MakeNamed<QLabel>(form, "lblMiddle", QRect(20, 102, 360, 20), tr("分组讨论将在60秒后结束，您将自动返回主会场"));
    lblMiddle->setAlignment(Qt::AlignCenter);
    btnRightReturn = groupdiscuss::MakeNamed<QPushButton>(form, "btnRightReturn", QRect(140, 162, 120, 34), tr("立即返回主会场"));
    pushButtonClose = CloseButton(form, 364);
    QGlobalFunc::AddShadowFrame(this, form, 8, false, false);
    SetThemeStyleSheet(form, QStringLiteral(":/qss/meetingroom/ToastDiscussCutDown.qss"));
    connect(btnRightReturn, &QPushButton::clicked, this, &ToastDiscussCutDown::ReturnNow);
    connect(pushButtonClose, &QPushButton::clicked, this, &QWidget::hide);
    // Runs from construction on, whether the window is shown or hidden. The 60 in the label stands
    // until the first tick; at 500 ms a new value appears about half a second late at worst.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ToastDiscussCutDown::slotTimeout);
    m_timer->start(500);
}

void ToastDiscussCutDown::slotTimeout()
{
    // The number is only read here, not counted down. It is padded to two digits, so 5 shows as
    // 05.
    lblMiddle->setText(tr("分组讨论将在") + QString::asprintf("%02d", CGlobal::Instance().m_iDiscussEndCountdown) +
                       tr("秒后结束，您将自动返回主会场"));
}

void ToastDiscussCutDown::ReturnNow()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    // The current camera and microphone states are carried into the main room: 2 is open, 1 is
    // closed or no own video control found.
    const int camera = me && me->IsOpenCamera() ? 2 : 1;
    const int mic = me && me->IsOpenMic() ? 2 : 1;
    // Both flags are set before the request, so code that it runs already sees them. The call
    // takes mic before camera; both are ints here, so a swap would go unnoticed.
    signal.m_bReturnMainMeeting = true;
    CGlobalSubtitleData::bCheckLangChange = true;
    signal.ReturnMasterPlace(signal.GetMainMeetingId().toStdString(), signal.GetMainGlobalMeetingId().toStdString(),
                             signal.GetMeetingRoomName().toStdString(), mic, camera);
    hide();
}

GroupDiscussLoading::GroupDiscussLoading(QWidget* parent) : QWidget(parent)
{
    InitGroupDiscussionResources();
    setObjectName(QStringLiteral("GroupDiscussLoading"));
    FramelessDialogLook(this);
    resize(200, 160);
    labelText = groupdiscuss::MakeNamed<QLabel>(this, "labelText", QRect(20, 96, 160, 22), tr("正在加入讨论组"));
    labelText->setAlignment(Qt::AlignCenter);
    animation = new LoadingAnimation(this);
    animation->setGeometry(80, 40, 40, 40);
    animation->show();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/groupdiscussionloading.qss"));
}

void GroupDiscussLoading::SetLoadingText(const QString& text) { labelText->setText(text); }

// The animation follows visibility: it starts here and hideEvent stops it, so callers need only
// show and hide the overlay.
void GroupDiscussLoading::showEvent(QShowEvent* event)
{
    animation->SetRunning(true, 10);
    // Each showing ends at the latest 10 s later, whatever hides it first.
    QTimer::singleShot(10000, this, &QWidget::hide);
    QWidget::showEvent(event);
}

void GroupDiscussLoading::hideEvent(QHideEvent* event)
{
    animation->SetRunning(false, 10);
    QWidget::hideEvent(event);
}
