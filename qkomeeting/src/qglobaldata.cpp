/*
 * Keeps the registry of meeting participants and the lists drawn from it, beside helpers for
 * windows, names, toasts and exit. Participants enter through InsertVideoCtrl under their user id;
 * UpdateUserVectorSort turns the map into ordered attendee lists, the search methods filter those,
 * and sigUpdateAttendeeWidget announces the result. The local user's control is held apart from
 * the map, so lookups and counts treat it separately. m_mutexUserVideo guards the map and the
 * lists, and methods call one another while holding it, so it has to be recursive.
 */
#include "qglobaldata.h"

#include <komeetingdll/koaccounthelper.h>

#include "ipcthread.h"
#include "threadcallsignalsdk.h"
#include "toast.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/kosignalhelper.h>
#include <komeetingdll/sharemanager.h>

#include <QApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QDir>
#include <QFontMetrics>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace {
bool ContainsNoCase(const std::string& text, const char* part)
{
    return QString::fromStdString(text).contains(QLatin1String(part), Qt::CaseInsensitive);
}

// Puts the smallest stamp first. Equal stamps compare as not less either way, which leaves their
// order to the stable sort.
bool CompareSortStamp(const CVideoCtrl* a, const CVideoCtrl* b)
{
    return a && b && a->m_i64SortStamp < b->m_i64SortStamp;
}
} // namespace

QGlobalData* QGlobalData::Instance()
{
    // Built once, on the first call, even when threads race for it. The thread that makes that
    // call becomes the hub's own, where its queued slots run.
    static QGlobalData* instance = [] {
        auto* hub = new QGlobalData();
        return hub;
    }();
    return instance;
}

QGlobalData::QGlobalData()
    : QObject(nullptr)
{
    qDebug() << "[APP]QGlobalData threadid:" << QThread::currentThreadId();
    // An automatic connection: a toast signal emitted on another thread is queued to the hub's
    // thread, so m_listToast is changed there by the slots.
    connect(this, &QGlobalData::sigToastAdd, this, &QGlobalData::onToastAdd);
    connect(this, &QGlobalData::sigToastRemove, this, &QGlobalData::onToastRemove);
    InitContacts();
    connect(this, &QGlobalData::sigKoChatSearchUnJoinListByText, this, &QGlobalData::SearchKoChatUnJoinListByText);
    // One signal serves two outcomes: with bReCall the person is invited again, without it they
    // are dropped by open id, through the same call as the remove signal below.
    connect(this, &QGlobalData::sigKoChatReCallUnJoinPerson, this, [](ST_KoChatUnJoinPerson* person, bool bReCall) {
        if (!person)
            return;
        if (bReCall)
            CKoSignalHelper::GetInstance().KochatInviteJoin(BuildKoChatInviteJson(person, true).toStdString());
        else
            CKoSignalHelper::GetInstance().KoChatDelUnJoined(person->qstrOpenID.toStdString());
    });
    connect(this, &QGlobalData::sigKoChatRemoveUnJoinPerson, this, [](ST_KoChatUnJoinPerson* person) {
        if (person)
            CKoSignalHelper::GetInstance().KoChatDelUnJoined(person->qstrOpenID.toStdString());
    });
    CreateMyVideoCtrl();
    // Pictures need the GUI; without it they are made on first use.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        DefaultHeadBig();
        DefaultHeadSmall();
    }
}

void QGlobalData::StartSDKThread()
{
    // A second call does nothing, so the thread is started once and sigInitPinYinMap goes out
    // once, after the start.
    if (m_pThreadSDK)
        return;
    m_pThreadSDK = new ThreadCallSignalSDK();
    m_pThreadSDK->start(QThread::InheritPriority);
    emit sigInitPinYinMap();
}

QGlobalData::~QGlobalData()
{
    delete m_pIPCThread;
}

void QGlobalData::AppHandleExit()
{
    qDebug() << "[APP]AppHandleExit";
    CGlobal::Instance().SetIsEndingApp(true);
    // std::_Exit below runs no destructors and no atexit handlers, so the settings have to be
    // written out here.
    CGlobal::FlushSettings();
    // Puts Qt's default handler back, so messages from threads still running during the pause no
    // longer reach the installed one.
    qInstallMessageHandler(nullptr);
    QThread::msleep(100);
    std::_Exit(0);
}

