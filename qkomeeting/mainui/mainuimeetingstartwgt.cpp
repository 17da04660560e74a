/*
 * Builds the page that starts a meeting, checks the name and password, and hands them to
 * MeetingController. Showing the page refills its fields from the stored values. A press on the
 * start button runs the checks, then either starts at once through StartNow or sets
 * m_bPendingStart and waits for sigCanJoinMeeting. The start button and m_pTimer form one lock:
 * each place that disables the button also starts the timer, so it comes back even when no answer
 * arrives. The range panel and the advanced button take turns in the same spot, and the start
 * button moves to fit below.
 */
#include "mainuimeetingstartwgt.h"

#include "commonresources.h"
#include "common/utility.h"
#include "mainuiformparts.h"
#include "dlgmeetingrange.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCheckBox>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExpValidator>
#include <QTimer>

// BuildForm has to come first, because the rest of the constructor works on the widgets it makes
// and their pointers have no initial value.
MainUIMeetingStartWgt::MainUIMeetingStartWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    BuildForm();
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingstartwgt.qss"));

    leMeetingPassword->setContextMenuPolicy(Qt::NoContextMenu);
    // Shorter entries count as unfinished, not wrong, so 123 can be typed and stays in the field.
    // The length is therefore checked when the start button is pressed.
    leMeetingPassword->setValidator(new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{6}")), leMeetingPassword));
    leMeetingName->setContextMenuPolicy(Qt::NoContextMenu);
    leMeetingName->setMaxLength(16);
    // Wants at least one character that is not a space. Spaces alone still count as unfinished
    // input and can be typed, which is why the press on start trims the name and tests it again.
    leMeetingName->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("^\\s*(?:\\S\\s*){1,16}$")), leMeetingName));
    connect(leMeetingName, &QLineEdit::textChanged, this, &MainUIMeetingStartWgt::OnNameChanged);

    radioButtonZuzurEziring->setChecked(true);
    radioButtonZuzurEziring->hide();
    radioButtoVoiceMeeting->hide();

    m_pTimer = new QTimer(this);
    m_pTimer->setObjectName(QStringLiteral("startButtonTimer"));
    connect(m_pTimer, &QTimer::timeout, this, &MainUIMeetingStartWgt::OnTimer);

    m_pRange = new DlgMeetingRange(this);
    m_pRange->hide();
    // The check box position is relative to the frame while the panel is a child of the page; the
    // two agree because the frame sits at 0,0. By the form's numbers the top is 230 + 20 + 6 =
    // 256, which overlaps the advanced button at 270.
    m_pRange->move(ckxMicrophone->x(), ckxMicrophone->y() + ckxMicrophone->height() + 6);

    QGlobalData* hub = QGlobalData::Instance();
    connect(hub, &QGlobalData::sigMainUiShowMeetingRange, this, &MainUIMeetingStartWgt::slotShowMeetingRangeWgt);
    connect(m_pRange, &DlgMeetingRange::sigSaveMeetingRange, this, &MainUIMeetingStartWgt::slotSaveMeetingRange);
    installEventFilter(this);
    // With a direct connection these slots run in the emitting thread before emit returns. They
    // touch widgets and the timer, so the three signals have to be emitted on the GUI thread.
    connect(hub, &QGlobalData::sigCanJoinMeeting, this, &MainUIMeetingStartWgt::OnCanJoinMeeting, Qt::DirectConnection);
    connect(hub, &QGlobalData::sigCanNotJoinMeeting, this, &MainUIMeetingStartWgt::OnCanNotJoinMeeting,
            Qt::DirectConnection);
    connect(hub, &QGlobalData::sigReturnMeetingExist, this, &MainUIMeetingStartWgt::OnReturnMeetingExist,
            Qt::DirectConnection);

    CGlobal& global = CGlobal::Instance();
    ckxMicrophone->setChecked(global.GetStartMicSet());
    ckxCamera->setChecked(global.GetStartCamSet());
    // Connected only now: loading the stored choices writes nothing back.
    connect(ckxMicrophone, &QCheckBox::stateChanged, this,
            [](int state) { CGlobal::Instance().SaveStartMicSet(state != 0); });
    connect(ckxCamera, &QCheckBox::stateChanged, this,
            [](int state) { CGlobal::Instance().SaveStartCamSet(state != 0); });
    // Connected by hand. The slot names also fit the pattern of QMetaObject::connectSlotsByName,
    // so adding that call would run both slots twice for one click.
    connect(pbStartMeeting, &QPushButton::clicked, this, &MainUIMeetingStartWgt::on_pbStartMeeting_clicked);
    connect(pushButtonAdvance, &QPushButton::clicked, this, &MainUIMeetingStartWgt::on_pushButtonAdvance_clicked);
}

