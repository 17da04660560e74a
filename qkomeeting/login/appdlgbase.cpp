/*
 * Runs the start-up window, a frameless card that holds the start, login, register, join and
 * password pages. Messages come in on three paths: from the pages through slotDlgManage, from the
 * hub through slotAppUIMsg, and from the middle layer through on_middleLayerPostMsg. The first two
 * hide every page before they show the next; the third ends loading states and leads a finished
 * login on to the main window, a join or a share. Pages other than the start page are made when
 * first needed, so code that only looks at one tests its pointer instead of calling its accessor.
 */
#include "appdlgbase.h"
#include "quality/netcheckhost.h"

#include "mainuidlg.h"
#include "mainuimeetingwgt.h"
#include "appauthcodelogindlg.h"
#include "appauthcodewgt.h"
#include "appenterprisedlg.h"
#include "appfetchpassworddlg.h"
#include "appjoinmeetingdlg.h"
#include "applogindlg.h"
#include "apploginwgt.h"
#include "appregisterdlg.h"
#include "appstartupdlg.h"
#include "ckosignallistener.h"
#include "cprocesshelper.h"
#include "dlgenvselect.h"
#include "loginwidgets.h"
#include "meetingcontroller.h"
#include "qglobaldata.h"
#include "toast.h"
#include "velmoraappmanager.h"
#include "windowshape.h"
#include "loginmsgids.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/kosignalhelper.h>

#include <QCloseEvent>
#include <QDateTime>
#include <QDebug>
#include <QFrame>
#include <QTimer>
#include <QGraphicsDropShadowEffect>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QThread>

#include <cstddef>
#include <type_traits>

namespace {

constexpr int kRightClickGapMs = 400;
constexpr int kChatStartExitMs = 1200;
const char kTipIcon[] = ":/Image/video/tishi_2x.png";

int s_cloudType = 1;

// Reads a message parameter as the address of zero-terminated Latin-1 text and returns a copy, so
// the sender has to keep the text only until the handler returns. 0 gives an empty string.
QString Latin1At(uintptr_t param)
{
    return param ? QString::fromLatin1(reinterpret_cast<const char*>(param)) : QString();
}

} // namespace

namespace SessionCloud {
int Get()
{
    return s_cloudType;
}
void Set(int cloudType)
{
    s_cloudType = cloudType;
}
} // namespace SessionCloud

AppDlgBase::AppDlgBase(VelmoraAppManager* manager)
    : QMainWindow(nullptr), m_manager(manager),
      m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    setObjectName(QStringLiteral("startupWindow"));
    resize(372, 552);
    setWindowTitle(CGlobal::Instance().GetAppName());
    setWindowIcon(QIcon(QStringLiteral(":/QKoMeeting.ico")));
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    installEventFilter(this);

    connect(CKoSignalListener::GetInstance(), &CKoSignalListener::PostMsg, this, &AppDlgBase::on_middleLayerPostMsg);
    new NetCheckHost(this, manager, MeetingController::GetInstance());

    // A card of 340 x 520 with room for its shadow on every side.
    m_pFrame = new QFrame(this);
    m_pFrame->setObjectName(QStringLiteral("appDlgBaseFrame"));
    m_pFrame->setStyleSheet(QStringLiteral("#appDlgBaseFrame{background-color:#FFFFFF;border-radius:8px;}"));
    // 340 + 2 * 16 = 372 and 520 + 2 * 16 = 552: the margin equals the shadow's blur radius.
    setFixedSize(372, 552);
    m_pFrame->setGeometry(16, 16, 340, 520);
    auto* shadow = new QGraphicsDropShadowEffect(m_pFrame);
    shadow->setOffset(0, 0);
    shadow->setColor(QColor(0, 0, 0, 42));
    shadow->setBlurRadius(16);
    m_pFrame->setGraphicsEffect(shadow);
    // Without a compositing manager the shadow's margin would show black.
    KeepWindowShapeToBody(this, m_pFrame, 8);

    m_pStartupDlg = new AppStartupDlg(m_pFrame);
    AddPage(m_pStartupDlg);
    connect(m_pStartupDlg, &AppStartupDlg::appStartupDlgManageSignal, this,
            [this](int message, uint param) { slotDlgManage(message, param); });
    // The join page takes meetings into its history from its making on.
    connect(QGlobalData::Instance(), &QGlobalData::sigAddMeetingIdToHistory, this, [this](const QString& id) {
        // Until the join page exists the ids are kept here, each one once; JoinPage() hands them
        // over in the order they came.
        if (!m_pJoinMeetingDlg && !m_pendingHistory.contains(id))
            m_pendingHistory.append(id);
    });

    QGlobalData* hub = QGlobalData::Instance();
    // Connected after the start page is made, because slotAppUIMsg can show that page without a
    // null check.
    connect(hub, &QGlobalData::sigAppUIMsg, this, &AppDlgBase::slotAppUIMsg);
    hideAllPages();
    m_pStartupDlg->showNormal();

    connect(hub, &QGlobalData::sigTrayIconShowstartupdlg, this, &AppDlgBase::slotShowStartupdlg);
    connect(hub, &QGlobalData::sigHideAppDlgBase, this, &AppDlgBase::slotHideAppDlgBase);
}