// Returns at once; the exit comes from the event loop, so without a running loop the timer never
// fires. Each call adds a timer, and the first to fire ends the process.
void QGlobalData::AppHandleExitLater(int ms)
{
    // A named child of the hub, so that a test can find it.
    auto* timer = new QTimer(Instance());
    timer->setObjectName(QStringLiteral("appExitTimer"));
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, [] { AppHandleExit(); });
    timer->start(ms);
}

void QGlobalData::CheckUpdateLater(int ms)
{
    // A named child of the hub, as the exit timer, so that a test can find it.
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("appUpdateCheckTimer"));
    timer->setSingleShot(true);
    // The timer deletes itself once fired, since its parent lives on. m_pAppManager is read at
    // that moment and not at the call: a manager set during the wait is still found, and null
    // skips the check.
    QObject::connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        if (VelmoraAppManager* app = m_pAppManager)
            app->CheckUpdate();
    });
    timer->start(ms);
}

void QGlobalData::slotTimeoutProcessMeetingExist()
{
    qDebug() << "[APP]slotTimeoutProcessMeetingExist";
    AppHandleExit();
}

// ---- participant registry -------------------------------------------------

bool QGlobalData::CreateMyVideoCtrl()
{
    // An existing control is kept, so pointers to it stay good across repeated calls.
    if (!m_pMyVideoCtrl)
        m_pMyVideoCtrl = new CVideoCtrl();
    return true;
}

bool QGlobalData::IsLocalStartSignIn() const
{
    // The test for empty keeps two ids that are both unset from counting as a match.
    return !m_strAStartSignInUserID.empty() && m_strAStartSignInUserID == CKoAccountHelper::GetInstance().GetMeetingUserId();
}

void QGlobalData::ClearDiscussGroupInfo()
{
    m_qstrHelpGroupID.clear();
    m_strHelpRequestId.clear();
}

void QGlobalData::SetMySelfShare(bool share)
{
    // Setting the same state again is silent, so listeners hear of changes only.
    if (m_bMySelfShare == share)
        return;
    m_bMySelfShare = share;
    emit sigLocalShareStatusChange();
}

void QGlobalData::InsertVideoCtrl(const std::string& userId, CVideoCtrl* ctrl)
{
    QMutexLocker lock(&m_mutexUserVideo);
    // Ids with "unjoined_" in them, in any case, are taken only in a chat-app meeting. Otherwise
    // the control is not stored and stays with the caller.
    if (ContainsNoCase(userId, "unjoined_") && !CGlobal::Instance().IsKoChatMeeting())
        return;
    // emplace leaves an existing entry alone: a second insert under the same id stores nothing.
    m_UserVideoMap.emplace(userId, ctrl);
    // A new control can get the address of a deleted one, so an old mark is cleared here;
    // otherwise the live control would count as deleted.
    IsVideoCtrlHadDelete(ctrl, true);
}

void QGlobalData::DeleteVideoCtrlByUserID(const std::string& userId)
{
    QMutexLocker lock(&m_mutexUserVideo);
    qDebug() << "[APP]DeleteVideoCtrlByUserID strAuserID:" << QString::fromStdString(userId)
             << ",UserVideoMap size:" << m_UserVideoMap.size();
    const auto it = m_UserVideoMap.find(userId);
    if (it == m_UserVideoMap.end())
        return;
    CVideoCtrl* ctrl = it->second;
    // The address stays marked after the delete, so code that still holds the old pointer can ask
    // IsVideoCtrlHadDelete before using it.
    m_mapHadDeleteVideoCtrl[ctrl] = true;
    // Lists may still name the control: drop it from them now, so no list
    // entry can later stand for a new control at the same address.
    for (QList<CVideoCtrl*>* list :
         {&m_vecAttendee, &m_vecAttendeeOpenMic, &m_vecAttendeeSearch, &m_vecAttendeeOpenMicSearch})
        list->removeAll(ctrl);
    // Nor may a pending avatar reach a new control at this address.
    for (auto pending = m_mapHeadImgNetReply.begin(); pending != m_mapHeadImgNetReply.end();)
        pending = pending.value() == ctrl ? m_mapHeadImgNetReply.erase(pending) : std::next(pending);
    // The map entry dangles until the erase below; the mutex held across both keeps other lookups
    // from seeing it.
    delete ctrl;
    m_UserVideoMap.erase(it);
    qDebug() << "[APP]DeleteVideoCtrlByUserID after delete UserVideoMap size:" << m_UserVideoMap.size();
}

