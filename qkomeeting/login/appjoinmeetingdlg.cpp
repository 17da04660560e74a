/*
 * Builds the join form in code, checks the name and number and passes the request to
 * MeetingController. While a request runs, a spinner covers the button and the dialog is disabled;
 * the success signal, a timer or ResetInput ends that state. The number box is filled from
 * DataManager with the current customer's history, and two of its texts act as commands that the
 * text-change slot carries out. The microphone and camera choices are read from CGlobal on show
 * and written back when a meeting starts. Closing, minimising and going back are not done here but
 * sent out as messages through appJoinMeetingDlgManageSignal.
 */
#include "appjoinmeetingdlg.h"

#include "ckosignallistener.h"
#include "comboboxlistformainui.h"
#include "commonresources.h"
#include "common/utility.h"
#include "loginmsgids.h"
#include "loginwidgets.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "qglobalfunc.h"
#include "toast.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/datamanager.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegExpValidator>
#include <QTimer>

namespace {
// Both texts are looked for, after tr(), inside the combo box text. If their wording drifts from
// the rows shown in the list, picking such a row counts as an ordinary number.
const char kClearHistory[] = "清空历史记录";
const char kNoHistory[] = "没有可选择的会议记录";

// QString holds UTF-16, where a character above U+FFFF takes two surrogate units. U+1F600 is
// stored as D83D DE00 and gives true, while U+2764 fits one unit and gives false.
bool HasSurrogate(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return true;
    }
    return false;
}
} // namespace