AppDlgBase::~AppDlgBase() = default;

// Qt::Widget takes away the dialog's own window, so the page is drawn inside the card, and mouse
// presses it ignores travel up to this window, which is dragged by them. The explicit hide keeps
// the page from appearing together with the window.
void AppDlgBase::AddPage(QWidget* page)
{
    // The pages are dialogs of their own elsewhere; here they sit in the card.
    page->setWindowFlags(Qt::Widget);
    page->move(0, 0);
    page->hide();
}

// Makes the page on the first call and stores it through the reference before made runs. With
// nullptr as request the connect is not even compiled, which it could not be without a signal. The
// generic lambda accepts whatever integer type the page's signal uses for its parameter.
template <typename Page, typename Request, typename Made>
Page* AppDlgBase::PageOnFirstUse(Page*& page, Request request, Made made)
{
    if (!page) {
        page = new Page(m_pFrame);
        AddPage(page);
        if constexpr (!std::is_same_v<Request, std::nullptr_t>)
            connect(page, request, this, [this](int message, auto param) { slotDlgManage(message, param); });
        made(page);
    }
    return page;
}

AppLoginDlg* AppDlgBase::LoginPage()
{
    return PageOnFirstUse(m_pLoginDlg, &AppLoginDlg::appLoginDlgManageSignal);
}

AppAuthCodeLoginDlg* AppDlgBase::AuthCodePage()
{
    return PageOnFirstUse(m_pAuthCodeLoginDlg, &AppAuthCodeLoginDlg::appAuthCodeLoginDlgManageSignal);
}

AppRegisterDlg* AppDlgBase::RegisterPage()
{
    return PageOnFirstUse(m_pRegisterDlg, &AppRegisterDlg::appRegisterDlgManageSignal);
}

AppJoinMeetingDlg* AppDlgBase::JoinPage()
{
    return PageOnFirstUse(m_pJoinMeetingDlg, &AppJoinMeetingDlg::appJoinMeetingDlgManageSignal,
                          [this](AppJoinMeetingDlg* page) {
                              for (const QString& id : m_pendingHistory)
                                  page->AddToHistory(id);
                              m_pendingHistory.clear();
                          });
}

AppFetchPasswordDlg* AppDlgBase::FetchPasswordPage()
{
    return PageOnFirstUse(m_pFetchPasswordDlg, &AppFetchPasswordDlg::appFetchPasswordDlgManageSignal);
}

AppEnterpriseDlg* AppDlgBase::EnterprisePage()
{
    return PageOnFirstUse(m_pEnterpriseDlg, nullptr);
}

void AppDlgBase::hideAllPages()
{
    // A page not made yet shows nothing and holds no number.
    for (QWidget* page : {static_cast<QWidget*>(m_pStartupDlg), static_cast<QWidget*>(m_pLoginDlg),
                          static_cast<QWidget*>(m_pAuthCodeLoginDlg), static_cast<QWidget*>(m_pRegisterDlg),
                          static_cast<QWidget*>(m_pJoinMeetingDlg), static_cast<QWidget*>(m_pFetchPasswordDlg),
                          static_cast<QWidget*>(m_pEnterpriseDlg)})
        if (page)
            page->hide();
    // Runs on every page change, so a number typed earlier is gone when the join page is shown
    // again.
    if (m_pJoinMeetingDlg)
        m_pJoinMeetingDlg->ClearMeetingNumber();
}