// Compares the address and never dereferences ctrl, so it can be asked about a freed control. With
// bDelete the mark is used up: the first call returns true, the next one false.
bool QGlobalData::IsVideoCtrlHadDelete(CVideoCtrl* ctrl, bool bDelete)
{
    QMutexLocker lock(&m_mutexUserVideo);
    if (!m_mapHadDeleteVideoCtrl.contains(ctrl))
        return false;
    qDebug() << "[APP]IsVideoCtrlHadDelete";
    if (bDelete) {
        qDebug() << "[APP]IsVideoCtrlHadDelete delete";
        m_mapHadDeleteVideoCtrl.remove(ctrl);
    }
    return true;
}

// The local control is tried first because it is held outside the map. The lock covers the lookup
// only, so the returned pointer is good just until the control is deleted.
CVideoCtrl* QGlobalData::GetVideoCtrlByUserID(const std::string& userId)
{
    QMutexLocker lock(&m_mutexUserVideo);
    if (m_pMyVideoCtrl && m_pMyVideoCtrl->m_strUserId == userId)
        return m_pMyVideoCtrl;
    const auto it = m_UserVideoMap.find(userId);
    return it == m_UserVideoMap.end() ? nullptr : it->second;
}

// The map is keyed by user id, so an open id takes a scan; if two entries share one, the first in
// map order is returned.
CVideoCtrl* QGlobalData::GetVideoCtrlByOpenID(const std::string& openId)
{
    QMutexLocker lock(&m_mutexUserVideo);
    if (m_pMyVideoCtrl && m_pMyVideoCtrl->m_strOpenId == openId)
        return m_pMyVideoCtrl;
    for (const auto& entry : m_UserVideoMap) {
        if (entry.second && entry.second->m_strOpenId == openId)
            return entry.second;
    }
    return nullptr;
}

// Searches the map only, not the local control. An unknown id and a null entry both give 0.
int QGlobalData::GetCustomerIDByUserID(const std::string& userId)
{
    QMutexLocker lock(&m_mutexUserVideo);
    const auto it = m_UserVideoMap.find(userId);
    return it == m_UserVideoMap.end() || !it->second ? 0 : it->second->m_stCustomerInfo.customer_id;
}

QString QGlobalData::GetUserNameByUserID(const QString& userId)
{
    QMutexLocker lock(&m_mutexUserVideo);
    const std::string id = userId.toStdString();
    if (m_pMyVideoCtrl && m_pMyVideoCtrl->m_strUserId == id)
        return m_pMyVideoCtrl->m_qstrName;
    const auto it = m_UserVideoMap.find(id);
    return it == m_UserVideoMap.end() || !it->second ? QString() : it->second->m_qstrName;
}

int QGlobalData::GetAttendeeCount()
{
    QMutexLocker lock(&m_mutexUserVideo);
    // The map plus one for the local user, less one while someone else shares and one for each
    // invitee who has not joined. Five entries, one of them "unjoined_" in a chat-app meeting,
    // with a remote share running: 5 + 1 - 1 - 1 = 4.
    int count = static_cast<int>(m_UserVideoMap.size()) + 1;
    CGlobal& global = CGlobal::Instance();
    if (global.IsOtherShareScreen())
        --count;
    if (global.IsKoChatMeeting()) {
        for (const auto& entry : m_UserVideoMap) {
            if (ContainsNoCase(entry.first, "unjoined_"))
                --count;
        }
    }
    return count;
}