AppJoinMeetingDlg::AppJoinMeetingDlg(QWidget* parent) : QDialog(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("AppJoinMeetingDlg"));
    resize(340, 520);
    auto* backFrame = new QFrame(this);
    backFrame->setObjectName(QStringLiteral("backFrame"));
    backFrame->setGeometry(0, 0, 340, 520);
    pushButtonTopClose = LoginPage::Button(backFrame, "pushButtonTopClose", QString(), QRect(312, 12, 16, 16));
    pushButtonTopClose->setFocusPolicy(Qt::ClickFocus);
    pushButtonTopMin = LoginPage::Button(backFrame, "pushButtonTopMin", QString(), QRect(284, 12, 16, 16));
    labelTitle = LoginPage::Label(backFrame, "labelTitle", tr("加入会议"), QRect(9, 72, 321, 31));
    labelTitle->setAlignment(Qt::AlignCenter);
    pushButtonBack = LoginPage::Button(backFrame, "pushButtonBack", QString(), QRect(40, 80, 10, 16));
    labelBack = LoginPage::Label(backFrame, "labelBack", tr("返回"), QRect(54, 78, 28, 20));
    auto* numberFrame = new QFrame(backFrame);
    numberFrame->setObjectName(QStringLiteral("frameMeetingNumber"));
    numberFrame->setGeometry(40, 152, 260, 38);
    numberFrame->setStyleSheet(QStringLiteral("#frameMeetingNumber{\n\tbackground-color: #FFFFFF;\n}"));
    comboBox = new ComboBoxListForMainUi(numberFrame);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->setEditable(true);
    comboBox->setGeometry(-6, 10, 276, 22);
    comboBox->setStyleSheet(QStringLiteral("border:none"));
    auto* nameFrame = new QFrame(backFrame);
    nameFrame->setObjectName(QStringLiteral("frameMeetingName"));
    nameFrame->setGeometry(40, 202, 260, 36);
    lineEditMeetingName = new QLineEdit(nameFrame);
    lineEditMeetingName->setObjectName(QStringLiteral("lineEditMeetingName"));
    lineEditMeetingName->setGeometry(0, 10, 260, 22);
    lineEditMeetingName->setPlaceholderText(QStringLiteral("请设置您在会议中的名字"));
    lineEditMeetingName->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    checkBoxMicrophone = new QCheckBox(tr("麦克风"), backFrame);
    checkBoxMicrophone->setObjectName(QStringLiteral("checkBoxMicrophone"));
    checkBoxMicrophone->setGeometry(40, 248, 160, 20);
    checkBoxCamera = new QCheckBox(tr("摄像头"), backFrame);
    checkBoxCamera->setObjectName(QStringLiteral("checkBoxCamera"));
    checkBoxCamera->setGeometry(234, 248, 100, 20);
    checkBoxCamera->setChecked(true);
    pushButtonJoinMeeting = LoginPage::Button(backFrame, "pushButtonJoinMeeting", tr("加入会议"), QRect(40, 307, 260, 44));

    // 1.
    SetThemeStyleSheet(this, QStringLiteral(":/qss/appjoinmeetingdlg.qss"));
    setAttribute(Qt::WA_TranslucentBackground);
    // This replaces the whole flag set, including the dialog's window type, so with a parent the
    // page becomes a child widget inside it instead of a window of its own.
    setWindowFlags(Qt::FramelessWindowHint);
    // 2.
    lineEditMeetingName->setContextMenuPolicy(Qt::NoContextMenu);
    comboBox->setContextMenuPolicy(Qt::NoContextMenu);
    comboBox->setView(new QListView(comboBox));
    // QComboBox has no accessor for its popup container; the window of the view is the way to
    // reach it. The view has to be set first, so that its container is the one changed.
    if (QWidget* popup = comboBox->view()->window()) {
        popup->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    comboBox->setMaxVisibleItems(10);
    comboBox->setAttribute(Qt::WA_NoMousePropagation);
    // 3.
    QLineEdit* numberEdit = comboBox->lineEdit();
    // Limits typing to twelve digits. An empty field is only an intermediate state for the
    // validator, not a rejected one, so joinMeeting tests for it separately.
    numberEdit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[0-9]{1,12}$"), Qt::CaseSensitive), numberEdit));
    numberEdit->setPlaceholderText(tr("请输入会议号"));
    numberEdit->setStyleSheet(QStringLiteral("background-color: #FFFFFF;"));
    comboBox->setPasteMode(1);
    comboBox->setIndexOnItemClick(false);
    comboBox->setShowBorder(false);
    // An editable QComboBox comes with a completer that would finish a half-typed number with one
    // from the history.
    comboBox->setCompleter(nullptr);
    // 4.
    LoginPage::PlaceTitleAndBack(this, labelTitle, pushButtonBack, labelBack);
    // Counts up to 16 non-blank characters and lets blanks between them go uncounted: "Li Wei"
    // uses five of the 16. joinMeeting trims the outer blanks later.
    lineEditMeetingName->setValidator(new QRegExpValidator(
        QRegExp(QStringLiteral("^\\s*(?:\\S\\s*){1,16}$"), Qt::CaseSensitive), lineEditMeetingName));
    connect(lineEditMeetingName, &QLineEdit::textChanged, this, &AppJoinMeetingDlg::NameFilter);
    comboBox->installEventFilter(this);
    labelBack->installEventFilter(this);
    connect(comboBox, &QComboBox::currentTextChanged, this, &AppJoinMeetingDlg::on_comboBox_currentTextChanged);
    // 5.
    connect(pushButtonTopMin, &QPushButton::clicked, this,
            [this] { emit appJoinMeetingDlgManageSignal(APP_MSG_MINIMIZE); });
    connect(pushButtonTopClose, &QPushButton::clicked, this,
            [this] { emit appJoinMeetingDlgManageSignal(APP_MSG_APP_CLOSE); });
    connect(pushButtonJoinMeeting, &QPushButton::clicked, this, &AppJoinMeetingDlg::joinMeeting);
    connect(pushButtonBack, &QPushButton::clicked, this, &AppJoinMeetingDlg::backToStartup);
    // 6.
    initMeetingHistory();
    // 7.
    connect(MeetingController::GetInstance(), &MeetingController::MeetingStarted, this,
            &AppJoinMeetingDlg::OnJoinedMeeting);
    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this,
            &AppJoinMeetingDlg::on_middleLayerPostMsg);
    m_pLoading = new LoadingWgt(this);
    // The timer is left repeating, as QTimer is by default; the showLoading(false) in its timeout
    // slot is what stops it after one round.
    m_pLoadingTimer = new QTimer(this);
    m_pLoadingTimer->setObjectName(QStringLiteral("loadingTimer"));
    connect(m_pLoadingTimer, &QTimer::timeout, this, &AppJoinMeetingDlg::slotTimeroutLoading);
    connect(QGlobalData::Instance(), &QGlobalData::sigJoinMeetingSuccess, this,
            &AppJoinMeetingDlg::slotJoinMeetingSuccess);
    connect(QGlobalData::Instance(), &QGlobalData::sigAddMeetingIdToHistory, this, &AppJoinMeetingDlg::AddToHistory);
    // 8.
    LoginPage::AddSetupButton(backFrame, pushButtonTopClose, pushButtonTopMin);

    setTabOrder(lineEditMeetingName, checkBoxMicrophone);
    setTabOrder(checkBoxMicrophone, checkBoxCamera);
    setTabOrder(checkBoxCamera, pushButtonJoinMeeting);
}

