/*
 * Keeps the discussion window in step with the server: its texts are parsed into m_auth, m_info
 * and the card model m_cards, and the buttons, title and cards follow from these. User actions go
 * out through CKoSignalHelper, and the running state changes here when the matching broadcast
 * comes in. Role and status drive nearly every choice, so SetAuthRecord has to run before
 * OnDiscussInfo for the buttons and invitations to suit the user. Three one-second timers count
 * down clocks kept in CGlobal: the time limit, the same limit for a late opening, and the closing
 * countdown. An assignment to a group leads to a direct join, a question box or a return to the
 * main room.
 */
#include "meetingroomgroupdiscussionin.h"

#include "common/utility.h"
#include "discussgroupwindows.h"
#include "dlgtormsgbox.h"
#include "groupdiscussiondialogs.h"
#include "groupdiscussionpersoninfo.h"
#include "meetingroomdialog.h"
#include "qglobaldata.h"
#include "toast.h"
#include "toolbarwidget.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QFrame>
#include <QJsonDocument>
#include "komeetingdll/outsidejson.h"
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <climits>
#include <limits>

namespace {

// A clock reading the texts never give (the readers leave it out).
constexpr qint64 kNotGiven = std::numeric_limits<qint64>::min();

// The role words as they stand in m_auth.auth, compared exactly and with case. A role that is
// neither gets no host buttons, and none of the hiding or invitations tied to viewers.
const char* const kHost = "HOST";
const char* const kViewer = "VIEWER";

QPushButton* Button(QWidget* parent, const char* name, const QRect& rect, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(rect);
    return b;
}

void Tip(const QString& text)
{
    Toast::showTipMeetingRoom(text, nullptr, nullptr, QString(), 3000, true);
}

// Functions rather than constants, so that the translation is looked up at each call with the
// translator installed by then.
QString Title() { return QObject::tr("分组讨论"); }
QString RunningTitleText() { return QObject::tr("分组讨论·进行中"); }

} // namespace