int QGlobalData::GetUserNotMuteCount()
{
    QMutexLocker lock(&m_mutexUserVideo);
    int count = 0;
    if (m_pMyVideoCtrl && m_pMyVideoCtrl->m_bMicOpen) {
        qDebug() << "[APP]local micOn";
        ++count;
    }
    for (const auto& entry : m_UserVideoMap) {
        if (entry.second && entry.second->m_bMicOpen)
            ++count;
    }
    qDebug() << "[APP]micOn Num:" << count;
    return count;
}

// The mark may stand anywhere in the id, but unlike "unjoined_" it is matched with its case.
bool QGlobalData::IsShareScreenCtrl(const CVideoCtrl* ctrl)
{
    return ctrl && ctrl->m_strUserId.find("sharescreen_") != std::string::npos;
}

void QGlobalData::ClearAllLockLook()
{
    QMutexLocker lock(&m_mutexUserVideo);
    if (m_pMyVideoCtrl)
        m_pMyVideoCtrl->m_bLockLook = false;
    for (const auto& entry : m_UserVideoMap) {
        if (entry.second)
            entry.second->m_bLockLook = false;
    }
}

bool QGlobalData::CanShowLayoutItems()
{
    QMutexLocker lock(&m_mutexUserVideo);
    // One control with m_bAllLook set, local or remote, is enough for false, as is a share by
    // someone else.
    if (CGlobal::Instance().IsOtherShareScreen() || (m_pMyVideoCtrl && m_pMyVideoCtrl->m_bAllLook))
        return false;
    for (const auto& entry : m_UserVideoMap) {
        if (entry.second && entry.second->m_bAllLook)
            return false;
    }
    return true;
}

void QGlobalData::UpdateUserVectorSort()
{
    QMutexLocker lock(&m_mutexUserVideo);
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    const CCustomerInfo shareSource = signal.GetCurrentShareSource();
    qDebug() << "[APP]m_UserVideoMap size:" << m_UserVideoMap.size();
    CVideoCtrl* role1 = nullptr;
    CVideoCtrl* role2 = nullptr;
    CVideoCtrl* sharer = nullptr;
    QList<CVideoCtrl*> groups[5]; // A: mic+cam, B: mic, C: cam, D: none, E: viewers
    for (const auto& entry : m_UserVideoMap) {
        CVideoCtrl* ctrl = entry.second;
        if (!ctrl || ContainsNoCase(entry.first, "unjoined_") || IsShareScreenCtrl(ctrl))
            continue;
        // The first test that holds decides, so a sharer with role 1 or 2 is placed by role and
        // leaves sharer null. For identity 1 the index follows mic, then camera: mic on with
        // camera off gives 1, mic off with camera on gives 2.
        if (ctrl->m_iRole == 1)
            role1 = ctrl;
        else if (ctrl->m_iRole == 2)
            role2 = ctrl;
        else if (signal.IsCustomerEqual(ctrl->m_stCustomerInfo, shareSource))
            sharer = ctrl;
        else if (ctrl->m_iIdentity == 1)
            groups[ctrl->m_bMicOpen ? (ctrl->m_bCameraOpen ? 0 : 1) : (ctrl->m_bCameraOpen ? 2 : 3)] << ctrl;
        else
            groups[4] << ctrl;
    }
    // Sorted before the front places are added, since the sort would otherwise move those by their
    // stamps.
    for (auto& group : groups)
        std::stable_sort(group.begin(), group.end(), CompareSortStamp);
    // Prepending builds the front backwards: with the local user added last, the list begins local
    // user, role 1, role 2, sharer, and group A follows.
    for (CVideoCtrl* front : {sharer, role2, role1}) {
        if (front)
            groups[0].prepend(front);
    }
    groups[0].prepend(m_pMyVideoCtrl);
    m_bHasViewer = !groups[4].isEmpty();
    m_vecAttendee.clear();
    for (const auto& group : groups)
        m_vecAttendee << group;
    m_vecAttendeeOpenMic.clear();
    // Filtered from the finished list, so both lists share one order and the local user is
    // included when their mic is on.
    for (CVideoCtrl* ctrl : m_vecAttendee) {
        if (ctrl && ctrl->m_bMicOpen)
            m_vecAttendeeOpenMic << ctrl;
    }
    qDebug() << "[APP]UpdateUserVectorSort m_vecAttendee size:" << m_vecAttendee.size()
             << ",m_bHasViewer:" << m_bHasViewer << ",m_vecAttendeeOpenMic size:" << m_vecAttendeeOpenMic.size();
    emit sigUpdateAttendeeWidget();
}

