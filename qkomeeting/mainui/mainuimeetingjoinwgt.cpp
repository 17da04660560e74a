/*
 * Runs the page on which a user enters a meeting number and a name and joins. A click checks both
 * fields, covers the page with a loading sign and either joins at once or, while another meeting
 * is running, waits for sigCanJoinMeeting. Success, a timeout or messages from the middle layer
 * make the page usable again. The number field is filled from the account's stored history, which
 * can also be cleared from the list. The microphone and camera switches are kept in an ini file
 * written on a background thread.
 */
#include "mainuimeetingjoinwgt.h"

#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginwidgets.h"
#include "meetingcontroller.h"
#include "qdlgmessagebox.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QCheckBox>
#include <QDebug>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegExpValidator>
#include <QSettings>
#include <QTimer>

namespace {
// Both texts are looked for, after tr(), in the combo's current text. A list entry worded
// differently would be handled as an ordinary meeting number.
const char kClearHistory[] = "清空历史记录";
const char kNoHistory[] = "没有可选择的会议记录";
const char kMicKey[] = "JoinMeeting/IsOpenMic";
const char kCamKey[] = "JoinMeeting/IsOpenCam";
// Tags the question about clearing the history, since answers to message boxes arrive through one
// shared signal.
constexpr int kClearHistoryMsgId = 16;
constexpr int kShownHistory = 5;

// Loading in the constructor and saving in SaveSwitch both take the path from here, so they cannot
// drift apart.
QString SwitchFile()
{
    return CGlobal::Instance().GetUserDataInifilePath(QStringLiteral("/user_data/sys_swtich_cfg.ini"));
}
} // namespace