// Members are initialised in the order of their declaration, not of this list. m_serverClock must
// stay declared before m_localSeconds, because the latter moves the same function object away.
MeetingRoomGroupDiscussionIn::MeetingRoomGroupDiscussionIn(QWidget* parent,
                                                           groupdiscuss::ServerClock::LocalSeconds localSeconds)
    : QDialog(parent), m_serverClock(localSeconds), m_localSeconds(std::move(localSeconds)),
      m_decipher(groupdiscuss::DecipherMemberName)
{
    InitGroupDiscussionResources();
    setObjectName(QStringLiteral("MeetingRoomGroupDiscussionInClass"));
    setWindowTitle(QStringLiteral("MeetingRoomGroupDiscussionIn"));
    resize(520, 560);
    frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frame"));
    frame->setGeometry(0, 0, 520, 560);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setFrameShadow(QFrame::Sunken);
    lblTitle = new QLabel(Title(), frame);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setGeometry(100, 20, 320, 20);
    lblTitle->setAlignment(Qt::AlignCenter);
    pbClose = Button(frame, "pbClose", QRect(484, 20, 20, 20), QString());
    pbClose->setFlat(true);
    pbClose->setIconSize(QSize(20, 20));
    pbInstall = Button(frame, "pbInstall", QRect(27, 511, 24, 24), QString());
    pbInstall->setFlat(true);
    pbInstall->setIconSize(QSize(20, 20));
    pbReCreate = Button(frame, "pbReCreate", QRect(176, 506, 100, 34), tr("重新创建"));
    pbAdd = Button(frame, "pbAdd", QRect(288, 506, 100, 34), tr("添加讨论组"));
    pbStart = Button(frame, "pbStart", QRect(400, 506, 100, 34), tr("开始讨论"));
    btnSendAllMsg = Button(frame, "btnSendAllMsg", QRect(138, 506, 116, 34), tr("发送全体消息"));
    btnEndDiscuss = Button(frame, "btnEndDiscuss", QRect(266, 506, 116, 34), tr("结束讨论"));
    countDownWidget = new QWidget(frame);
    countDownWidget->setObjectName(QStringLiteral("countDownWidget"));
    countDownWidget->setGeometry(20, 506, 480, 34);
    countDownWidget->setAttribute(Qt::WA_StyledBackground);
    lblRemind = new QLabel(countDownWidget);
    lblRemind->setObjectName(QStringLiteral("lblRemind"));
    lblRemind->setGeometry(153, 5, 175, 24);
    lblRemind->setAlignment(Qt::AlignCenter);

    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/meetingroom/meetingroomgroupdiscussionin.qss"));

    // The settings and break dialogs both report through sigHideGrayWidget, so the shade that
    // ShowGrayWidget lays over the window goes away with either.
    m_setting = new MeetingRoomGroupDiscussionSetting(this);
    connect(m_setting, &MeetingRoomGroupDiscussionSetting::sigHideGrayWidget, this,
            &MeetingRoomGroupDiscussionIn::slotHideGrayWidget);
    meetingroomGrayWidget = new QWidget(this);
    meetingroomGrayWidget->setObjectName(QStringLiteral("meetingroomGrayWidget"));
    meetingroomGrayWidget->setAttribute(Qt::WA_StyledBackground);
    meetingroomGrayWidget->setStyleSheet(QStringLiteral(
        "#meetingroomGrayWidget { background: rgba(0 ,0 ,0 ,80);border-top-left-radius: 4px;border-top-right-radius: "
        "4px;border-bottom-left-radius: 4px;border-bottom-right-radius: 4px}"));
    meetingroomGrayWidget->hide();
    // The action buttons stay hidden until UpdateDiscussStatus knows the role and the status.
    for (QWidget* w : {static_cast<QWidget*>(btnEndDiscuss), static_cast<QWidget*>(btnSendAllMsg),
                       static_cast<QWidget*>(pbReCreate), static_cast<QWidget*>(pbAdd),
                       static_cast<QWidget*>(pbStart), static_cast<QWidget*>(pbInstall)})
        w->hide();
    // The painted cards at (20, 62) show this model; every rebuild reports
    // the group count and repaints them.
    m_pCardsView = new GroupDiscussionPersonInfo(frame, m_cards);
    m_pCardsView->move(20, 62);
    m_pCardsView->show();
    // The callback touches pbAdd and m_pCardsView, so it is set only after both have been made.
    m_cards.onGroupCount = [this](int count) {
        OnUpdateGroupCount(count);
        m_pCardsView->update();
    };
    // The end of the discussion and a full clear drop the local user's
    // pending call for help.
    m_cards.onClearStoredGroupInfo = [this] { ForgetOwnHelpRequest(); };
    connect(btnEndDiscuss, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::OnEndDiscussClicked);
    connect(pbClose, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_pbClose_clicked);
    connect(pbInstall, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_pbInstall_clicked);
    connect(pbAdd, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_pbAdd_clicked);
    connect(pbReCreate, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_pbReCreate_clicked);
    connect(pbStart, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_pbStart_clicked);
    connect(btnSendAllMsg, &QPushButton::clicked, this, &MeetingRoomGroupDiscussionIn::on_btnSendAllMsg_clicked);
    m_timerDiscuss = new QTimer(this);
    m_timerRemind = new QTimer(this);
    m_timerSecond = new QTimer(this);
    // The slots lower their clocks by one per tick, so this interval is what makes those clocks
    // count seconds.
    for (QTimer* t : {m_timerDiscuss, m_timerRemind, m_timerSecond})
        t->setInterval(1000);
    connect(m_timerDiscuss, &QTimer::timeout, this, &MeetingRoomGroupDiscussionIn::slotTimeoutDiscuss);
    connect(m_timerRemind, &QTimer::timeout, this, &MeetingRoomGroupDiscussionIn::slotTimeoutRemind);
    connect(m_timerSecond, &QTimer::timeout, this, &MeetingRoomGroupDiscussionIn::slotTimeoutSecondDiscuss);
    m_break = new BreakDiscussion(this);
    m_break->hide();
    connect(m_break, &BreakDiscussion::sigHideGrayWidget, this, &MeetingRoomGroupDiscussionIn::slotHideGrayWidget);
    countDownWidget->hide();
    m_toast = new ToastDiscussCutDown(this);
    m_toast->hide();
    // The second clock is started from outside through the hub; OnLateOpenStart ignores the signal
    // when there is no time limit or the clock already runs.
    connect(QGlobalData::Instance(), &QGlobalData::sigStartSecondClock, this,
            &MeetingRoomGroupDiscussionIn::OnLateOpenStart);
    m_chat = new DlgDisGrpChat(this);
    m_chat->hide();
    installEventFilter(this);
    hide();
}

MeetingRoomGroupDiscussionIn::~MeetingRoomGroupDiscussionIn() = default;

bool MeetingRoomGroupDiscussionIn::InGroupRoom() { return CKoSignalHelper::GetInstance().IsInGroupDiscussion(); }

// 2 for an open camera, 1 for a closed one and also when the user has no video control yet.
// MicState uses the same numbers, and the join and return calls take the microphone first, then
// the camera.
int MeetingRoomGroupDiscussionIn::CameraState()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me && me->IsOpenCamera() ? 2 : 1;
}

int MeetingRoomGroupDiscussionIn::MicState()
{
    CVideoCtrl* me = QGlobalData::Instance()->GetMyVideoCtrl();
    return me && me->IsOpenMic() ? 2 : 1;
}