// Expects the pages to be hidden already. With a start type other than 0 nothing is shown and the
// client exits after 1.2 s; otherwise normal chooses between showNormal and show.
void AppDlgBase::showStartOrExit(bool normal)
{
    // Started by the chat application: there is no start page to return to.
    if (CGlobal::m_startType != 0)
        QGlobalData::AppHandleExitLater(kChatStartExitMs);
    else if (normal)
        m_pStartupDlg->showNormal();
    else
        m_pStartupDlg->show();
}

// Carries the typed number over only if it is complete, that is 1 and ten more digits; anything
// else, such as 138, leaves the field empty. The reset comes first so that it cannot undo the
// number set after it.
void AppDlgBase::showFetchPassword(const QString& typed)
{
    FetchPasswordPage()->ResetInput();
    static const QRegularExpression phone(QStringLiteral("^1[0-9]{10}$"));
    FetchPasswordPage()->SetPhoneNumber(phone.match(typed).hasMatch() ? typed : QString());
    FetchPasswordPage()->showNormal();
    FetchPasswordPage()->raise();
}

// pParam has no single type: for APP_MSG_SHOW_AUTHCODE_LOGIN it is the address of a Latin-1
// number, while the login and enterprise cases that use it only ask whether it is null.
void AppDlgBase::slotAppUIMsg(int iMsgVal, void* pParam)
{
    // Returns before hideAllPages, so the same page is there when the window is restored.
    if (iMsgVal == APP_MSG_MINIMIZE) {
        showMinimized();
        return;
    }
    hideAllPages();
    switch (iMsgVal) {
    case APP_MSG_APP_CLOSE:
        qInfo() << "[APP]APP_MSG_APP_CLOSE == iMsgVal";
        QGlobalData::AppHandleExit();
        break;
    case APP_MSG_SHOW_LOGIN:
        // Non-null when the user has to log in before going on: the purpose is stored now and is
        // read later, when a form sends its login request.
        if (pParam) {
            Toast::showTip(QStringLiteral("请先登录账号"), nullptr, QString::fromLatin1(kTipIcon), 3000);
            CGlobal::Instance().m_iUserType = 2;
            LoginPurpose::Set(1);
        }
        LoginPage()->showNormal();
        break;
    case APP_MSG_SHOW_AUTHCODE_LOGIN: {
        AuthCodePage()->showNormal();
        const QString phone = Latin1At(reinterpret_cast<uintptr_t>(pParam));
        // An empty number is not written, so the one already in the form stays.
        if (!phone.isEmpty())
            AuthCodePage()->SetPhoneNumber(phone);
        break;
    }
    case APP_MSG_BACK_STARTUP:
    case APP_MSG_BACK_FROM_REGISTER:
    case APP_MSG_BACK_FROM_ENTERPRISE:
    case APP_MSG_BACK_FROM_LOGIN:
        showStartOrExit(true);
        break;
    case APP_MSG_SHOW_REGISTER:
        RegisterPage()->ResetInput();
        RegisterPage()->showNormal();
        break;
    case APP_MSG_SHOW_FETCH_PASSWORD:
        // If the SMS-code page does not exist yet it is made here, and its form then offers the
        // number from the history.
        showFetchPassword(AuthCodePage()->AuthCodeForm()->GetPhoneNumber());
        break;
    case APP_MSG_SHOW_FETCH_PASSWORD_FROM_LOGIN: {
        // Looked up by object name: if the field were renamed in the login form, the password page
        // would open without a number and no error would show.
        auto* account = LoginPage()->LoginForm()->findChild<QLineEdit*>(QStringLiteral("accountEdit"));
        showFetchPassword(account ? account->text() : QString());
        break;
    }
    case APP_MSG_SHOW_ENTERPRISE_LOGIN:
        EnterprisePage()->showNormal();
        break;
    case APP_MSG_SHOW_ENTERPRISE_LOGIN_SMS:
        EnterprisePage()->showNormal();
        EnterprisePage()->SetFromAuthCodeLogin(true);
        break;
    case APP_MSG_BACK_TO_AUTHCODE_LOGIN:
        // No reset here: the number typed before stays, while the form's showEvent clears the
        // code.
        AuthCodePage()->showNormal();
        break;
    case APP_MSG_LOGIN_PRI_ACCOUNT:
        qInfo() << "[APP]slotAppUIMsg APP_MSG_LOGIN_PRI_ACCOUNT";
        EnterprisePage()->showNormal();
        EnterprisePage()->SetLoginForJoin(pParam != nullptr);
        break;
    case APP_MSG_LOGIN_ENTERPRISE_ACCOUNT:
        EnterprisePage()->showNormal();
        EnterprisePage()->SetLoginForShare(pParam != nullptr);
        break;
    case APP_MSG_LOGIN_INTER_ACCOUNT:
        qInfo() << "[APP]slotAppUIMsg APP_MSG_LOGIN_INTER_ACCOUNT";
        LoginPage()->showNormal();
        if (pParam)
            LoginPurpose::Set(1);
        break;
    default:
        break;
    }
}