void MainUIMeetingStartWgt::BuildForm()
{
    setObjectName(QStringLiteral("MainUIMeetingStartWgt"));
    resize(672, 600);
    frmFrameStartMeeting = MakeFormChild<QFrame>(this, "frmFrameStartMeeting", QRect(0, 0, 672, 580));
    frmFrameStartMeeting->setStyleSheet(QStringLiteral("#frmFrameStartMeeting{border:0px solid rgb(0,0,0);}"));
    QWidget* f = frmFrameStartMeeting;
    lblStartMeeting = MakeFormChild<QLabel>(f, "lblStartMeeting", QRect(40, 13, 65, 22));
    lblStartMeeting->setText(tr("发起会议"));
    lblMeetingNo = MakeFormChild<QLabel>(f, "lblMeetingNo", QRect(106, 12, 331, 22));
    // Keeps the label from reading a room number that contains markup as rich text.
    lblMeetingNo->setTextFormat(Qt::PlainText);
    lblMeetingNo->setText(QStringLiteral("（会议号：001）"));
    lblMeetingPassword = MakeFormChild<QLabel>(f, "lblMeetingPassword", QRect(199, 69, 154, 20));
    lblMeetingPassword->setText(tr("入会密码"));
    leMeetingPassword = MakeFormChild<QLineEdit>(f, "leMeetingPassword", QRect(200, 93, 272, 40));
    lblMeetingName = MakeFormChild<QLabel>(f, "lblMeetingName", QRect(199, 149, 154, 20));
    lblMeetingName->setText(tr("入会名称"));
    leMeetingName = MakeFormChild<QLineEdit>(f, "leMeetingName", QRect(200, 173, 272, 40));
    leMeetingName->setPlaceholderText(tr("请设置您在会议中的名字"));
    ckxMicrophone = MakeFormChild<QCheckBox>(f, "ckxMicrophone", QRect(200, 230, 131, 20));
    ckxMicrophone->setText(tr("麦克风"));
    ckxCamera = MakeFormChild<QCheckBox>(f, "ckxCamera", QRect(403, 230, 131, 20));
    ckxCamera->setText(tr("摄像头"));
    pushButtonAdvance = MakeFormChild<QPushButton>(f, "pushButtonAdvance", QRect(200, 270, 272, 40));
    pushButtonAdvance->setText(tr("高级设置"));
    pushButtonAdvance->setDefault(false);
    pushButtonAdvance->setAutoDefault(false);
    pushButtonAdvance->setStyleSheet(QStringLiteral(
        "border-radius:4px;background:#E6F0FF;color:#5998FF;font-weight:500;font-family:\"微软雅黑\";"));
    pbStartMeeting = MakeFormChild<QPushButton>(f, "pbStartMeeting", QRect(200, 340, 272, 40));
    pbStartMeeting->setText(tr("发起会议"));
    radioButtonZuzurEziring = MakeFormChild<QRadioButton>(f, "radioButtonZuzurEziring", QRect(20, 50, 141, 20));
    radioButtonZuzurEziring->setText(tr("视频会议"));
    radioButtoVoiceMeeting = MakeFormChild<QRadioButton>(f, "radioButtoVoiceMeeting", QRect(20, 80, 131, 20));
    radioButtoVoiceMeeting->setText(tr("语音会议"));
    // The constructor hides both radio buttons and focus passes over hidden widgets, so Tab goes
    // from the name straight to the start button.
    setTabOrder(leMeetingPassword, leMeetingName);
    setTabOrder(leMeetingName, radioButtonZuzurEziring);
    setTabOrder(radioButtonZuzurEziring, radioButtoVoiceMeeting);
    setTabOrder(radioButtoVoiceMeeting, pbStartMeeting);
}

void MainUIMeetingStartWgt::Tip(const QString& text)
{
    Toast::showTipNew(this, text, Toast::POS_BOTTOM_CENTER, 0, -120, QStringLiteral(":/Image/video/tishi_2x.png"),
                      3000);
}

// Only the value "2" allows four to six digits; anything else, an empty setting included, means
// exactly four. The setting is read on each call, so it can change between showing the page and
// pressing start.
bool MainUIMeetingStartWgt::FourToSixDigits() const
{
    return CGlobal::Instance().GetSignalSysCfgPwdLimit() == QStringLiteral("2");
}