// Sets title and buttons for a status: 0 hides the window, 1 is prepared but not running, 2 is
// running. Other numbers change nothing. It never opens the window, since making a button visible
// does not show a hidden parent.
void MeetingRoomGroupDiscussionIn::UpdateDiscussStatus(int status)
{
    const bool host = m_auth.auth == QLatin1String(kHost);
    auto show = [](std::initializer_list<QWidget*> list, bool visible) {
        for (QWidget* w : list)
            w->setVisible(visible);
    };
    switch (status) {
    case 0:
        hide();
        break;
    case 1:
        lblTitle->setText(Title());
        show({btnEndDiscuss, btnSendAllMsg}, false);
        show({pbReCreate, pbAdd, pbStart, pbInstall}, host);
        // Only a host is ever shown the countdown bar, in StartEndCountdown, so only a host needs
        // it taken away. It covers the same strip as the buttons.
        if (host)
            countDownWidget->hide();
        break;
    case 2:
        lblTitle->setText(RunningTitleText());
        show({pbReCreate, pbAdd, pbStart, pbInstall}, false);
        show({btnEndDiscuss, btnSendAllMsg}, host);
        // A viewer who already sits in a group room has no use for the window once the discussion
        // runs.
        if (m_auth.auth == QLatin1String(kViewer) && InGroupRoom())
            hide();
        break;
    default:
        break;
    }
}

// The running countdown is passed in as a fact of its own, because neither m_auth nor m_info tells
// whether its timer is active.
bool MeetingRoomGroupDiscussionIn::IsDiscussEntryAvailable() const
{
    return groupdiscuss::IsDiscussEntryAvailable(m_auth, m_info, InGroupRoom(), IsEndCountdownRunning());
}

// The name is looked up anew at each call and written into m_curRoom, so a group renamed after the
// join is reported under its present name.
DiscussRoomInfo MeetingRoomGroupDiscussionIn::GetCurrentGroupInfo()
{
    m_curRoom.gr_n = m_cards.GetGroupName(m_curRoom.gr_id);
    return m_curRoom;
}

bool MeetingRoomGroupDiscussionIn::IsCurrentMeeting(const QString& groupId) const
{
    return groupId.toStdString() == CGlobal::Instance().m_strACurMeetingID;
}

// The braces fill the request by position, so the four values must stay in the order of its
// fields. The model is changed first and the view repainted after it.
void MeetingRoomGroupDiscussionIn::AddHelpApply(const QString& groupId, const QString& applyId,
                                                const QString& applyUuid, const QString& ownUserId)
{
    m_cards.AddHelpRequest({groupId, applyId, applyUuid, ownUserId});
    m_pCardsView->update();
}

void MeetingRoomGroupDiscussionIn::RemoveHelpApply(const QString& groupId, const QString& applyId,
                                                   const QString& applyUuid, const QString& ownUserId)
{
    m_cards.RemoveHelpRequest({groupId, applyId, applyUuid, ownUserId});
    m_pCardsView->update();
}

void MeetingRoomGroupDiscussionIn::ReplyHelpApply(const QString& groupId, bool accept)
{
    m_pCardsView->ReplyHelpRequest(groupId, accept);
}

// Returns false only if the text does not parse. A missing or non-string field leaves the caller's
// value alone, so the outputs should be set beforehand; the group name is then looked up for
// whatever id groupId holds.
bool MeetingRoomGroupDiscussionIn::ParseHelpApply(const QString& text, QString& groupId, QString& groupName,
                                                  QString& applyId) const
{
    QJsonDocument doc;
    if (!OutsideJson::Parse(text.toUtf8(), doc))
        return false;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("gr_id")).isString())
        groupId = o.value(QStringLiteral("gr_id")).toString();
    if (o.value(QStringLiteral("apply_id")).isString())
        applyId = o.value(QStringLiteral("apply_id")).toString();
    groupName = m_cards.GetGroupName(groupId);
    return true;
}

void MeetingRoomGroupDiscussionIn::ShowGrayWidget()
{
    meetingroomGrayWidget->resize(size());
    // The shade takes the frame's rectangle, and this call settles its final size. It must be
    // raised afterwards, or widgets stacked above it would stay uncovered and clickable.
    meetingroomGrayWidget->setGeometry(frame->geometry());
    meetingroomGrayWidget->show();
    meetingroomGrayWidget->raise();
}

void MeetingRoomGroupDiscussionIn::slotHideGrayWidget() { meetingroomGrayWidget->hide(); }

void MeetingRoomGroupDiscussionIn::ShowBreakDiscussion()
{
    // Both title clocks stop first; a later tick of the second one would write a time back into
    // the title while the break dialog is open.
    m_timerDiscuss->stop();
    m_timerSecond->stop();
    m_break->show();
    ShowGrayWidget();
}

void MeetingRoomGroupDiscussionIn::on_pbClose_clicked() { hide(); }