// Handles the pages' own messages. The login, SMS-code, register and join pages are reset before
// they are shown, and closing is announced through appStartupClose instead of exiting here.
void AppDlgBase::slotDlgManage(int message, uintptr_t param)
{
    if (message == APP_MSG_MINIMIZE) {
        showMinimized();
        return;
    }
    hideAllPages();
    switch (message) {
    case APP_MSG_APP_CLOSE:
        emit appStartupClose(APP_MSG_APP_CLOSE, 0);
        break;
    case APP_MSG_BACK_TO_STARTUP:
    case APP_MSG_SHOW_STARTUP:
        showStartOrExit(false);
        break;
    case APP_MSG_SHOW_LOGIN:
        LoginPage()->ResetLoginPage();
        if (param)
            LoginPage()->SetAccount(Latin1At(param));
        LoginPage()->show();
        break;
    case APP_MSG_SHOW_AUTHCODE_LOGIN:
        // The reset inside ShowAuthCodeForm may fill in a number from the history, so the one from
        // param has to be written after it.
        AuthCodePage()->ShowAuthCodeForm();
        AuthCodePage()->SetPhoneNumber(Latin1At(param));
        AuthCodePage()->show();
        break;
    case APP_MSG_SHOW_REGISTER:
        RegisterPage()->ResetInput();
        RegisterPage()->show();
        break;
    case APP_MSG_SHOW_JOIN:
        JoinPage()->ResetInput();
        JoinPage()->show();
        break;
    case APP_MSG_SHOW_MAINUI:
        emit appStartupTo(APP_MSG_SHOW_MAINUI, 0);
        break;
    default:
        break;
    }
}

// Tells at most one page, the first in this order that is visible. It has to run before anything
// hides the pages, or none would be told.
void AppDlgBase::finishVisibleLogin()
{
    if (m_pLoginDlg && m_pLoginDlg->isVisible())
        LoginPage()->OnLoginSucceeded();
    else if (m_pEnterpriseDlg && m_pEnterpriseDlg->isVisible())
        EnterprisePage()->OnLoginFinished();
    else if (m_pAuthCodeLoginDlg && m_pAuthCodeLoginDlg->isVisible())
        AuthCodePage()->OnLoginFinished();
}