QString MainUIMeetingStartWgt::NumberText() const
{
    return tr("（会议号：%1）").arg(QString::fromStdString(CKoSignalHelper::GetInstance().GetUserRoomID()));
}

// Takes back an edit that brings in an emoji by restoring the last accepted name. With "Li"
// accepted, adding an emoji puts "Li" back. The setText call enters this slot again, but the
// restored text passes the first test, so it ends there.
void MainUIMeetingStartWgt::OnNameChanged(const QString& text)
{
    // RemoveEmoji drops exactly the surrogate units.
    if (QGlobalFunc::RemoveEmoji(text) == text) {
        m_lastAcceptedName = text;
        return;
    }
    if (m_lastAcceptedName != text)
        leMeetingName->setText(m_lastAcceptedName);
}

void MainUIMeetingStartWgt::OnUserInfoUpdated()
{
    RefreshMeetingInfo(false);
}

// With hideRange false an open panel stays open, and the start button keeps its place below it.
void MainUIMeetingStartWgt::RefreshMeetingInfo(bool hideRange)
{
    const int cloudType = CKoAccountHelper::GetInstance().GetSessionCloudType(1);
    const int companyId = CKoSignalHelper::GetInstance().GetCompanyID();
    int rangeIndex = CGlobal::Instance().LoadLocalMeetingRange();
    lblMeetingNo->setText(NumberText());
    if (hideRange)
        m_pRange->hide();
    // Without a company and with another cloud type the panel is set to index 0. The stored range
    // is not overwritten: a saved 2 is used again once a company ID is known.
    if (cloudType == 2 || companyId != 0) {
        m_pRange->SetShowMeetingRange(companyId);
    } else {
        rangeIndex = 0;
        m_pRange->SetShowMeetingRange(0);
    }
    // isVisible is also false while the whole page is hidden, even if the panel was left open. The
    // layout then returns to its closed form, and the next showEvent hides the panel to match.
    if (!m_pRange->isVisible()) {
        pushButtonAdvance->show();
        // By the form's numbers the start button lands at 270 + 40 + 20 = 330.
        pbStartMeeting->move(pushButtonAdvance->x(), pushButtonAdvance->y() + pushButtonAdvance->height() + 20);
    }
    m_pRange->SetRangeIndex(rangeIndex);
}

// Runs whenever the page is shown, so a password typed but not yet used is replaced by the stored
// one.
void MainUIMeetingStartWgt::showEvent(QShowEvent* event)
{
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    account.GetUserInfoV2();
    leMeetingPassword->clear();
    const QString proposed = QGlobalFunc::RemoveEmoji(QGlobalFunc::GetLastJoinName());
    CGlobal& global = CGlobal::Instance();
    global.LoadJoinCloseCamera(QString::fromStdString(account.GetLoginUserCustomerID()));
    RefreshMeetingInfo(true);
    // An empty or generic name is not proposed; the field then keeps what it held, or its
    // placeholder.
    if (!proposed.isEmpty() && proposed != QStringLiteral("电脑用户")) {
        leMeetingName->setText(proposed);
        m_lastAcceptedName = proposed;
    }
    // The length limit is set before the stored password goes in, since setText cuts to the
    // current limit. With an old limit of 4 a stored six-digit password would lose two digits.
    if (FourToSixDigits()) {
        leMeetingPassword->setPlaceholderText(tr("请设置4~6位数字密码"));
        leMeetingPassword->setMaxLength(6);
    } else {
        leMeetingPassword->setPlaceholderText(tr("请设置4位数字密码"));
        leMeetingPassword->setMaxLength(4);
    }
    leMeetingPassword->setText(global.GetLocalStartPwd());
    lblMeetingNo->setText(NumberText());
    QWidget::showEvent(event);
}

void MainUIMeetingStartWgt::on_pushButtonAdvance_clicked()
{
    // Sent through the hub, whose signal is connected back to slotShowMeetingRangeWgt, so any
    // other sender opens the panel the same way.
    emit QGlobalData::Instance()->sigMainUiShowMeetingRange(true);
}