void MeetingRoomGroupDiscussionIn::on_pbInstall_clicked()
{
    ShowGrayWidget();
    m_setting->showNormal();
    const QRect g = geometry();
    // Centres the dialog on this window: at x 100 and 520 wide, a dialog 300 wide goes to 100 +
    // 260 - 150 = 210.
    m_setting->move(g.left() + g.width() / 2 - m_setting->width() / 2,
                    g.top() + g.height() / 2 - m_setting->height() / 2);
    m_setting->raise();
    m_setting->SaveSettings();
}

void MeetingRoomGroupDiscussionIn::on_pbAdd_clicked() { CKoSignalHelper::GetInstance().AddDiscussionGroup(); }

void MeetingRoomGroupDiscussionIn::on_pbReCreate_clicked()
{
    DlgTORMsgBox::ShowTORMsgBox(
        tr("提示"), tr("所有创建好的讨论组将被替换，您确定要重新创建吗？"),
        [this](int result, void*) {
            // Only result 1, the confirm button, goes on. The window hides and the signal goes out
            // before the cards are cleared, so a directly connected receiver still finds the old
            // groups.
            if (result != 1)
                return;
            hide();
            emit sigRecreateGroup();
            m_cards.ClearAll();
            // Status 0 is set by hand, without UpdateDiscussStatus, as the window is hidden
            // already. The unlock undoes the lock that OnDiscussInfo sets for free choice.
            m_auth.discuss_status = 0;
            m_setting->UnlockAllowChoose();
        },
        this, true, tr("确定"), tr("取消"), false);
}

void MeetingRoomGroupDiscussionIn::on_pbStart_clicked()
{
    const DiscussionSettings s = m_setting->GetSettings();
    // The dialog holds the time limit in minutes and the request takes seconds, so 30 becomes
    // 1800. The closing countdown is in seconds already.
    CKoSignalHelper::GetInstance().StartDiscussion(s.allowChoose, s.autoJoinDiscuss, s.freeReturn,
                                                   s.timedEndMinutes * 60, s.timedEndRemind, s.countdownSeconds);
}

void MeetingRoomGroupDiscussionIn::on_btnSendAllMsg_clicked()
{
    if (!m_chat)
        return;
    // Along the window's bottom edge, the shadow margin outside.
    m_chat->move(-16, height() - m_chat->height() + 16);
    m_chat->showNormal();
    m_chat->raise();
}

void MeetingRoomGroupDiscussionIn::OnEndDiscussClicked()
{
    DlgTORMsgBox::ShowTORMsgBox(
        tr("结束分组讨论"), tr("结束后，所有成员将返回主会场"),
        [](int result, void*) {
            // Only asks the server to end it. Status, timers and rooms change in
            // OnEndDiscussionBroadcast, for the host as for the others.
            if (result == 1)
                CKoSignalHelper::GetInstance().EndDiscussion();
        },
        this, true, tr("确定"), tr("取消"), false);
}

// With max_grs at 5 the button stays enabled up to a count of 5 and is disabled at 6. It is worked
// out when the model reports a count.
void MeetingRoomGroupDiscussionIn::OnUpdateGroupCount(int count) { pbAdd->setEnabled(count < m_auth.max_grs + 1); }

void MeetingRoomGroupDiscussionIn::RunningTitle(int clock)
{
    lblTitle->setText(RunningTitleText() + groupdiscuss::ClockSuffix(clock));
}

// One tick of the time limit. The clock is shown before it is lowered, so a start value of 3 shows
// 3, 2 and 1, and the fourth tick finds 0 and ends the run.
void MeetingRoomGroupDiscussionIn::slotTimeoutDiscuss()
{
    if (m_info.timed_end_discuss == 0)
        return;
    int& clock = CGlobal::Instance().m_iDiscussRemainSeconds;
    if (clock > 0) {
        RunningTitle(clock);
        --clock;
        return;
    }
    m_timerDiscuss->stop();
    // A host who asked for the reminder gets the break dialog at the end of the time; for others
    // the title just loses its running mark. The discussion itself goes on until the server ends
    // it.
    if (m_info.timed_end_remind == 1 && m_auth.auth == QLatin1String(kHost)) {
        lblTitle->setText(RunningTitleText());
        ShowBreakDiscussion();
    } else {
        lblTitle->setText(Title());
    }
}

void MeetingRoomGroupDiscussionIn::OnLateOpenStart()
{
    // A running clock is left alone, so a repeated signal does not set it back.
    if (m_info.timed_end_discuss == 0 || m_timerSecond->isActive())
        return;
    // The time left comes from the limit, the start time and the server's clock, so a wrong local
    // clock does not shift it.
    CGlobal::Instance().m_iDiscussSecondRemainSeconds =
        groupdiscuss::LateOpenLeft(m_info.timed_end_discuss, m_info.discuss_start_time, m_serverClock.Now());
    m_timerSecond->start();
}