// showLoading starts and stops the timer along with the lock, so the timer serves as the loading
// flag and no second one has to be kept in step.
bool AppJoinMeetingDlg::IsLoading() const
{
    return m_pLoadingTimer->isActive();
}

void AppJoinMeetingDlg::Tip(const QString& text)
{
    LoginPage::Tip(this, text, -35);
}

// Checks the name before the number, so with both missing the user is told about the name first.
// Blanks at the ends are removed before the checks, and a name of blanks counts as empty.
void AppJoinMeetingDlg::joinMeeting()
{
    qInfo() << "[APP]AppJoinMeetingDlg::joinMeeting";
    QString name = lineEditMeetingName->text().trimmed();
    QString number = comboBox->currentText().trimmed();
    const bool mic = checkBoxMicrophone->isChecked();
    const bool camera = checkBoxCamera->isChecked();
    if (name.isEmpty()) {
        Tip(tr("请设置入会名称"));
        qInfo() << "meetingNm is empty and return";
        return;
    }
    if (number.isEmpty()) {
        Tip(tr("请输入会议号"));
        qInfo() << "meetingNumber is empty and return";
        return;
    }
    // The lock goes on before the call. Were it the other way round, a result signalled during
    // JoinMeeting would be followed by a lock that lasts until the timer ends it.
    showLoading(true);
    MeetingController::GetInstance()->JoinMeeting(name, number, mic, camera, this);
}

void AppJoinMeetingDlg::showLoading(bool on)
{
    if (on) {
        // The button's geometry is relative to backFrame, which sits at (0, 0), so it holds for
        // the dialog too. With the button at (40, 307) and 260 x 44 in size, its centre is (169,
        // 328) and the spinner's centre lands at (119, 328), left of the middle.
        const QPoint centre = pushButtonJoinMeeting->geometry().center() - QPoint(50, 0);
        m_pLoading->move(centre.x() - m_pLoading->width() / 2, centre.y() - m_pLoading->height() / 2);
        m_pLoading->hide();
        m_pLoading->showNormal();
        m_pLoading->raise();
        setEnabled(false);
        pushButtonJoinMeeting->setEnabled(false);
        // Starting a timer that already runs restarts it, so a repeated call gives the full 3.5
        // seconds again.
        m_pLoadingTimer->start(3500);
    } else {
        m_pLoadingTimer->stop();
        m_pLoading->hide();
        setEnabled(true);
        // The button was disabled explicitly, and such a child stays disabled when its parent is
        // enabled again, so both calls are needed.
        pushButtonJoinMeeting->setEnabled(true);
    }
}

// Only gives the page back to the user when no success signal came in time; the join request
// itself is not cancelled.
void AppJoinMeetingDlg::slotTimeroutLoading()
{
    showLoading(false);
}

void AppJoinMeetingDlg::slotJoinMeetingSuccess()
{
    showLoading(false);
}

// Runs the query first and then reads the list it loaded. Signals are blocked while the rows
// change, as the refill would otherwise reach on_comboBox_currentTextChanged and could be taken
// for a pick.
void AppJoinMeetingDlg::initMeetingHistory()
{
    DataManager& data = DataManager::GetInstance();
    data.QueryMeetingHistoryByCustomerId(CKoAccountHelper::GetInstance().GetCustomerId());
    const std::vector<QString> numbers = data.GetHistroyList();
    const QSignalBlocker quiet(comboBox);
    LoginPage::FillMeetingNumbers(comboBox, numbers);
    // A combo box selects the first row added to an empty list. Index -1 undoes that and leaves
    // the number field blank, so a number typed before a refill is lost as well.
    comboBox->setCurrentIndex(-1);
    comboBox->setAttribute(Qt::WA_NoMousePropagation);
}

void AppJoinMeetingDlg::on_comboBox_currentTextChanged(const QString& text)
{
    // Texts set by code while the page is hidden are not user picks, so they must not trigger a
    // command.
    if (!isVisible())
        return;
    qInfo() << "[APP]on_cbxMeetingNumber_currentIndexChanged, arg1:" << text;
    if (text.contains(tr(kClearHistory))) {
        DataManager& data = DataManager::GetInstance();
        data.ClearMeetingHistoryByCustomerID(CKoAccountHelper::GetInstance().GetCustomerId());
        // Re-entered through clear(); finish after this change.
        QTimer::singleShot(0, this, &AppJoinMeetingDlg::initMeetingHistory);
    } else if (text.contains(tr(kNoHistory))) {
        // Deferred so that the combo box finishes the current change before its index is reset.
        // The reset empties the text, which comes back through this slot and ends in the last
        // branch.
        QTimer::singleShot(0, this, [this] { comboBox->setCurrentIndex(-1); });
    } else {
        emit comboBox->sigDisplayTextMatch(text);
    }
}