// Brings the session up after any of the four login messages, then follows the path that the
// message asks for. finishVisibleLogin stands first because slotDlgManage further down hides the
// login page it looks for.
void AppDlgBase::onLoginSucceeded(int msg)
{
    finishVisibleLogin();
    qInfo() << "[APP]on_middleLayerPostMsg WM_LOGIN_SUCCESS msg:" << msg;
    CKoAccountHelper& account = CKoAccountHelper::GetInstance();
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    // Reduces the reported type to two values: 1 stays 1, and anything else, for example 0 or 3,
    // becomes 2.
    SessionCloud::Set(account.GetSessionCloudType(1) == 1 ? 1 : 2);
    signal.SetPublicParam(2);
    account.SetRefreshTokenEvents();
    account.GetUserInfoV2();
    if (msg == WM_LOGIN_SUCCESS_FORJOIN || msg == WM_LOGIN_SUCCESS_FORSHARE) {
        QThread::msleep(20);
        signal.GetSignalUserInfoByCustomerID();
    } else {
        signal.GetSysConfig2(true, false);
    }
    emit QGlobalData::Instance()->sigLoginSuccess();

    MeetingController* controller = MeetingController::GetInstance();
    switch (msg) {
    case WM_LOGIN_SUCCESS_FORJOIN:
        qInfo() << "[APP]msg == WM_LOGIN_SUCCESS_FORJOIN";
        slotDlgManage(APP_MSG_SHOW_MAINUI, 0);
        if (!controller) {
            qWarning() << "[APP]no meeting controller: the join after login is dropped";
            break;
        }
        // The join of a signed-in user needs the signalling's user record,
        // asked for just above: it waits for its answer (bounded), or the
        // join would be refused as a network fault.
        if (signal.IsGetUserInfoSuccess()) {
            controller->MyJoinMeeting();
            break;
        }
        m_bJoinAfterUserInfo = true;
        QTimer::singleShot(kJoinAfterUserInfoMs, this, [this] { runJoinAfterUserInfo(); });
        break;
    case WM_LOGIN_SUCCESS_FORSHARE:
        // The start-up window stays while the share by code runs.
        qInfo() << "[APP]msg == WM_LOGIN_SUCCESS_FORSHARE";
        QThread::msleep(20);
        if (controller)
            controller->MyJoinByShareCode();
        else
            qWarning() << "[APP]no meeting controller: the share after login is dropped";
        break;
    case WM_LOGIN_THIRD_SUCCESS: {
        qInfo() << "[APP]WM_LOGIN_THIRD_SUCCESS";
        slotDlgManage(APP_MSG_SHOW_MAINUI, 0);
        const CGlobal& g = CGlobal::Instance();
        // Launch type 1 selects an item on the main window's home page and type 2 follows the
        // invitation; any other value ends at the main window.
        if (g.m_qstrLaunchType == QLatin1String("1")) {
            auto* main = m_manager ? qobject_cast<MainUiDlg*>(m_manager->GetMainWindow()) : nullptr;
            if (main)
                main->HomePage()->mySlotWhichItemSelect(2);
            else
                qWarning() << "[APP]no main window: the start page after login is not shown";
        } else if (g.m_qstrLaunchType == QLatin1String("2")) {
            if (m_manager)
                m_manager->OnInvite(QString::fromStdString(g.m_strInviteRoomID), g.m_qstrInvitePwd);
            else
                qWarning() << "[APP]no application manager: the invitation after login is dropped";
        }
        break;
    }
    default:
        qInfo() << "[APP]msg == WM_LOGIN_SUCCESS";
        slotDlgManage(APP_MSG_SHOW_MAINUI, 0);
        break;
    }
}

// Called by the user-info message and by the timer. The flag is cleared before the join, so the
// later caller returns at the top and the meeting is not joined twice; a user-info message with no
// join waiting does nothing. After a timeout the join is still tried.
void AppDlgBase::runJoinAfterUserInfo()
{
    if (!m_bJoinAfterUserInfo)
        return;
    m_bJoinAfterUserInfo = false;
    qInfo() << "[APP]join after login, user info:" << CKoSignalHelper::GetInstance().IsGetUserInfoSuccess();
    if (MeetingController* controller = MeetingController::GetInstance())
        controller->MyJoinMeeting();
}