// Shows the time like slotTimeoutDiscuss, but reaching zero only stops the timer: no break dialog
// follows from this clock.
void MeetingRoomGroupDiscussionIn::slotTimeoutSecondDiscuss()
{
    int& clock = CGlobal::Instance().m_iDiscussSecondRemainSeconds;
    if (clock <= 0) {
        m_timerSecond->stop();
        return;
    }
    RunningTitle(clock);
    --clock;
}

// The timer is the only record of this state, so stopping it is what lets invitations through
// again in OnMyGroupAssigned.
bool MeetingRoomGroupDiscussionIn::IsEndCountdownRunning() const { return m_timerRemind->isActive(); }

// Callers must set m_iDiscussEndCountdown first, because the ticks read it. The two title clocks
// stop here, so the closing countdown is the only one still running.
void MeetingRoomGroupDiscussionIn::StartEndCountdown()
{
    if (m_info.countdown == 0)
        return;
    m_timerRemind->start();
    m_timerDiscuss->stop();
    m_timerSecond->stop();
    lblTitle->setText(RunningTitleText());
    if (m_auth.auth == QLatin1String(kHost)) {
        // The first tick of m_timerRemind is due after the same 1000 ms, so lblRemind gets its
        // text at about the moment the bar appears. With this window as context, the delayed call
        // is dropped if the window is destroyed first.
        QTimer::singleShot(1000, this, [this] {
            countDownWidget->show();
            countDownWidget->raise();
            btnEndDiscuss->hide();
            btnSendAllMsg->hide();
        });
    } else if (InGroupRoom()) {
        QTimer::singleShot(1000, this, [this] { m_toast->show(); });
    }
}

// Shows the seconds left and then lowers them: from 10 the bar reads 10 down to 1, and the
// eleventh tick hides it. It ends the display only; leaving the room is up to
// OnEndDiscussionBroadcast.
void MeetingRoomGroupDiscussionIn::slotTimeoutRemind()
{
    if (m_info.countdown == 0)
        return;
    int& clock = CGlobal::Instance().m_iDiscussEndCountdown;
    if (clock <= 0) {
        m_timerRemind->stop();
        countDownWidget->hide();
        m_toast->hide();
        return;
    }
    lblRemind->setText(groupdiscuss::EndCountdownText(clock));
    --clock;
}

// ---- the discussion's broadcasts ----------------------------------------------

void MeetingRoomGroupDiscussionIn::SetAuthRecord(GroupDiscussAuth auth)
{
    // Tests the incoming record, not the stored one. A viewer's cards are emptied at each new
    // record, to be filled again from the texts that follow.
    if (auth.auth == QLatin1String(kViewer))
        m_cards.ClearAll();
    // The whole record is replaced, including the status and the group limit.
    m_auth = auth;
    m_cards.SetAuthority(m_auth.auth);
}

// Applies a text to the stored state first, then decides whether it invites the user. m_info lives
// on between texts.
void MeetingRoomGroupDiscussionIn::OnDiscussInfo(const QString& text)
{
    const qint64 before = m_info.cur_time;
    // The marker shows whether this text gave a time. With 1000 stored, a text without one puts
    // 1000 back and leaves the clock alone, while a text with 1005 syncs the clock to 1005.
    m_info.cur_time = kNotGiven;
    const groupdiscuss::InfoUpdate update = groupdiscuss::ApplyInfoText(text.toUtf8(), m_info);
    if (m_info.cur_time == kNotGiven)
        m_info.cur_time = before;
    else
        m_serverClock.Sync(m_info.cur_time);
    // Leaves only after the time has been put back, or the marker would stay in m_info and spoil
    // later countdowns.
    if (!update.valid)
        return;
    if (update.statusGiven) {
        m_auth.discuss_status = m_info.discuss_status;
        UpdateDiscussStatus(m_auth.discuss_status);
        m_cards.SetDiscussStatus(m_auth.discuss_status);
        m_pCardsView->update();
    }
    // Groups are replaced only if the text carries them, so a text with just a status keeps the
    // cards.
    if (update.groupsGiven)
        m_cards.SetGroups(update.groups);
    // Under free choice the participants must be able to pick a group, so the setting is fixed to
    // on while the discussion is being prepared.
    if (m_auth.discuss_status == 1 && m_info.allocate_type == 2)
        m_setting->LockAllowChoose(true);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // A one-time flag: the first text that gets this far after a return to the main room updates
    // the window but does not invite the user back. It is cleared here, so the next text is judged
    // as usual.
    if (signal.m_bReturnMainMeeting) {
        signal.m_bReturnMainMeeting = false;
        return;
    }
    groupdiscuss::InvitationInput in;
    in.role = m_auth.auth;
    in.status = m_auth.discuss_status;
    in.inGroupRoom = InGroupRoom();
    in.currentGroupRoomId = m_curRoom.gr_id;
    const groupdiscuss::InvitationDecision d = groupdiscuss::DecideInvitation(in, m_info);
    // Stored before the switch below, since ShowInvitationBox takes its group from
    // m_invitedGroupId.
    if (in.role == QLatin1String(kViewer) && in.status == 2)
        m_invitedGroupId = m_info.allocate_grs;
    if (d.startCountdown) {
        // The seconds left must be in place before the timer starts. They are reckoned from the
        // server's start time, so a client that hears of the countdown late begins with a smaller
        // number.
        CGlobal::Instance().m_iDiscussEndCountdown =
            groupdiscuss::CountdownLeft(m_info.countdown, m_info.count_start_time, m_info.cur_time);
        StartEndCountdown();
    }
    switch (d.action) {
    case groupdiscuss::Invitation::JoinAtOnce:
        InviteInto(m_info.allocate_grs, true);
        break;
    case groupdiscuss::Invitation::AskToJoin:
        ShowInvitationBox();
        break;
    case groupdiscuss::Invitation::ChooseTip:
        emit sigGroupDiscussTip();
        break;
    default:
        break;
    }
}