// A number already in the list is left where it is. The typed text is saved and put back because
// inserting into an empty list selects the new row, and the blocked signals keep the slot from
// seeing this.
void AppJoinMeetingDlg::AddToHistory(const QString& meetingId)
{
    if (comboBox->findText(meetingId, Qt::MatchExactly) >= 0)
        return;
    const QSignalBlocker quiet(comboBox);
    const QString typed = comboBox->currentText();
    // Inserts before the last row, so that row stays last: with three rows the new number gets
    // index 2. An empty list takes it at index 0.
    comboBox->insertItem(comboBox->count() > 0 ? comboBox->count() - 1 : 0, meetingId);
    comboBox->setEditText(typed);
}

// Rejects a change that brings in a surrogate by restoring the previous text: "Ann" followed by
// U+1F600 goes back to "Ann". The restore calls this slot again, but with the accepted text
// itself, which the comparison lets through, so it cannot loop.
void AppJoinMeetingDlg::NameFilter(const QString& text)
{
    if (HasSurrogate(text) && text != m_lastAcceptedName) {
        lineEditMeetingName->setText(m_lastAcceptedName);
        return;
    }
    m_lastAcceptedName = text;
}

void AppJoinMeetingDlg::initJoinOptions()
{
    const QString name = QGlobalFunc::RemoveEmoji(QGlobalFunc::GetLastJoinName());
    // With no stored name, or the generic one, the field keeps what it already shows instead of
    // being emptied.
    if (!name.isEmpty() && name != QStringLiteral("电脑用户")) {
        lineEditMeetingName->setText(name);
        m_lastAcceptedName = name;
    }
    CGlobal& g = CGlobal::Instance();
    // The stored flags mean "off" and "mute" while the boxes mean "on", hence the negation here
    // and again in OnJoinedMeeting.
    checkBoxCamera->setChecked(!g.IsKeepCameraOff());
    checkBoxMicrophone->setChecked(!g.IsKeepMute());
}

// Reloads the stored choices at each show, so ticks that OnJoinedMeeting has not yet saved are
// replaced.
void AppJoinMeetingDlg::showEvent(QShowEvent* event)
{
    initJoinOptions();
    QDialog::showEvent(event);
}

// Runs when a meeting has started, so a join that fails leaves the stored choices as they were. A
// ticked camera box is saved as SetKeepCameraOff(false).
void AppJoinMeetingDlg::OnJoinedMeeting()
{
    CGlobal& g = CGlobal::Instance();
    g.SetKeepCameraOff(!checkBoxCamera->isChecked());
    g.SetKeepMute(!checkBoxMicrophone->isChecked());
}

void AppJoinMeetingDlg::ClearMeetingNumber()
{
    comboBox->setEditText(QString());
}

void AppJoinMeetingDlg::ResetInput()
{
    ClearMeetingNumber();
    if (IsLoading())
        showLoading(false);
    initJoinOptions();
}

void AppJoinMeetingDlg::backToStartup()
{
    comboBox->setEditText(QString());
    emit appJoinMeetingDlgManageSignal(APP_MSG_SHOW_STARTUP);
}

// Ignoring the event keeps the page open; whoever receives the message decides whether the program
// ends.
void AppJoinMeetingDlg::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    emit appJoinMeetingDlgManageSignal(APP_MSG_APP_CLOSE);
    event->ignore();
}

// A QLabel has no clicked signal, so the press is caught here. The event still goes on to the
// label afterwards.
bool AppJoinMeetingDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == labelBack && event->type() == QEvent::MouseButtonPress)
        backToStartup();
    return QDialog::eventFilter(watched, event);
}

// Button type 0 closes and 1 minimises; other values do nothing.
void AppJoinMeetingDlg::onClickMacBtn(int iBtnType, QPushButton*)
{
    if (iBtnType == 0)
        emit appJoinMeetingDlgManageSignal(APP_MSG_APP_CLOSE);
    else if (iBtnType == 1)
        emit appJoinMeetingDlgManageSignal(APP_MSG_MINIMIZE);
}

void AppJoinMeetingDlg::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    // The listener is shared, so its messages arrive even while another page is in front; the
    // visibility test keeps the tip off a hidden page.
    if (isVisible() && payload.msg() == WM_SIGNAL_ERROR_100005)
        Tip(tr("会议未开始，请与会议发起人确认"));
}