MainUIMeetingJoinWgt::MainUIMeetingJoinWgt(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUIMeetingJoinWgt"));
    resize(672, 580);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("frmFrame"));
    frame->setGeometry(0, 0, 672, 540);
    frame->setFrameShape(QFrame::NoFrame);
    frame->setStyleSheet(QStringLiteral("#frmFrame{border:0px solid rgb(0,0,0);}"));
    lblJoinMeeting = LoginPage::Label(frame, "lblJoinMeeting", tr("加入会议"), QRect(40, 13, 201, 22));
    LoginPage::Label(frame, "lblMeetingNumber", tr("请输入您要加入的会议号"), QRect(199, 112, 154, 20));
    cbxMeetingNumber = new ComboBoxListForMainUi(frame);
    cbxMeetingNumber->setObjectName(QStringLiteral("cbxMeetingNumber"));
    cbxMeetingNumber->setGeometry(200, 144, 272, 42);
    cbxMeetingNumber->setEditable(true);
    cbxMeetingNumber->setContextMenuPolicy(Qt::NoContextMenu);
    leMeetingName = new QLineEdit(frame);
    leMeetingName->setObjectName(QStringLiteral("leMeetingName"));
    leMeetingName->setGeometry(200, 202, 272, 42);
    leMeetingName->setCursor(Qt::IBeamCursor);
    leMeetingName->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    ckxMicrophone = new QCheckBox(tr("麦克风"), frame);
    ckxMicrophone->setObjectName(QStringLiteral("ckxMicrophone"));
    ckxMicrophone->setGeometry(201, 264, 131, 20);
    ckxCamera = new QCheckBox(tr("摄像头"), frame);
    ckxCamera->setObjectName(QStringLiteral("ckxCamera"));
    ckxCamera->setGeometry(402, 264, 131, 20);
    pbJoinMeeting = LoginPage::Button(frame, "pbJoinMeeting", tr("加入会议"), QRect(200, 314, 272, 42));
    connect(pbJoinMeeting, &QPushButton::clicked, this, &MainUIMeetingJoinWgt::on_pbJoinMeeting_clicked);
    connect(cbxMeetingNumber, &QComboBox::currentTextChanged, this,
            &MainUIMeetingJoinWgt::on_cbxMeetingNumber_currentTextChanged);

    // The popup window is reached through the view, so the view has to be set before the window's
    // flags are changed.
    cbxMeetingNumber->setView(new QListView(cbxMeetingNumber));
    if (QWidget* popup = cbxMeetingNumber->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    // Presses on the combo stop there. Passed on to the page, they would reach eventFilter, which
    // takes the focus away from both input fields.
    cbxMeetingNumber->setAttribute(Qt::WA_NoMousePropagation);
    SetThemeStyleSheet(this, QStringLiteral(":/qss/mainuimeetingjoinwgt.qss"));

    ckxCamera->setChecked(true);
    QLineEdit* numberEdit = cbxMeetingNumber->lineEdit();
    numberEdit->setPlaceholderText(tr("请输入会议号"));
    numberEdit->setAccessibleName(numberEdit->placeholderText());
    numberEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{1,12}$"), Qt::CaseSensitive), numberEdit));
    cbxMeetingNumber->setPasteMode(1);
    // An editable combo completes typed text from its entries by default; without the completer,
    // typed digits are not extended to an older number.
    cbxMeetingNumber->setCompleter(nullptr);
    numberEdit->installEventFilter(this);
    cbxMeetingNumber->setIndexOnItemClick(false);

    leMeetingName->setContextMenuPolicy(Qt::NoContextMenu);
    leMeetingName->setMaxLength(16);
    leMeetingName->setPlaceholderText(tr("请设置您在会议中的名字"));

    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &MainUIMeetingJoinWgt::on_middleLayerPostMsg);
    connect(leMeetingName, &QLineEdit::textChanged, this, &MainUIMeetingJoinWgt::NameCheck);

    m_pLoadingTimer = new QTimer(this);
    m_pLoadingTimer->setObjectName(QStringLiteral("loadingTimer"));
    m_pLoadingTimer->setSingleShot(true);
    connect(m_pLoadingTimer, &QTimer::timeout, this, &MainUIMeetingJoinWgt::slotTimeroutLoading);
    m_pButtonLockTimer = new QTimer(this);
    m_pButtonLockTimer->setObjectName(QStringLiteral("buttonLockTimer"));
    // This timer is not single-shot, so the handler has to stop it after the first timeout.
    connect(m_pButtonLockTimer, &QTimer::timeout, this, [this] {
        pbJoinMeeting->setEnabled(true);
        m_pButtonLockTimer->stop();
    });
    connect(QGlobalData::Instance(), &QGlobalData::sigJoinMeetingSuccess, this,
            &MainUIMeetingJoinWgt::slotJoinMeetingSuccess);

    m_pLoading = new LoadingWgt(this);
    m_pLoading->hide();
    IniSlotMap();
    installEventFilter(this);

    QString file = SwitchFile();
    CGlobal& g = CGlobal::Instance();
    // The stored states are loaded before stateChanged is connected below, so loading does not
    // trigger a write. With nothing stored, the microphone starts off and the camera on.
    ckxMicrophone->setChecked(g.GetSettingStr(file, QString::fromLatin1(kMicKey), QStringLiteral("0")).toInt() != 0);
    ckxCamera->setChecked(g.GetSettingStr(file, QString::fromLatin1(kCamKey), QStringLiteral("1")).toInt() != 0);

    // A single thread runs the writes in the order they were queued: switching on and then quickly
    // off writes "1" and then "0", so the last state is what remains in the file.
    m_settingsWriter.setMaxThreadCount(1);
    connect(ckxMicrophone, &QCheckBox::stateChanged, this,
            [this](int) { SaveSwitch(QString::fromLatin1(kMicKey), ckxMicrophone->isChecked()); });
    connect(ckxCamera, &QCheckBox::stateChanged, this,
            [this](int) { SaveSwitch(QString::fromLatin1(kCamKey), ckxCamera->isChecked()); });
}

// Waits for queued writes, so a switch changed just before the page goes away still reaches the
// file.
MainUIMeetingJoinWgt::~MainUIMeetingJoinWgt()
{
    m_settingsWriter.waitForDone();
}