// With atOnce false, groupId is not used: the box names m_invitedGroupId, which callers must have
// set. Otherwise the room's data is requested here, and the join itself is made in JoinGroupRoom.
void MeetingRoomGroupDiscussionIn::InviteInto(const QString& groupId, bool atOnce)
{
    if (!atOnce) {
        ShowInvitationBox();
        return;
    }
    CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toStdString());
    Tip(tr("主持人邀请您加入") + m_cards.GetGroupName(groupId));
}

// The box can stay open for long, so the status is checked when the user answers rather than when
// the box opens.
void MeetingRoomGroupDiscussionIn::ShowInvitationBox()
{
    const QString name = m_cards.GetGroupName(m_invitedGroupId);
    DlgTORMsgBox* box = DlgTORMsgBox::ShowSingleMsgBox(
        tr("提示"), tr("主持人邀请您加入“") + name + tr("”"),
        [this](int result, void*) {
            if (result != 1)
                return;
            // The group invited to when the user answers.
            if (m_auth.discuss_status == 2)
                CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(m_invitedGroupId.toStdString());
            else
                Tip(tr("讨论已结束"));
        },
        true, tr("加入"), tr("稍后"));
    // OnEndDiscussionBroadcast sends this event through the hub, which closes an invitation still
    // waiting for an answer.
    if (box)
        box->SetCloseEvents({DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END});
}

void MeetingRoomGroupDiscussionIn::OnJoinInfo(const QString& text)
{
    // Must come first: the limit read below is the one this text has just put into m_info.
    OnDiscussInfo(text);
    CGlobal& g = CGlobal::Instance();
    // A limit of 1800 loads 1800 seconds and starts the timer; 0 means no limit, loads -1 and
    // starts nothing.
    g.m_iDiscussRemainSeconds = m_info.timed_end_discuss != 0 ? m_info.timed_end_discuss : -1;
    if (m_info.timed_end_discuss != 0)
        m_timerDiscuss->start();
    g.m_bNoDiscussion = false;
    g.m_bDiscussCountdownReceived = false;
}

// The parsers here fill local values, and the model is touched only on success, so a text that
// cannot be read leaves the cards as they were.
void MeetingRoomGroupDiscussionIn::OnGroupMembers(const QString& text)
{
    QString groupId;
    QVector<DiscussMemberItem> members;
    if (groupdiscuss::ParseGroupMembers(text.toUtf8(), m_decipher, groupId, members))
        m_cards.SetGroupMembers(groupId, members);
}

void MeetingRoomGroupDiscussionIn::OnAddGroupBroadcast(const QString& text)
{
    DiscussGroupItem item;
    if (groupdiscuss::ParseGroupItem(text.toUtf8(), item))
        m_cards.AddOrUpdateGroup(item);
}

void MeetingRoomGroupDiscussionIn::OnDeleteGroupBroadcast(const QString& text)
{
    DiscussGroupItem item;
    if (groupdiscuss::ParseGroupItem(text.toUtf8(), item))
        m_cards.RemoveGroup(item.gr_id);
}

void MeetingRoomGroupDiscussionIn::OnModifyGroupNameBroadcast(const QString& text)
{
    DiscussGroupItem item;
    if (groupdiscuss::ParseGroupItem(text.toUtf8(), item))
        m_cards.RenameGroup(item);
}

void MeetingRoomGroupDiscussionIn::OnGroupMemberBroadcast(const QString& text)
{
    QString groupId;
    DiscussMemberItem member;
    // Takes the member out of the named group whatever status the text gives; moves between groups
    // go through OnMemberGroupStatusBroadcast.
    if (groupdiscuss::ParseMemberStatus(text.toUtf8(), m_decipher, groupId, member))
        m_cards.RemoveMember(groupId, member.uuid);
}