namespace {
// The caller holds the registry mutex, as source and result are the hub's own lists. Empty text
// switches the search off (flag false), while text without a match leaves flag true over an empty
// result, so the two cases can be told apart.
void SearchList(QGlobalData* hub, const QList<CVideoCtrl*>& source, QString text, bool& flag,
                QList<CVideoCtrl*>& result)
{
    text = text.toUpper();
    result.clear();
    flag = !text.isEmpty();
    if (!flag)
        return;
    for (CVideoCtrl* ctrl : source) {
        // Asked by address before any member of ctrl is read.
        if (!ctrl || hub->IsVideoCtrlHadDelete(ctrl, false))
            continue;
        // The text was raised to upper case above, so names match in any case: "li" finds "Alice"
        // through "ALICE".
        if (ctrl->m_qstrName.toUpper().contains(text) || ctrl->GetPinYin().contains(text))
            result << ctrl;
    }
}
} // namespace

void QGlobalData::SearchAttendeeListByText(QString text)
{
    {
        // The inner scope drops the lock before the signal is emitted, so directly connected slots
        // do not run under it.
        QMutexLocker lock(&m_mutexUserVideo);
        SearchList(this, m_vecAttendee, text, m_bSearchAttendee, m_vecAttendeeSearch);
    }
    emit sigUpdateAttendeeWidget();
}

void QGlobalData::SearchAttendeeMicOnListByText(QString text)
{
    {
        QMutexLocker lock(&m_mutexUserVideo);
        SearchList(this, m_vecAttendeeOpenMic, text, m_bSearchAttendeeOpenMic, m_vecAttendeeOpenMicSearch);
    }
    emit sigUpdateAttendeeWidget();
}

void QGlobalData::ClearVideoCtrls()
{
    // The local control is reset in place and kept, while the participants' controls are deleted.
    if (m_pMyVideoCtrl) {
        m_pMyVideoCtrl->Reset();
        m_pMyVideoCtrl->SetNetWeak(6, false);
    }
    DeleteAllVideoCtrls();
}

void QGlobalData::DeleteAllVideoCtrls()
{
    // The invitees' placeholders first, while the registry still names them.
    ClearKoChatUnJoin();
    QMutexLocker lock(&m_mutexUserVideo);
    // The controls go together with the lists and pending avatars that name them, all under one
    // lock.
    for (auto& entry : m_UserVideoMap)
        delete entry.second;
    m_UserVideoMap.clear();
    m_mapHeadImgNetReply.clear();
    m_vecAttendee.clear();
    m_vecAttendeeOpenMic.clear();
    m_vecAttendeeSearch.clear();
    m_vecAttendeeOpenMicSearch.clear();
    // No marks are left for the controls deleted here: IsVideoCtrlHadDelete now answers false for
    // their addresses, so it cannot vouch for a pointer kept from before this call.
    m_mapHadDeleteVideoCtrl.clear();
    m_bSearchAttendee = false;
    m_bSearchAttendeeOpenMic = false;
    m_bHasViewer = false;
    // The meeting clock belongs to the meeting: the next one counts from its
    // own start, not on from this one.
    m_i64FreeMeetingElapsed = 0;
    m_i64FreeMeetingTick = -1;
    m_i64FreeMeetingLength = 0;
}

// ---- UI utilities ---------------------------------------------------------