// The number field alone decides here whether the button is enabled, and the name field alone does
// so in NameCheck. The field changed last wins, which is why the click handler checks both again.
void MainUIMeetingJoinWgt::IniSlotMap()
{
    connect(cbxMeetingNumber, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { pbJoinMeeting->setEnabled(!text.isEmpty()); });
    connect(QGlobalData::Instance(), &QGlobalData::sigCanJoinMeeting, this, &MainUIMeetingJoinWgt::DeferredJoin);
    connect(QGlobalData::Instance(), &QGlobalData::sigCanNotJoinMeeting, this, &MainUIMeetingJoinWgt::LockJoinButton);
}

void MainUIMeetingJoinWgt::SaveSwitch(const QString& key, bool on)
{
    const QString file = SwitchFile();
    const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
    // The task holds copies of its strings and its own QSettings object, so it touches no member
    // of the page from the other thread.
    m_settingsWriter.start([file, key, value] {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    });
}

void MainUIMeetingJoinWgt::Tip(const QString& text)
{
    Toast::showTipNew(this, text, Toast::POS_BOTTOM_CENTER, 0, -135, QStringLiteral(":/Image/video/tishi_2x.png"),
                      3000);
}

// Reads the fields at the moment of the call, so a deferred join uses what they contain then, not
// what they held at the click. Without a controller nothing is joined, and the loading sign goes
// away by its timer.
void MainUIMeetingJoinWgt::Join()
{
    QString name = leMeetingName->text().trimmed();
    QString number = cbxMeetingNumber->currentText().trimmed();
    if (MeetingController* controller = MeetingController::GetInstance())
        controller->JoinMeeting(name, number, ckxMicrophone->isChecked(), ckxCamera->isChecked(), this);
    else
        qWarning() << "[APP]no meeting controller: the join is dropped";
}

void MainUIMeetingJoinWgt::on_pbJoinMeeting_clicked()
{
    const QString name = leMeetingName->text().trimmed();
    const QString number = cbxMeetingNumber->currentText().trimmed();
    qInfo() << "[APP]on_pbJoinMeeting_clicked qstrMeetingNo:" << number;
    if (number.isEmpty()) {
        Tip(tr("请输入会议号"));
        return;
    }
    if (name.isEmpty()) {
        Tip(tr("请设置入会名称"));
        return;
    }
    // Comes before the check for a running meeting, so the page is blocked against a second click
    // in the waiting case too.
    ShowLoading(true);
    VelmoraAppManager* manager = QGlobalData::Instance()->m_pAppManager;
    if (manager && manager->IsInMeeting()) {
        // Joined once the running meeting's room has been left.
        m_bWaitingForRoom = true;
        return;
    }
    // Drops a wait left over from an earlier click; otherwise the next sigCanJoinMeeting would
    // start a second join.
    m_bWaitingForRoom = false;
    pbJoinMeeting->setEnabled(false);
    Join();
}

// The signal has two uses: with a join waiting it starts that join, otherwise it ends the lock set
// by LockJoinButton before its time is up.
void MainUIMeetingJoinWgt::DeferredJoin()
{
    if (!m_bWaitingForRoom) {
        pbJoinMeeting->setEnabled(true);
        m_pButtonLockTimer->stop();
        return;
    }
    // Cleared before joining, so one click leads to one join and a repeated signal only unlocks
    // the button.
    m_bWaitingForRoom = false;
    qInfo() << "MainUIMeetingJoinWgt sigCanJoinMeeting, qstrJoinName:" << leMeetingName->text().trimmed()
            << ", qstrMeetingNo:" << cbxMeetingNumber->currentText().trimmed();
    Join();
}

// The lock ends by itself after 10 seconds if sigCanJoinMeeting does not come; each further signal
// starts the 10 seconds anew.
void MainUIMeetingJoinWgt::LockJoinButton()
{
    m_pButtonLockTimer->stop();
    pbJoinMeeting->setEnabled(false);
    m_pButtonLockTimer->start(10000);
}