void MeetingRoomGroupDiscussionIn::OnMemberGroupStatusBroadcast(const QString& text)
{
    QString groupId;
    DiscussMemberItem member;
    if (!groupdiscuss::ParseMemberStatus(text.toUtf8(), m_decipher, groupId, member))
        return;
    // The user's own assignment may also start a join or a return; for other people only the cards
    // change.
    if (member.uuid.toStdString() == CKoAccountHelper::GetInstance().GetMeetingUserId())
        OnMyGroupAssigned(groupId, member);
    m_cards.SetMemberGroup(groupId, member);
}

// Takes the main room's ids from the signal helper, unlike ReturnToMainRoom, which gets them from
// a text. An empty notice returns silently, as at the end of the discussion, where a box tells the
// user instead.
void MeetingRoomGroupDiscussionIn::ReturnToMain(const QString& notice)
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    signal.m_bReturnMainMeeting = false;
    signal.ReturnMasterPlace(signal.GetMainMeetingId().toStdString(), signal.GetMainGlobalMeetingId().toStdString(),
                             signal.GetMeetingRoomName().toStdString(), MicState(), CameraState());
    if (!notice.isEmpty())
        Tip(notice);
}

void MeetingRoomGroupDiscussionIn::OnMyGroupAssigned(const QString& groupId, const DiscussMemberItem&)
{
    if (m_auth.auth != QLatin1String(kViewer))
        return;
    // Recorded even if nothing else follows, so that the next OnDiscussInfo decides with the new
    // group.
    m_info.allocate_grs = groupId;
    // The default group stands for the main room: a viewer in a group room is brought back, and
    // one already in the main room stays put.
    if (groupId == QLatin1String(groupdiscuss::kDefaultGroupId)) {
        if (InGroupRoom())
            ReturnToMain(tr("主持人邀请您返回主会场"));
        return;
    }
    if (m_auth.discuss_status != 2)
        return;
    m_invitedGroupId = groupId;
    // Nobody is sent to a group while the closing countdown runs, but the invited group has been
    // noted already.
    if (IsEndCountdownRunning())
        return;
    // Someone already in a group room is moved without a question, as is everyone when automatic
    // joining is set; a viewer in the main room is asked first.
    InviteInto(groupId, m_info.auto_join_discuss != 0 || InGroupRoom());
}

void MeetingRoomGroupDiscussionIn::OnApplyList(const QString& text)
{
    const QString own = QString::fromStdString(CKoAccountHelper::GetInstance().GetMeetingUserId());
    // Every request of the list, not only the last one read.
    for (const DiscussHelpApply& apply : groupdiscuss::ParseHelpApplies(text.toUtf8(), own)) {
        m_cards.RemoveHelpRequest(apply); // a request listed again is kept once
        m_cards.AddHelpRequest(apply);
    }
    m_pCardsView->update();
}

void MeetingRoomGroupDiscussionIn::OnCountdownBroadcast(const QString& text)
{
    const qint64 before = m_countdown.cur_time;
    m_countdown.cur_time = kNotGiven;
    groupdiscuss::ApplyCountdownText(text.toUtf8(), m_countdown);
    // The same marker as in OnDiscussInfo, here for m_countdown. The sync has to come before the
    // seconds left are worked out, as they are read against m_serverClock.
    if (m_countdown.cur_time == kNotGiven)
        m_countdown.cur_time = before;
    else
        m_serverClock.Sync(m_countdown.cur_time);
    CGlobal& g = CGlobal::Instance();
    g.m_bDiscussCountdownReceived = true;
    update();
    // Read against the server's clock, like every other countdown.
    g.m_iDiscussEndCountdown =
        groupdiscuss::CountdownLeft(m_countdown.countdown, m_countdown.count_start_time, m_serverClock.Now());
    // Last, so that the first tick finds the new seconds.
    StartEndCountdown();
}

void MeetingRoomGroupDiscussionIn::OnEndDiscussionBroadcast()
{
    // The end leads back to status 1, prepared, and not to 0, so a host gets the set-up buttons
    // again and can start once more.
    m_auth.discuss_status = 1;
    UpdateDiscussStatus(1);
    m_cards.SetDiscussStatus(1);
    m_pCardsView->update();
    CGlobal& g = CGlobal::Instance();
    g.m_iDiscussRemainSeconds = -1;
    // Read before ReturnToMain, which leaves the group room; the notice further down still needs
    // to know where the user was.
    const bool inRoom = InGroupRoom();
    if (inRoom)
        ReturnToMain(QString());
    if (m_auth.auth == QLatin1String(kViewer) && isVisible())
        hide();
    if (m_auth.auth != QLatin1String(kHost) && inRoom)
        DlgTORMsgBox::ShowSingleMsgBox(tr("提示"), tr("分组讨论已结束"), {}, true, tr("我知道了"), QString());
    m_timerDiscuss->stop();
    m_timerSecond->stop();
    g.m_bNoDiscussion = true;
    // Sent after the status has changed, so anything that answers the event already sees the
    // discussion as over.
    emit QGlobalData::Instance()->sigMsbEvent(DlgTORMsgBox::MSB_EVENT_GROUP_DISCUSS_END);
}