namespace {
// With available set, the area reserved for panels and docks is left out. A null window, or no
// screen at all, gives an empty rectangle.
QRect ScreenRect(QWidget* window, bool available)
{
    if (!window)
        return QRect(0, 0, 0, 0);
    // A window on a screen that is gone falls back to the first screen.
    QScreen* screen = QGuiApplication::screenAt(window->geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QRect(0, 0, 0, 0);
    const QRect rect = available ? screen->availableGeometry() : screen->geometry();
    qDebug() << "[APP]posTop:" << window->mapToGlobal(QPoint(0, 0)) << ",rcDesk:" << rect.topLeft();
    return rect;
}
} // namespace

QRect QGlobalData::GetCurAvailableRect(QWidget* widget)
{
    return ScreenRect(widget ? widget : MeasuredWindow(), true);
}

// The argument is ignored: the full screen is measured by the application's window, while
// GetCurAvailableRect prefers the widget it is given.
QRect QGlobalData::GetCurDesktopRect(QWidget*)
{
    return ScreenRect(MeasuredWindow(), false);
}

// The meeting room window takes precedence over the current one. Null, as before a manager is set,
// ends as an empty rectangle in ScreenRect.
QWidget* QGlobalData::MeasuredWindow() const
{
    if (!m_pAppManager)
        return nullptr;
    if (QWidget* room = m_pAppManager->GetMeetingRoomWidget())
        return room;
    return m_pAppManager->GetCurrentWindow();
}

void QGlobalData::MoveToDesktopCenter(QWidget* widget, int dx, int dy)
{
    const QRect r = GetCurDesktopRect(widget);
    // The screen's left and top are added because a further screen need not start at 0. A 400 wide
    // widget on a 1920 wide screen whose left is 1920 goes, with dx 0, to 760 + 1920 = 2680.
    widget->move((r.width() - widget->width()) / 2 + dx + r.left(), (r.height() - widget->height()) / 2 + dy + r.top());
}

QString QGlobalData::GetElidedText(const QFont& font, const QString& text, int width)
{
    const QFontMetrics metrics(font);
    if (metrics.boundingRect(text).width() <= width)
        return text;
    const int dots = metrics.horizontalAdvance(QStringLiteral("..."));
    QString out;
    for (const QChar c : text) {
        out += c;
        // The character that crosses the limit stays in, so room for two ellipses is reserved and
        // one is appended. With width 100, characters of 10 and an ellipsis of 9, the loop stops
        // at nine characters (90 + 18 > 100) and the result is 99 wide.
        if (metrics.horizontalAdvance(out) + 2 * dots > width)
            break;
    }
    return out + QStringLiteral("...");
}

// True for empty text, as all_of is on an empty range; GetShortName returns before asking. Only
// the ASCII digits count.
bool IsAllDigit(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

bool IsAllLetter(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
    });
}

// Tests UTF-16 units, so a character stored as a surrogate pair makes it false.
bool IsAllChinese(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FA5; });
}

QString GetFirstCharOfName(const QString& text)
{
    if (text.isEmpty())
        return text;
    if (text.size() >= 2 && text[0].unicode() >= 0xD800 && text[0].unicode() <= 0xD8FF) {
        // A surrogate pair takes two QChars, and one alone is half a character. U+1F600, stored as
        // D83D DE00, falls in the range below and comes back whole.
        const uint cp = QChar::surrogateToUcs4(text[0], text[1]);
        if (cp >= 0x1D000 && cp <= 0x1F77F)
            return text.left(2);
    }
    return text.left(1);
}

QString QGlobalData::GetShortName(const QString& name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return text;
    // "12345" gives "45", "Alice" gives "Al", and a mixed name such as "Bob7" gives just "B".
    if (IsAllDigit(text) || IsAllChinese(text))
        return text.right(2);
    if (IsAllLetter(text))
        return text.left(2);
    return GetFirstCharOfName(text);
}

QString QGlobalData::GetPinYinOfText(const QString& text)
{
    if (text.size() > 64)
        return QString();
    QMap<QString, QString> map;
    {
        // The worker publishes the map whole under this lock.
        QMutexLocker lock(&m_mutexUserVideo);
        // QMap shares its data until one side changes, so this copy is cheap and the lookups below
        // need no lock.
        map = m_mapPinYin;
    }
    QString out;
    for (const QChar c : text) {
        QString reading = map.value(QString(c));
        if (reading.contains(QLatin1Char(',')))
            reading = reading.section(QLatin1Char(','), 0, 0);
        // The first of several comma-separated readings is used, without its last character: an
        // entry "ab1,cd2" adds "ab", returned as "AB". A character with no entry adds nothing, as
        // chopping an empty string has no effect.
        reading.chop(1);
        out += reading;
    }
    return out.toUpper();
}