void MainUIMeetingJoinWgt::ShowLoading(bool show)
{
    if (show) {
        // The button's position is relative to its frame, the loading sign's to the page. They can
        // be mixed only because the frame sits at (0, 0). A sign 40 px wide would get x = 200 +
        // (272 - 40) / 2 - 46 = 270.
        const QRect button = pbJoinMeeting->geometry();
        m_pLoading->move(button.x() + (button.width() - m_pLoading->width()) / 2 - 46,
                         button.y() + (button.height() - m_pLoading->height()) / 2);
        m_pLoading->hide();
        m_pLoading->showNormal();
        m_pLoading->raise();
        setEnabled(false);
        pbJoinMeeting->setEnabled(false);
        // Limits the blocking to 3.5 seconds if no result arrives.
        m_pLoadingTimer->start(3500);
    } else {
        m_pLoadingTimer->stop();
        m_pLoading->hide();
        setEnabled(true);
        // The button was also disabled on its own, so enabling the page would not bring it back.
        pbJoinMeeting->setEnabled(true);
    }
}

// Frees the page only: the join goes on, and m_bWaitingForRoom stays set, so a later
// sigCanJoinMeeting still joins.
void MainUIMeetingJoinWgt::slotTimeroutLoading()
{
    ShowLoading(false);
}

void MainUIMeetingJoinWgt::slotJoinMeetingSuccess()
{
    ShowLoading(false);
}

void MainUIMeetingJoinWgt::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    // The listener is shared, so a hidden page ignores its messages.
    if (!isVisible())
        return;
    if (payload.msg() == WM_JOINED_MEETING) {
        if (payload.wParam() != 0)
            pbJoinMeeting->setEnabled(true);
    } else if (payload.msg() == WM_SIGNAL_ERROR_100005) {
        Tip(tr("会议未开始，请与会议发起人确认"));
        pbJoinMeeting->setEnabled(true);
    }
}

// Refuses a whole edit that brings in an emoji: with "Ann" accepted, pasting "Bob" plus an emoji
// puts "Ann" back. setText calls this method again; the comparison with m_lastAcceptedName ends
// that second call even if RemoveEmoji would change the accepted text.
void MainUIMeetingJoinWgt::NameCheck(const QString& text)
{
    if (QGlobalFunc::RemoveEmoji(text) != text && text != m_lastAcceptedName) {
        leMeetingName->setText(m_lastAcceptedName);
        return;
    }
    pbJoinMeeting->setEnabled(!text.isEmpty());
    m_lastAcceptedName = text;
}

void MainUIMeetingJoinWgt::on_cbxMeetingNumber_currentTextChanged(const QString& text)
{
    qInfo() << "[APP]on_cbxMeetingNumber_currentIndexChanged, arg1:" << text;
    if (text.contains(tr(kClearHistory))) {
        QGlobalData* hub = QGlobalData::Instance();
        // Removing the connection first keeps it single however often the entry is chosen;
        // otherwise one answer would run onEndDlgMsg several times.
        disconnect(hub, &QGlobalData::sigEndDlgMessage, this, &MainUIMeetingJoinWgt::onEndDlgMsg);
        connect(hub, &QGlobalData::sigEndDlgMessage, this, &MainUIMeetingJoinWgt::onEndDlgMsg);
        QDlgMessageBox::GetInstance(this, false)
            ->ShowMessageOverParent(tr("是否清空历史记录? "), tr("确定"), tr("取消"), kClearHistoryMsgId,
                                    QStringLiteral("提示"));
    } else if (text.contains(tr(kNoHistory))) {
        cbxMeetingNumber->setCurrentIndex(-1);
    } else {
        emit cbxMeetingNumber->sigDisplayTextMatch(text);
    }
}

void MainUIMeetingJoinWgt::onEndDlgMsg(int iEndType, int iMsgTag)
{
    if (iMsgTag != kClearHistoryMsgId)
        return;
    qInfo() << "[APP]MainUIMeetingJoinWgt::onEndDlgMsg iEndType:" << iEndType << ",iMsgTag:" << iMsgTag;
    // 0 means confirmed. The order matters: the stored history is cleared, then queried again, and
    // only then is the list refilled from the result.
    if (iEndType == 0) {
        DataManager& data = DataManager::GetInstance();
        data.ClearMeetingHistoryByCustomerID(CKoAccountHelper::GetInstance().GetCustomerId());
        RefreshHistory();
        InitHistroyList();
    } else {
        // Cancel, or the box's close button.
        cbxMeetingNumber->setCurrentIndex(0);
    }
}