void MeetingRoomGroupDiscussionIn::JoinGroupRoom(const QString& text)
{
    // Works on a copy, so a text that cannot be read or a join that is refused leaves m_curRoom
    // naming the room joined before.
    DiscussRoomInfo room = m_curRoom;
    if (!groupdiscuss::ApplyRoomText(text.toUtf8(), room))
        return;
    if (CKoSignalHelper::GetInstance().JoinDiscussGroup(room.gr_id.toStdString(), room.global_discuss_id.toStdString(),
                                                         room.room_name.toStdString(), MicState(), CameraState()))
        m_curRoom = room;
}

void MeetingRoomGroupDiscussionIn::ReturnToMainRoom(const QString& text)
{
    // Here the text goes straight into m_mainRoom, and its ids and room name are the ones used for
    // the return.
    if (!groupdiscuss::ApplyRoomText(text.toUtf8(), m_mainRoom))
        return;
    CKoSignalHelper::GetInstance().ReturnMasterPlace(m_mainRoom.gr_id.toStdString(),
                                                     m_mainRoom.global_discuss_id.toStdString(),
                                                     m_mainRoom.room_name.toStdString(), MicState(), CameraState());
}

void MeetingRoomGroupDiscussionIn::ShowJoinFailed()
{
    const QString groupId = QString::fromStdString(CKoSignalHelper::GetInstance().GetCurrentJoinGroupDiscussId());
    const QString name = m_cards.GetGroupName(groupId);
    DlgTORMsgBox::ShowSingleMsgBox(
        tr("提示"), tr("加入“") + name + tr("”失败，请重新加入"),
        [groupId](int result, void*) {
            if (result == 1)
                CKoSignalHelper::GetInstance().UpdateGetGroupMeetingInfo(groupId.toStdString());
        },
        true, tr("重新加入"), tr("取消"));
}

void MeetingRoomGroupDiscussionIn::UpdateGroupState(bool inGroupRoom, const QString& globalId)
{
    if (m_auth.auth == QLatin1String(kViewer) && InGroupRoom())
        hide();
    // The flag counts only for the room this client last joined: with m_curRoom at "a", a call
    // with true and "b" marks the group as not joined.
    m_cards.SetJoinedGroup(m_curRoom.global_discuss_id == globalId ? inGroupRoom : false, m_curRoom.gr_id);
    m_pCardsView->update();
    // Back in the room of the group this client asked help for: that call
    // is dropped.
    const QString& helpGroup = QGlobalData::Instance()->m_qstrHelpGroupID;
    // helpGroup refers to the hub's own text, which the call below empties, so it must not be read
    // after that call.
    if (!helpGroup.isEmpty() && helpGroup == m_curRoom.gr_id)
        ForgetOwnHelpRequest();
}

void MeetingRoomGroupDiscussionIn::ForgetOwnHelpRequest()
{
    // The room's help button goes back to "请求帮助" with the request, so
    // its next press asks afresh; its reset empties the hub's two texts.
    auto* room = qobject_cast<MeetingRoomDialog*>(parentWidget());
    // Without a room or tool bar there is no button to reset, so only the hub's texts are cleared.
    if (ToolBarWidget* bar = room ? room->GetToolBar() : nullptr)
        bar->SetHelpRequested(false);
    else
        QGlobalData::Instance()->ClearDiscussGroupInfo();
}

// Returns whether the window was shown. A viewer who may not choose a group gets the invitation
// box instead, and false.
bool MeetingRoomGroupDiscussionIn::ShowFromToolbar()
{
    if (m_auth.auth != QLatin1String(kViewer) || m_info.allow_choose != 0) {
        raise();
        show();
        return true;
    }
    ShowInvitationBox();
    return false;
}

// Moves the frameless window by its own mouse events. Here the room's drag lock stops a drag from
// starting, and a release always ends one.
bool MeetingRoomGroupDiscussionIn::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this) {
        auto* room = qobject_cast<MeetingRoomDialog*>(parentWidget());
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (!(room && room->GetChildDragLock())) {
                showNormal();
                raise();
                m_lastPos = static_cast<QMouseEvent*>(event)->globalPos();
                m_dragging = true;
            }
            break;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (m_dragging && e->buttons() == Qt::LeftButton) {
                move(pos() + (e->globalPos() - m_lastPos));
                m_lastPos = e->globalPos();
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            m_dragging = false;
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