void MainUIMeetingStartWgt::slotShowMeetingRangeWgt(bool bShow)
{
    if (bShow) {
        pushButtonAdvance->hide();
        // Shown before its height is read, because a first show can still adjust the size. A panel
        // 100 high puts the start button at 256 + 100 + 3 = 359.
        m_pRange->showNormal();
        pbStartMeeting->move(pbStartMeeting->x(), m_pRange->y() + m_pRange->height() + 3);
        return;
    }
    // Hidden first, so that RefreshMeetingInfo finds the panel closed, brings back the advanced
    // button and moves the start button up. It also reloads the stored range, dropping a choice
    // that was not saved.
    m_pRange->hide();
    RefreshMeetingInfo(false);
}

void MainUIMeetingStartWgt::slotSaveMeetingRange()
{
    CGlobal::Instance().SaveLocalMeetingRange(m_pRange->GetRangeIndex());
}

// Reads the fields at the moment of the call. A start that had to wait therefore uses what they
// hold when the room is left, not what they held at the click.
void MainUIMeetingStartWgt::StartNow(bool storePassword)
{
    QString name = leMeetingName->text().trimmed();
    QString password = leMeetingPassword->text();
    const int range = m_pRange->GetRangeIndex();
    if (MeetingController* controller = MeetingController::GetInstance())
        controller->StartMeeting(name, password, range, this, ckxMicrophone->isChecked(), ckxCamera->isChecked());
    // Locks the button for three seconds against a second press; sigCanJoinMeeting can release it
    // earlier. The lock is set even when there is no controller.
    pbStartMeeting->setEnabled(false);
    leMeetingPassword->clearFocus();
    m_pTimer->start(3000);
    if (storePassword)
        CGlobal::Instance().SaveLocalStartPwd(password);
}

void MainUIMeetingStartWgt::on_pbStartMeeting_clicked()
{
    qDebug() << "[APP]MainUIMeetingStartWgt::on_pbStartMeeting_clicked";
    const QString name = leMeetingName->text().trimmed();
    const int length = leMeetingPassword->text().size();
    if (name.isEmpty()) {
        Tip(tr("名字不能为空"));
        return;
    }
    if (FourToSixDigits()) {
        // Length 0 means no password and passes; 3 is refused, 4 to 6 pass.
        if (length != 0 && (length < 4 || length > 6)) {
            Tip(tr("密码为空或者4~6位数字"));
            return;
        }
    } else if (length != 0 && length != 4) {
        Tip(tr("密码为空或者4位数字"));
        return;
    }
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    // Without a manager the user counts as not in a meeting. Otherwise the start is only noted:
    // the button stays enabled, and further presses set the same flag, so one start follows.
    if (manager && manager->IsInMeeting()) {
        m_bPendingStart = true;
        return;
    }
    // Drops an older waiting request, which would otherwise start a second meeting at the next
    // sigCanJoinMeeting.
    m_bPendingStart = false;
    StartNow(true);
}

void MainUIMeetingStartWgt::OnCanJoinMeeting()
{
    if (m_bPendingStart) {
        // Cleared before StartNow, so a sigCanJoinMeeting emitted during the start takes the other
        // branch instead of starting again.
        m_bPendingStart = false;
        StartNow(false);
        return;
    }
    pbStartMeeting->setEnabled(true);
    m_pTimer->stop();
}

// Locks the button for ten seconds. A waiting start is kept and runs at the next
// sigCanJoinMeeting.
void MainUIMeetingStartWgt::OnCanNotJoinMeeting()
{
    m_pTimer->stop();
    pbStartMeeting->setEnabled(false);
    m_pTimer->start(10000);
}

void MainUIMeetingStartWgt::OnReturnMeetingExist(int answer)
{
    // These two answers renew the lock for three seconds; any other answer releases the button at
    // once.
    if (answer == 101 || answer == 102) {
        m_pTimer->stop();
        pbStartMeeting->setEnabled(false);
        m_pTimer->start(3000);
        return;
    }
    pbStartMeeting->setEnabled(true);
    m_pTimer->stop();
}

void MainUIMeetingStartWgt::OnTimer()
{
    pbStartMeeting->setEnabled(true);
    // The timer repeats by default, so it has to be stopped here or it would fire again after each
    // interval.
    m_pTimer->stop();
}

bool MainUIMeetingStartWgt::eventFilter(QObject* watched, QEvent* event)
{
    // The constructor installs the page as its own filter. Presses that the frame or a label
    // ignores are passed up to the page and arrive here too, while the line edits accept theirs
    // and keep the focus.
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        // A press on the page itself: neither field is under the pointer.
        leMeetingName->clearFocus();
        leMeetingPassword->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}