void AppDlgBase::on_middleLayerPostMsg(const KoMsgPayload& payload)
{
    const int msg = payload.msg();
    switch (msg) {
    case WM_LOGIN_SUCCESS:
    case WM_LOGIN_SUCCESS_FORJOIN:
    case WM_LOGIN_SUCCESS_FORSHARE:
    case WM_LOGIN_THIRD_SUCCESS:
        onLoginSucceeded(msg);
        break;
    case WM_STARTUP_SHOW_LOGIN_ENTRIES:
        // A page not made yet has no loading state to end.
        if (m_pLoginDlg)
            m_pLoginDlg->LoginForm()->ShowLoading(false);
        if (m_pEnterpriseDlg)
            m_pEnterpriseDlg->ShowLoading(false);
        m_pStartupDlg->ShowLoginEntries();
        break;
    case WM_STARTUP_HIDE_LOGIN_ENTRIES:
        m_pStartupDlg->HideLoginEntries();
        break;
    case WM_LOGIN_NETWORK_ERROR:
        // The middle layer has shown its own tip already.
        if (m_pLoginDlg)
            m_pLoginDlg->LoginForm()->ShowLoading(false);
        if (m_pEnterpriseDlg)
            m_pEnterpriseDlg->ShowLoading(false);
        break;
    case WM_SIGNAL_GETUSERINFO_SUCCESS:
        runJoinAfterUserInfo();
        break;
    case WM_TOKEN_INFO_LOADED:
        CKoAccountHelper::GetInstance().GetUserInfoV2();
        CKoSignalHelper::GetInstance().SetPublicParam(2);
        break;
    case WM_KOCHAT_LOGIN_FAIL:
        qInfo() << "WM_KOCHAT_LOGIN_FAIL";
        CProcessHelper::GetInstance()->SendShareData(QStringLiteral("kolo_relogin"));
        break;
    case WM_KOCHAT_LOGINWITHDATA_FAIL:
        // The tip stays for 3000 ms and the exit is set for the same time, so the user can read it
        // before the client ends.
        Toast::showTip(QStringLiteral("会议登录异常，请稍后重试"), nullptr, QString::fromLatin1(kTipIcon), 3000);
        qInfo() << "WM_KOCHAT_LOGINWITHDATA_FAIL";
        QGlobalData::AppHandleExitLater(3000);
        break;
    default:
        break;
    }
}

// isVisible() is also false while the whole window is hidden, so a different page left open at
// that moment is replaced by the start page too. The window itself is not shown here.
void AppDlgBase::ShowStartupOrHide()
{
    if (CGlobal::m_startType != 0) {
        hide();
        QGlobalData::AppHandleExitLater(0);
        return;
    }
    if (!m_pStartupDlg->isVisible()) {
        hideAllPages();
        m_pStartupDlg->show();
    }
}

void AppDlgBase::slotShowStartupdlg()
{
    showNormal();
}

void AppDlgBase::slotHideAppDlgBase()
{
    hide();
}

// The event is refused, so the window does not close by itself; ending the client is left to
// whoever is connected to appStartupClose.
void AppDlgBase::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    emit QGlobalData::Instance()->sigDeleteTrayIcon();
    event->ignore();
    emit appStartupClose(APP_MSG_APP_CLOSE, 0);
}

// Opens DlgEnvSelect on the fourth right click of a quick series. With clicks at 0, 300, 600 and
// 900 ms the count goes 0, 1, 2, 3; a gap of 400 ms or more sets it back to 0.
void AppDlgBase::countRightClick()
{
    const qint64 now = m_clock();
    if (now - m_lastRightClickMs < kRightClickGapMs)
        ++m_rightClickCount;
    else
        m_rightClickCount = 0;
    m_lastRightClickMs = now;
    if (m_rightClickCount < 3)
        return;
    m_rightClickCount = 0;
    if (!m_pEnvSelect)
        m_pEnvSelect = new DlgEnvSelect(this);
    m_pEnvSelect->showNormal();
    m_pEnvSelect->raise();
}

void AppDlgBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // The cursor's distance from the window's corner: a press at (500, 300) on a window at
        // (400, 200) gives (100, 100), and moving the cursor to (520, 310) then puts the window at
        // (420, 210).
        m_dragOffset = event->globalPos() - pos();
    } else if (event->button() == Qt::RightButton) {
        countRightClick();
    }
    QMainWindow::mousePressEvent(event);
}

void AppDlgBase::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bDragging) {
        move(event->globalPos() - m_dragOffset);
        m_dragOffset = event->globalPos() - pos();
    }
    QMainWindow::mouseMoveEvent(event);
}

void AppDlgBase::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QMainWindow::mouseReleaseEvent(event);
}

// Installed on the window itself, so it sees a press before mousePressEvent does. It only sends
// the two hub signals; the base class returns false, and dragging and the right-click count still
// get the event.
bool AppDlgBase::eventFilter(QObject* watched, QEvent* event)
{
    if (isVisible() && event->type() == QEvent::MouseButtonPress) {
        QGlobalData* hub = QGlobalData::Instance();
        emit hub->sigMainUiSelectAppointDateTime(watched);
        emit hub->sigMeetingRoomComboxPopupHide();
    }
    return QMainWindow::eventFilter(watched, event);
}