void MainUIMeetingJoinWgt::RefreshHistory()
{
    DataManager::GetInstance().QueryMeetingHistoryByCustomerId(CKoAccountHelper::GetInstance().GetCustomerId());
}

// Shows what the last query loaded, so RefreshHistory has to run first. Unlike showEvent, it
// leaves the field empty and puts the cursor there.
void MainUIMeetingJoinWgt::InitHistroyList()
{
    qInfo() << "[APP]DuiSearchHistoryList::InitHistroyList========================";
    const std::vector<QString> numbers = DataManager::GetInstance().GetHistroyList();
    // Filling the list changes the current text; without the blocker, that would run the text
    // handlers and could even open the question about clearing the history.
    const QSignalBlocker quiet(cbxMeetingNumber);
    LoginPage::FillMeetingNumbers(cbxMeetingNumber, numbers);
    cbxMeetingNumber->setCurrentIndex(-1);
    cbxMeetingNumber->setFocus();
    cbxMeetingNumber->setAttribute(Qt::WA_NoMousePropagation);
}

void MainUIMeetingJoinWgt::showEvent(QShowEvent* event)
{
    CKoAccountHelper::GetInstance().GetUserInfoV2();
    {
        const QSignalBlocker quiet(cbxMeetingNumber);
        lblJoinMeeting->move(lblJoinMeeting->x(), 13);
        RefreshHistory();
        const std::vector<QString> numbers = DataManager::GetInstance().GetHistroyList();
        // The newest number is offered when there is one.
        const int added = LoginPage::FillMeetingNumbers(cbxMeetingNumber, numbers, kShownHistory);
        cbxMeetingNumber->setCurrentIndex(added > 0 ? 0 : -1);
        // Remembered so that eventFilter can let the first typed character replace the offered
        // number. It stays empty when the history has none.
        m_offeredNumber = added > 0 ? cbxMeetingNumber->currentText() : QString();
        // With the combo's signals blocked, the usual handler does not run, so the button has to
        // be set here.
        if (cbxMeetingNumber->currentText().isEmpty() || leMeetingName->text().isEmpty())
            pbJoinMeeting->setEnabled(false);
    }
    QWidget::showEvent(event);
}

// Prepares the page with an empty number and the last name used. The name "电脑用户" is not filled in,
// so the name field then keeps its content.
void MainUIMeetingJoinWgt::InitJoinPage()
{
    RefreshHistory();
    const QString name = QGlobalFunc::RemoveEmoji(QGlobalFunc::GetLastJoinName());
    InitHistroyList();
    if (!name.isEmpty() && name != QStringLiteral("电脑用户")) {
        leMeetingName->setText(name);
        m_lastAcceptedName = name;
    }
}

// Lets typing replace the offered number: with 123456 offered, pressing 7 gives "7", not
// "1234567". Keys that print nothing, such as Backspace, edit the offer instead, and the next key
// press then finds a changed text and drops it. The base call returns false, so events go on to
// their widgets.
bool MainUIMeetingJoinWgt::eventFilter(QObject* watched, QEvent* event)
{
    QLineEdit* numberEdit = cbxMeetingNumber->lineEdit();
    if (watched == numberEdit && event->type() == QEvent::KeyPress && !m_offeredNumber.isEmpty()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString typed = key->text();
        if (numberEdit->text() != m_offeredNumber) {
            m_offeredNumber.clear(); // the user changed it already
        } else if (!typed.isEmpty() && typed.at(0).isPrint() && !(key->modifiers() & Qt::ControlModifier)) {
            m_offeredNumber.clear();
            numberEdit->clear(); // the key then lands in an empty field
        }
    }
    // A press that reaches the page itself, beside the inputs, takes the cursor out of both
    // fields.
    if (watched == this && event->type() == QEvent::MouseButtonPress) {
        cbxMeetingNumber->clearFocus();
        leMeetingName->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}