// Only key matters. Each new key takes the next of four indexes and keeps it, so the fifth new key
// shares the index of the first.
int QGlobalData::GetHeadColorIndex(int, const std::string&, int key)
{
    const auto it = m_mapHeadColorIndex.constFind(key);
    if (it != m_mapHeadColorIndex.constEnd())
        return it.value();
    const int index = m_iHeadColorCounter % 4;
    m_mapHeadColorIndex.insert(key, index);
    ++m_iHeadColorCounter;
    return index;
}

QString QGlobalData::MakeDirPath(const QString& path)
{
    if (QDir(path).exists())
        return path;
    int pos = path.lastIndexOf(QLatin1Char('/'));
    if (pos < 0)
        pos = path.lastIndexOf(QLatin1Char('\\'));
    if (pos < 0)
        return QString();
    // Climbs to the nearest directory that exists, then makes one level on each return. For
    // "/a/b/c" with only "/a" present, the inner call makes b and returns "/a/b", and this one
    // then makes c in it.
    const QString parent = MakeDirPath(path.left(pos));
    // No parent could be made: nothing is created (never in the working folder).
    if (parent.isEmpty() && pos > 0)
        return QString();
    const QString last = path.mid(pos + 1);
    // A trailing separator leaves last empty; the recursive call has then dealt with the whole
    // directory.
    if (!last.isEmpty())
        QDir(parent).mkpath(last);
    return parent + QLatin1Char('/') + last;
}

void QGlobalData::onToastAdd(Toast* pToast)
{
    // The list holds five toasts at most, newest first; the oldest is hidden and dropped from the
    // list here, but not deleted.
    if (m_listToast.size() >= 5) {
        m_listToast.last()->hide();
        m_listToast.removeLast();
    }
    m_listToast.prepend(pToast);
    // Runs from the front because each position builds on the one just set: a toast at y 20 with
    // height 40 puts the next at 70. The front toast itself is not moved.
    for (int i = 1; i < m_listToast.size(); ++i) {
        const QWidget* prev = m_listToast[i - 1];
        m_listToast[i]->move(m_listToast[i]->x(), prev->y() + prev->height() + 10);
    }
}

void QGlobalData::onToastRemove(Toast* pToast)
{
    if (m_listToast.contains(pToast)) {
        emit sigToastDelete(pToast);
        m_listToast.removeAll(pToast);
    }
    // Outside the test above, so a toast that onToastAdd has already dropped is still closed and
    // deleted. deleteLater waits for the event loop, as the toast may still be in use up the call
    // stack.
    if (pToast) {
        emit pToast->on_close_event();
        pToast->close();
        pToast->deleteLater();
    }
}

void SetDefaultFontFamily(QFont& font)
{
    font.setFamily(QStringLiteral("Microsoft YaHei"));
}

QFont GetDefaultFont(int px)
{
    QFont font;
    SetDefaultFontFamily(font);
    font.setPointSize(px);
    // In QFont the later size call wins, so px takes effect as pixels, not points.
    font.setPixelSize(px);
    return font;
}

bool QGlobalData::IsNeedRequestpermissionSpeech()
{
    // A chat-app meeting lets its first unmute of the process through.
    static bool firstKoChat = true;
    // The flag is cleared only inside this branch, so meetings of other kinds do not use up the
    // exemption.
    if (CGlobal::Instance().IsKoChatMeeting() && firstKoChat) {
        firstKoChat = false;
        qDebug() << "IsNeedRequestpermissionSpeech for first kochat";
        return false;
    }
    CKoSignalHelper& helper = CKoSignalHelper::GetInstance();
    // Being host or admin, or being allowed to open the local mic, is each enough to need no
    // request.
    const bool ret = !helper.IsHostOrAdmin() && !helper.CanOpenLocalMic();
    qDebug() << "[APP]IsNeedRequestpermissionSpeech bRet:" << ret << ",iLocalIdentity:"
             << (m_pMyVideoCtrl ? m_pMyVideoCtrl->m_iIdentity : 0);
    return ret;
}
