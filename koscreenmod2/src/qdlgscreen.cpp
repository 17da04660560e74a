// Screen dialog: construction, the participant list and the tile pool,
// adding and removing participants, and per-participant state updates.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qdlgplayinfo.h"
#include "qkoscreenconfig.h"
#include "qmypagectrl.h"

#include <QThread>
#include <QtDebug>

namespace {
// The shared object behind nearly every method here. It carries the signals, the play mutex, the
// current and saved screen modes and the registry of deleted records.
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
// notifyAll takes its arguments as 64-bit integers, so handles go through uintptr_t first. On a
// 32-bit target the pointer is then widened with zero bits.
uint64_t u64(const void* p) { return reinterpret_cast<uintptr_t>(p); }
} // namespace

// The picture-in-picture window and the tiles are created before the config signals are connected
// below, because handlers such as DelPerson use m_pPicInPic and m_pFocusPlayWnd without a null
// check. Keep that order when adding members that a slot relies on.
QDlgScreen::QDlgScreen(QWidget* parent)
    : QDialog(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("QDlgScreen"));
    resize(400, 300);
    setStyleSheet(QStringLiteral("background-color: rgb(12, 16, 23);"));
    setWindowTitle(tr("Form"));

    m_pPicInPic = new QDlgPicInPic(this);
    m_pPicInPic->installEventFilter(this);
    InitPlayWidget();
    // Without the dialog flag the screen is a child widget of the module window.
    setWindowFlags(Qt::CustomizeWindowHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);

    const QString pic = cfg()->m_qstrPicPath;
    const bool newSkin = cfg()->m_bNewSkin;
    m_pCtrlNext = new QMyPageCtrl(pic + QStringLiteral("pageNext.svg"), this);
    m_pCtrlNext2 = new QMyPageCtrl(pic + QStringLiteral("pageNext.svg"), this);
    m_pCtrlPre = new QMyPageCtrl(pic + QStringLiteral("pagePre.svg"), this);
    m_pCtrlPre2 = new QMyPageCtrl(pic + QStringLiteral("pagePre.svg"), this);
    m_pCtrlDown = new QMyPageCtrl(pic + QStringLiteral("pageDown.svg"), this);
    m_pCtrlUp = new QMyPageCtrl(pic + QStringLiteral("pageUp.svg"), this);
    m_pCtrlLShow = new QMyPageCtrl(pic + (newSkin ? QStringLiteral("leftShow-2x_new.svg") : QStringLiteral("leftShow-2x.png")), this);
    m_pCtrlRHide = new QMyPageCtrl(pic + (newSkin ? QStringLiteral("rightHide-2x_new.svg") : QStringLiteral("rightHide-2x.png")), this);

    QKOScreenConfig* c = cfg();
    // The config object is shared, so a signal emitted on it reaches each connected dialog, not
    // just the one it concerns. Many handlers that receive a person therefore start with
    // isOthers() and drop records owned by another dialog.
    connect(c, &QKOScreenConfig::clickPageCtl, this, &QDlgScreen::onClickPageCtl);
    connect(c, &QKOScreenConfig::notifyClickAudioCtrl, this, &QDlgScreen::onClickAudioCtl);
    connect(c, &QKOScreenConfig::notifyClickMore, this, &QDlgScreen::onClickMore);
    connect(c, &QKOScreenConfig::modSignalMove, this, &QDlgScreen::onModMove);
    connect(c, &QKOScreenConfig::modSignalAllLook, this, &QDlgScreen::onModAllLook);
    connect(c, &QKOScreenConfig::modSignalLookLock, this, &QDlgScreen::onModLookLock);
    connect(c, &QKOScreenConfig::modSignalPreviewMute, this, &QDlgScreen::onModPreview);
    connect(c, &QKOScreenConfig::modSignalDelPerson, this, &QDlgScreen::onModDelPerson);
    connect(c, &QKOScreenConfig::modSignalMeetingMode, this, &QDlgScreen::onMeetingMode);
    connect(c, &QKOScreenConfig::modSignalScreenToolbar, this, &QDlgScreen::onModScreenToolbar);
    connect(c, &QKOScreenConfig::modSignalAudioMute, this, &QDlgScreen::onModAudioMute);
    connect(c, &QKOScreenConfig::modSignalPersonInfo, this, &QDlgScreen::onModPersonInfo);
    connect(c, &QKOScreenConfig::modSignalVolume, this, &QDlgScreen::onModVolume);
    connect(c, &QKOScreenConfig::modSignalAddPerson, this, &QDlgScreen::onModAddPerson);
    connect(c, &QKOScreenConfig::playFrameUpdateUI, this, &QDlgScreen::onPlayFrameUpdateUI);
    connect(c, &QKOScreenConfig::modSignalFocusByUserID, this, &QDlgScreen::onModFocusByUserID);
    connect(c, &QKOScreenConfig::modSignalSwitchMode, this, &QDlgScreen::onModSwitchMode);
    connect(c, &QKOScreenConfig::notifyUpdatePersonInfo, this, &QDlgScreen::onNotifyUpdateUserInfo);
    connect(c, &QKOScreenConfig::modSignalMoreInHide, this, &QDlgScreen::onModMoreInHide);
    connect(c, &QKOScreenConfig::modSignalSetScreenMode, this, &QDlgScreen::onModSetScreenMode);
    connect(c, &QKOScreenConfig::modSignalJoinMeetingFinish, this, &QDlgScreen::onModJoinMeetingFinish);
    connect(c, &QKOScreenConfig::notifyClickExtPlayWidget, this, &QDlgScreen::onNotifyClickExtPlayWidget);
    connect(c, &QKOScreenConfig::modSignalVoiceActivate, this, &QDlgScreen::onModVoiceActivate);
    connect(c, &QKOScreenConfig::modSignalCancelVoiceActivate, this, &QDlgScreen::onModCancelVoiceActivate);
    connect(c, &QKOScreenConfig::modSignalSetSpeakList, this, &QDlgScreen::onModSetSpeakList);
    connect(c, &QKOScreenConfig::modSignalStartLocalShare, this, &QDlgScreen::onModStartLocalShare);
    connect(c, &QKOScreenConfig::modSignalStopLoaclShare, this, &QDlgScreen::onModStopLocalShare);
    connect(c, &QKOScreenConfig::modSignalPrimaryScreenChanged, this, &QDlgScreen::onModPrimaryScreenChanged);
    connect(c, &QKOScreenConfig::notifyPicInPicOne, this, &QDlgScreen::onSetPicInPicOne);
    connect(c, &QKOScreenConfig::notifyPicInPicMutil, this, &QDlgScreen::onSetPicInPicMutil);
    connect(c, &QKOScreenConfig::notifyPicInPicChangePage, this, &QDlgScreen::onPicInPicChangePage);
    connect(c, &QKOScreenConfig::notifyClickPicInPicPlayWidget, this, &QDlgScreen::onClickPicInPicPlayWidget);
    initModSlotMap();
    m_tmPageTurn = c->nowMs();
}

// The timer stops first, then tiles and records go under the play mutex, so code that takes the
// same mutex sees either all of them or none. The lock ends with its block, before
// sigScreenModReset is emitted, and the published tile pointers are cleared last.
QDlgScreen::~QDlgScreen()
{
    if (m_iCheckTimerId) {
        killTimer(m_iCheckTimerId);
        m_iCheckTimerId = 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
        // The keys dangle until clear(), which is harmless because moving the iterator never
        // dereferences them. Deleting a child widget also takes it out of its parent's child list,
        // so QWidget's own destructor does not delete it again.
        for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it)
            delete it.key();
        m_mapPlay.clear();
        delete m_pFocusPlayWnd;
        m_pFocusPlayWnd = nullptr;
        // Late frames and queued notices find the records in the registry.
        for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
            cfg()->addDelPerson(p);
            delete p;
        }
        m_vecPerson.clear();
        // Key and value are the same pointer in this map, so deleting through the keys frees each
        // record once.
        for (tagPersonInfo* p : m_mapExtSharePerson.keys()) {
            cfg()->addDelPerson(p);
            delete p;
        }
        m_mapExtSharePerson.clear();
    }
    emit cfg()->sigScreenModReset();
    delete m_pPicInPic;
    m_pPicInPic = nullptr;
    // The published tiles were this dialog's.
    cfg()->m_pFocusWidget = nullptr;
    cfg()->m_pMaxWidget = nullptr;
    cfg()->m_pCutBigWidget = nullptr;
    cfg()->m_pSpeaker4BigWidget = nullptr;
}

// Builds a pool of eight tiles, where a null value in m_mapPlay marks a tile as free. The focus
// tile gets the same connections but is kept out of the map, so loops over the pool never touch it
// and lookups must treat it separately.
void QDlgScreen::InitPlayWidget()
{
    auto wire = [this](CPlayWidget* tile) {
        connect(tile, &CPlayWidget::mouseLDClick, this, &QDlgScreen::onLeftBtnDBClick);
        connect(tile, &CPlayWidget::notifyPlayStatusChange, this, &QDlgScreen::onPlayStatusChange);
        connect(tile, &CPlayWidget::mouseLClick, this, &QDlgScreen::onPlayWidgetLBtnClick);
        // The share position is checked again only when the changed tile is the one showing the
        // share. The small flag merely fills the parameter of GetShareWgt; its value is not used
        // here.
        connect(tile, &CPlayWidget::videoAreaChanged, this, [this](CPlayWidget* changed) {
            bool small = false;
            if (changed == GetShareWgt(small))
                CheckShareWgtPosChanged();
        });
    };
    for (int i = 0; i < 8; ++i) {
        auto* tile = new CPlayWidget(this);
        m_mapPlay.insert(tile, nullptr);
        wire(tile);
    }
    m_pFocusPlayWnd = new CPlayWidget(this);
    m_pFocusPlayWnd->setFocusTile(true);
    wire(m_pFocusPlayWnd);
    cfg()->m_pFocusWidget = m_pFocusPlayWnd;
    connect(cfg(), &QKOScreenConfig::notifyDisplayOrder, this, &QDlgScreen::onDisplayOrder);
}

// Connects the signals whose reaction is short enough for a lambda, plus a few ordinary slots.
// Passing this as the context object ends each connection when the dialog is destroyed.
void QDlgScreen::initModSlotMap()
{
    QKOScreenConfig* c = cfg();
    connect(c, &QKOScreenConfig::modSignalHasMic, this, &QDlgScreen::onModHasMic);
    connect(c, &QKOScreenConfig::modSignalOpenSubtitle, this, [](bool bOpen) { cfg()->openSubtitle(bOpen); });
    connect(c, &QKOScreenConfig::modSignalSetSharePause, this, [this](bool bPause) {
        qInfo() << "[ScreenMod]modSignalSetSharePause bPause:" << bPause;
        cfg()->m_bSharePause = bPause;
        updateShareWnd();
    });
    connect(c, &QKOScreenConfig::modSignalReposShareWgtPos, this, &QDlgScreen::NotifyShareWgtPos);
    connect(c, &QKOScreenConfig::modSignalMeetingRoomMinimized, this, [this](bool bMinimized) {
        cfg()->m_bRoomMinimized = bMinimized;
        reposPlayWnd();
    });
    connect(c, &QKOScreenConfig::modSignalSetShareWatermark, this, [this] {
        // Only tiles showing a share are repainted, since the watermark belongs to the share.
        // Share records without a tile are skipped.
        for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
            if (isShareScreen(p) && p->pWidget)
                p->pWidget.load()->updateInfo();
        }
    });
    connect(c, &QKOScreenConfig::modSignalUpdateNetWeak, this, &QDlgScreen::onModUpdateNetWeak);
    connect(c, &QKOScreenConfig::modSignalShareWhiteBoard, this, &QDlgScreen::onModShareWhiteBoard);
    connect(this, &QDlgScreen::sigMeetingRoomHadMove, this, &QDlgScreen::onMeetingRoomHadMove);
}

// The registry is asked before userID is read, so a stale pointer gives false instead of a read
// from freed memory.
bool QDlgScreen::isUnjoinedPerson(tagPersonInfo* person)
{
    if (!person || cfg()->testDelPerson(person, false))
        return false;
    return koscreen::isUnjoinedUserID(person->userID);
}

// Compares the address only and never dereferences it, so it may be called with a pointer whose
// record is already deleted. Passing false just asks the registry; AddMeetingPerson passes true to
// clear an entry.
bool QDlgScreen::isLive(void* pPerson) const
{
    return pPerson && !cfg()->testDelPerson(pPerson, false);
}

// False also for null and for deleted records, since pOwner may be read only while the record
// lives. A handler that gets past this check still has to test isLive() or null itself.
bool QDlgScreen::isOthers(void* pPerson) const
{
    return isLive(pPerson) && static_cast<tagPersonInfo*>(pPerson)->pOwner != this;
}

// Creates the record and returns it as an opaque handle; the dialog keeps ownership and frees it
// in DelMeetingPerson or the destructor. Putting it into m_vecPerson is left to onModAddPerson,
// reached through the signal at the end. pOwner has to be set before that, or isOthers() would
// make this dialog ignore its own person.
void* QDlgScreen::AddMeetingPerson(const QString& qstrUserID, const QString& qstrText2, const QString& qstrName,
                                   int64_t joinTime, int iFaceColor, void* pUserData, int iStatus)
{
    auto* p = new tagPersonInfo;
    p->userID = qstrUserID;
    p->userName = qstrName;
    p->joinTime = joinTime;
    p->iFaceColor = iFaceColor;
    p->pUserData = pUserData;
    p->iLastFrameTime = cfg()->nowMs();
    p->m_iStatus = iStatus;
    p->qstrText2 = qstrText2;
    p->pOwner = this;
    if (koscreen::isUnjoinedUserID(qstrUserID)) {
        p->bPreview = false;
        p->bMute = false;
    }
    cfg()->testDelPerson(p, true);   // the allocator may hand out a freed address again
    if (isShareScreen(p) && isDualScreenShare()) {
        // Held for the second screen; each such record is kept and freed on its own.
        m_mapExtSharePerson.insert(p, p);
        return p;
    }
    // Keeps the smallest join time seen, which getMinJoinTime() then undercuts. Shares held for
    // the second screen return earlier and do not count.
    m_iMinJoinTime = std::min(m_iMinJoinTime, joinTime);
    qInfo() << "AddMeetingPerson userID:" << qstrUserID << ",userName:" << qstrName << ",joinTime:" << joinTime
            << ",eStreamStatus:" << p->eStreamStatus;
    emit cfg()->modSignalAddPerson(p);
    return p;
}

// Inserts the record at its place in the display order, switches the mode for a share and lays the
// tiles out again. The list is ordered by join time, except that entries for oneself and for role
// type 1 keep their places and are not compared.
void QDlgScreen::onModAddPerson(void* pPerson)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (isOthers(p))
        return;
    if (!isLive(p)) {
        qInfo() << "testDelPerson";
        return;
    }
    const bool bShare = isShareScreen(p);
    if (bShare)
        m_pShareFixWnd = nullptr;
    const int n = m_vecPerson.size();
    qInfo() << "AddMeetingPerson 0personSize: " << n;
    // With a single entry the join time is not compared. If that entry is oneself, the newcomer
    // goes in front of it, otherwise behind it.
    if (n == 1) {
        m_vecPerson.insert(m_vecPerson.front()->bSelf ? 0 : 1, p);
    } else {
        // The default is the end of the list, which also covers an empty one. With join times 10
        // and 30 in the list, a newcomer with 20 takes the index of 30. Because the comparison is
        // strict, a newcomer with an equal time goes behind the one already there.
        int at = n;
        for (int i = 0; i < n; ++i) {
            const tagPersonInfo* q = m_vecPerson[i];
            if (q->bSelf || q->iRoleType == 1)
                continue;
            if (q->joinTime > p->joinTime) {
                at = i;
                break;
            }
        }
        m_vecPerson.insert(at, p);
    }
    qInfo() << "AddMeetingPerson 1personSize: " << m_vecPerson.size();
    QKOScreenConfig* c = cfg();
    if (bShare && !isDualScreenShare()) {
        c->m_bUserShare = true;
        // Saves the mode to return to when the share ends. In mode 9 the previously saved value is
        // kept instead. For example, mode 2 is saved as 2, the current mode becomes 4, and
        // DelPerson later puts 2 back.
        if (c->m_iCurScreenMode != 9)
            c->m_iPreScreenMode = c->m_iCurScreenMode;
        qInfo() << "share screen,userName:" << p->userName << ",userID:" << p->userID
                << ",LockMode:" << c->m_iPreScreenMode;
        c->m_iCurScreenMode = 4;
    }
    if (bShare)
        emit c->notifyDisplayOrder(false);
    else
        reposPlayWnd();
    c->m_iPersonCount = m_vecPerson.size();
    testStartCheckTimer();
}

// Entry point for removal. The address is registered as deleted before DelMeetingPerson frees it,
// so there is no moment when a freed record still counts as live. A second request for the same
// record stops at the isLive() check, because isOthers() returns false for dead ones.
void QDlgScreen::onModDelPerson(void* pPerson)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (isOthers(p))
        return;
    if (m_mapExtSharePerson.contains(p)) {
        // A share held for the second screen never entered the list.
        std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
        cfg()->addDelPerson(p);
        DelMeetingPerson(p);
        return;
    }
    if (m_vecPerson.isEmpty()) {
        qInfo() << "onModDelPerson<=0";
        return;
    }
    if (!isLive(p)) {
        qInfo() << "xxx testDelPerson";
        return;
    }
    // Held for the whole removal, including the delete. The mutex is recursive, so code called
    // from here may lock it again on the same thread.
    std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
    cfg()->addDelPerson(p);
    DelMeetingPerson(p);
    cfg()->m_iPersonCount = m_vecPerson.size();
    // Once the last person is gone there is nothing left to check periodically, and the images
    // shared by the overlays can be dropped.
    if (m_vecPerson.isEmpty()) {
        testStopCehckTimer();
        QDlgPlayInfo::releaseImages();
    }
}

// Expects the caller to have registered the address as deleted. A hit in the second-screen map
// both removes the record and shows that it has no entry in m_vecPerson to clean up; all others go
// through DelPerson.
bool QDlgScreen::DelMeetingPerson(void* pPerson)
{
    qInfo() << "DelMeetingPerson curThreadID:" << QThread::currentThreadId();
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return true;
    if (m_mapExtSharePerson.remove(p) > 0) {
        m_pShareFixWnd = nullptr;
        delete p;
        return true;
    }
    return DelPerson(p);
}

// Clears the dialog's references to the record, lays out the remaining people and frees the record
// at the very end, because the steps before still read its flags and compare its address.
// testDelPersonIsMax has to come first, since it needs pWidget, which is set to null further down.
bool QDlgScreen::DelPerson(tagPersonInfo* info)
{
    if (!info)
        return true;
    qInfo() << "DelPerson, userName:" << info->userName << ",userID:" << info->userID;
    bool bMax = testDelPersonIsMax(info);
    m_pPicInPic->removeOnePerson(info);
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it) {
        if (it.value() == info) {
            it.key()->hide();
            it.value() = nullptr;
            it.key()->setPersonData(nullptr);
            break;
        }
    }
    // pWidget may name a tile the loop above did not reach, as the focus tile is not in the map.
    // It is detached here as well.
    if (CPlayWidget* tile = info->pWidget) {
        tile->setVoiceActivate(false);
        tile->setPersonData(nullptr);
    }
    const int idx = m_vecPerson.indexOf(info);
    if (idx >= 0) {
        m_vecPerson.remove(idx);
        qInfo() << "[ScreenMod]m_verPerson erase userName:" << info->userName;
    }
    info->pWidget = nullptr;

    QKOScreenConfig* c = cfg();
    // The end of a share restores the mode saved when it began. bMax is cleared because the mode
    // is already set, so the end of the method only redoes the order instead of calling
    // setMeetingMode.
    if (isShareScreen(info)) {
        m_pShareFixWnd = nullptr;
        c->m_bUserShare = false;
        c->m_iCurScreenMode = c->m_iPreScreenMode;
        bMax = false;
        // testResetPreFocus() stands first in the condition so that it runs whatever the saved
        // mode is. Only if it succeeds and the saved mode is 9 does the focus tile become the
        // maximised one.
        if (testResetPreFocus() && c->m_iPreScreenMode == 9)
            m_pMaxPlayWnd = m_pFocusPlayWnd;
    } else if (info == m_pFocusPerson) {
        bMax = false;
        m_pFocusPlayWnd->hide();
        m_pFocusPlayWnd->setPersonData(nullptr);
        m_pFocusPerson = nullptr;
        // A saved mode of 9 is replaced by 5 if the person leaving was being looked at. With
        // bLockLook set, m_iPreLockMode becomes 5 and the next step makes 5 the current mode.
        if (c->m_iPreScreenMode == 9 && (info->bAllLook || info->bLockLook))
            m_iPreLockMode = 5;
        if (info->bLockLook)
            c->m_iCurScreenMode = m_iPreLockMode;
    } else if (info == m_pPreFocusPerson) {
        m_pPreFocusPerson = nullptr;
    }
    if (info == m_pLookPerson) {
        testCancelLockLook(info);
        m_pLookPerson = nullptr;
    }
    // Repeated for all paths, because the share branch above does not clear these two pointers
    // itself and the record is about to be freed.
    if (info == m_pFocusPerson)
        m_pFocusPerson = nullptr;
    if (info == m_pPreFocusPerson)
        m_pPreFocusPerson = nullptr;
    if (m_pVoiceActivateWnd && m_pVoiceActivateWnd->getPersonData() == info)
        onModCancelVoiceActivate();

    // The record is already out of the list, so the layout no longer sees it. If the maximised
    // person left, the saved mode is applied again; otherwise the order is recomputed in the
    // current mode. With nobody left, resetAll() runs before the mode is set to 1, so its reset
    // cannot overwrite that value.
    if (!m_vecPerson.isEmpty()) {
        testPrevPageForDelPerson();
        if (bMax) {
            qInfo() << "setMeetingMode m_iPreScreenMode:" << c->m_iPreScreenMode;
            setMeetingMode(c->m_iPreScreenMode);
        } else {
            qInfo() << "notifyDisplayOrder";
            onDisplayOrder(false);
        }
    } else {
        resetAll();
        c->m_iCurScreenMode = 1;
    }
    delete info;
    return true;
}

// Returns the dialog to its state without participants. Clearing m_vecPerson only forgets the
// pointers and frees nothing, so the caller must have dealt with the records already. Shares in
// m_mapExtSharePerson are left alone. m_iMinJoinTime goes back to the maximum so that the next
// join time replaces it.
void QDlgScreen::resetAll()
{
    m_pShareFixWnd = nullptr;
    m_pFocusPerson = nullptr;
    m_pPreFocusPerson = nullptr;
    m_pCurSelPlayWnd = nullptr;
    m_pMaxPlayWnd = nullptr;
    m_pLookPerson = nullptr;
    m_pMorePerson = nullptr;
    m_vecPerson.clear();
    m_iPageIdx = 0;
    m_iPreLockMode = 0;
    m_bLBtnDown = false;
    m_bJoinMeetingFinish = false;
    cfg()->m_bUserShare = false;
    cfg()->resetState();
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it) {
        it.key()->setPersonData(nullptr);
        it.value() = nullptr;
    }
    m_pFocusPlayWnd->setPersonData(nullptr);
    m_iMinJoinTime = INT64_MAX;
    qInfo() << "resetAll\r\n\r\n";
}

// Searches the pool only, never the focus tile. Given null it returns the first free tile, because
// free tiles hold null.
CPlayWidget* QDlgScreen::findPlayWidgetByPersonInfo(tagPersonInfo* person) const
{
    for (auto it = m_mapPlay.cbegin(); it != m_mapPlay.cend(); ++it) {
        if (it.value() == person)
            return it.key();
    }
    return nullptr;
}

// The focus tile is not a key of the map, so its person comes from m_pFocusPerson. A tile that is
// in neither place gives null.
tagPersonInfo* QDlgScreen::getPersonInfoByPlayWidgetPtr(CPlayWidget* tile) const
{
    if (tile == m_pFocusPlayWnd)
        return m_pFocusPerson;
    return m_mapPlay.value(tile, nullptr);
}

CPlayWidget* QDlgScreen::getCurSelPlayWidgetPtr()
{
    // The fallback is the first key, and QMap sorts pointers by address, so this is not
    // necessarily the first tile on screen.
    if (!m_pCurSelPlayWnd && !m_mapPlay.isEmpty())
        m_pCurSelPlayWnd = m_mapPlay.firstKey();
    return m_pCurSelPlayWnd;
}

int QDlgScreen::getPersonIdx(tagPersonInfo* person) const
{
    return person ? m_vecPerson.indexOf(person) : -1;
}

bool QDlgScreen::isHasPerson(tagPersonInfo* person) const
{
    return m_vecPerson.contains(person);
}

// Changes state on each call: it returns a value one below the smallest join time so far. After
// join times 500 and 300 the first call gives 299 and the next 298, so a person added with that
// value sorts before the others.
int64_t QDlgScreen::getMinJoinTime()
{
    return --m_iMinJoinTime;
}

// Frees only the map entry. The person's pWidget and the tile's own person data stay as they are
// and are up to the caller.
bool QDlgScreen::RemovePersonFromPlayMap(tagPersonInfo* person)
{
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it) {
        if (it.value() == person) {
            it.value() = nullptr;
            return true;
        }
    }
    return false;
}

// Removes leftover entries after a person has moved to another tile. If tiles A and B both list
// the person and pWidget is B, only A is freed. The person must not be null.
void QDlgScreen::releasePlayWidgetByPersonInfo(tagPersonInfo* person)
{
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it) {
        if (it.value() == person && it.key() != person->pWidget)
            it.value() = nullptr;
    }
}

// Brings the two directions of the assignment back into line. First, tiles are freed whose person
// points to another tile; then people lose their pWidget if that tile shows someone else. The
// first pass reads the records in the map, so they must still exist.
void QDlgScreen::resetLastNotUsePlayWidget()
{
    for (auto it = m_mapPlay.begin(); it != m_mapPlay.end(); ++it) {
        if (it.value() && it.value()->pWidget != it.key())
            it.value() = nullptr;
    }
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        CPlayWidget* tile = p->pWidget;
        if (tile && tile->getPersonData() != p)
            p->pWidget = nullptr;
    }
}

void QDlgScreen::resetPlayWidgetPtr(CPlayWidget*& tile)
{
    if (tile)
        tile->setPersonData(nullptr);
    tile = nullptr;
}

// Takes the pointer by reference and clears the caller's variable, but only if it holds a tile
// other than the wanted one. Null or the wanted tile itself is left alone and gives false.
bool QDlgScreen::testResetPlayWidgetPtr(CPlayWidget*& tile, CPlayWidget* wanted)
{
    if (tile && tile != wanted) {
        tile->setPersonData(nullptr);
        tile = nullptr;
        return true;
    }
    qInfo() << "pSrcWidget:" << tile << ",pDstWidfet:" << wanted;
    return false;
}

bool QDlgScreen::testDelPersonIsMax(tagPersonInfo* person)
{
    // Without the null test, a person with no tile would count as maximised whenever no tile is,
    // as both pointers would be null. A hit also clears m_pMaxPlayWnd, so asking twice gives true
    // only once.
    if (person->pWidget && person->pWidget == m_pMaxPlayWnd) {
        m_pMaxPlayWnd = nullptr;
        return true;
    }
    return false;
}

void QDlgScreen::testUpdateExtScreenInfo(tagPersonInfo* person)
{
    // Matched by user ID rather than by record, since the config stores the second screen's person
    // as an ID.
    if (person && person->userID == cfg()->m_qstrExtUserID)
        emit cfg()->notifyExtPersonInfo(person);
}

void QDlgScreen::refreshTile(tagPersonInfo* person)
{
    // A person without a tile is normal, and then nothing needs repainting. Reading pWidget once
    // into a local makes the test and the call use the same value.
    if (CPlayWidget* tile = person->pWidget)
        tile->updateInfo();
}

// ---- tile state ----------------------------------------------------------

void QDlgScreen::onModPersonInfo(void* pPerson, bool bSelf, int iRoleType, QString qstrName)
{
    if (isOthers(pPerson))
        return;
    updatePersonInfo(pPerson, bSelf, iRoleType, qstrName);
}

bool QDlgScreen::updatePersonInfo(void* pPerson, bool bSelf, int iRoleType, const QString& qstrName)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (p && cfg()->testDelPerson(p, false)) {
        qInfo() << "testDelPerson";
        return false;
    }
    if (!p || !isHasPerson(p))
        return false;
    CPlayWidget* tile = p->pWidget;
    // Runs while the record still holds the old role and self flag and gets the new ones as
    // arguments, so it has to stay ahead of the assignments below.
    const bool bReorder = testChangePersonToHead(p, bSelf, iRoleType);
    const bool bManager = iRoleType == 1 || iRoleType == 2;
    // Role types 1 and 2 both count as manager. When one's own role crosses that line, the tiles
    // of people who have not joined are repainted. Going from 0 to 2 does this; going from 2 to 1
    // does not.
    if (bSelf && cfg()->m_bSelfIsManager != bManager) {
        cfg()->m_bSelfIsManager = bManager;
        for (tagPersonInfo* q : qAsConst(m_vecPerson)) {
            if (isUnjoinedPerson(q))
                refreshTile(q);
        }
    }
    {
        // The frame path reads the name and the self flag.
        std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
        p->userName = qstrName;
        p->bSelf = bSelf;
        p->iRoleType = iRoleType;
    }
    if (tile)
        tile->updateInfo();
    qInfo() << "xxx updatePersonInfo, userName:" << qstrName << ",bSelf:" << bSelf << ",iRoteType:" << iRoleType;
    if (bReorder) {
        qInfo() << "notifyDisplayOrder, userName:" << qstrName;
        onDisplayOrder(false);
        qInfo() << "reposPlayWnd, userName:" << qstrName;
        reposPlayWnd();
    }
    testUpdateExtScreenInfo(p);
    return true;
}

bool QDlgScreen::updatePersonHeadImg(void* pPerson, const QImage& image)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (p && cfg()->testDelPerson(p, false)) {
        qInfo() << "testDelPerson";
        return false;
    }
    if (!p)
        return false;
    // The image is kept even if the person is not in the list, though the result is then false and
    // no tile is repainted.
    p->headImg = image;
    if (!isHasPerson(p))
        return false;
    refreshTile(p);
    return true;
}

void QDlgScreen::onModAudioMute(void* pPerson, bool bMute)
{
    if (isOthers(pPerson))
        return;
    if (pPerson && cfg()->testDelPerson(pPerson, false)) {
        qInfo() << "xxxxx QDlgScreen::onModAudioMute testDelPerson, pPerson:" << pPerson;
        return;
    }
    setMute(pPerson, bMute);
}

// Stores the flag before looking for a tile, so a false result for a given person means only that
// no tile was updated. The focus person is repainted in the focus tile, anyone else in the tile
// from pWidget.
bool QDlgScreen::setMute(void* pPerson, bool bMute)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return false;
    p->bMute = bMute;
    if (!isHasPerson(p)) {
        qInfo() << "[ScreenMod]false == isHasPerson";
        return false;
    }
    qInfo() << "setMute,userName:" << p->userName << ",bVolMute" << bMute << ",userID:" << p->userID;
    CPlayWidget* tile = p == m_pFocusPerson ? m_pFocusPlayWnd : p->pWidget.load();
    if (!tile)
        return false;
    tile->updateInfo();
    return true;
}

void QDlgScreen::onModHasMic(void* pPerson, bool bHasMic)
{
    if (isOthers(pPerson))
        return;
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return;
    if (cfg()->testDelPerson(p, false)) {
        qInfo() << "xxxx modSignalHasMic testDelPerson";
        return;
    }
    qInfo() << "modSignalHasMic userID:" << p->userID << ",userName:" << p->userName << ",pInfo->bHasMic:" << p->bHasMic;
    p->bHasMic = bHasMic;
    testUpdateExtScreenInfo(p);
    refreshTile(p);
}

void QDlgScreen::onModVolume(void* pPerson, int iVolume)
{
    if (isOthers(pPerson))
        return;
    if (!isLive(pPerson))
        return;
    setVolume(pPerson, iVolume);
}

bool QDlgScreen::setVolume(void* pPerson, int iVolume)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return false;
    // Repaints only when the level differs, so repeated reports of the same volume cost no update.
    if (p->iVolume != iVolume) {
        p->iVolume = iVolume;
        refreshTile(p);
    }
    return true;
}

void QDlgScreen::onModPreview(void* pPerson, bool bPreview)
{
    setPreview(pPerson, bPreview);
}

void QDlgScreen::setPreview(void* pPerson, bool bPreview)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return;
    const bool old = p->bPreview;
    if (cfg()->testDelPerson(p, false)) {
        qInfo() << "xxxx QDlgScreen::setPreview testDelPerson";
        return;
    }
    qInfo() << "setPreview userID:" << p->userID << ",userName:" << p->userName << ",pInfo->bPrePreview:" << old
            << ",bPreview:" << bPreview;
    emit cfg()->notifyExtPreview(p->userID, bPreview);
    p->bPreview = bPreview;
    // Marks a change only for other people and only if the flag really flipped, which is why the
    // old value was read before the assignment.
    if (!p->bSelf && old != bPreview) {
        p->bVideoStatusChange = true;
        qInfo() << "userName:" << p->userName << ",set bVideoStatusChange=true, bPreview:" << bPreview;
    }
    // Preview was turned on for someone who has no tile, so notifyRemotePlay is called with false,
    // as there is nowhere to show the picture.
    if (bPreview && !p->pWidget) {
        qInfo() << "userName:" << p->userName << ",bPreview:" << bPreview << "pInfo->pWidget==nullptr";
        notifyRemotePlay(p, false);
    }
    refreshTile(p);
    if (!bPreview)
        p->eStreamStatus = 1;
    p->bStreamTypePending = true;
}

// Depends on what is visible, not on bMute alone. With true, remote play is turned off for people
// whose tile is missing or hidden, and visible ones carry on. With false, it is turned on for the
// visible ones. Shares are left out both ways.
void QDlgScreen::changePersonVideoMute(bool bMute)
{
    qInfo() << "start changePersonVideoMute, bMute:" << bMute;
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        if (isShareScreen(p))
            continue;
        CPlayWidget* tile = p->pWidget;
        const bool visible = tile && tile->isVisible();
        if (bMute && !visible) {
            qInfo() << "closePreview,userName:" << p->userName << ",userID:" << p->userID;
            notifyRemotePlay(p, false);
        } else if (!bMute && visible) {
            qInfo() << "openPreview,userName:" << p->userName << ",userID:" << p->userID << ",pWidget:" << tile;
            notifyRemotePlay(p, true);
        }
    }
    qInfo() << "end changePersonVideoMute";
}

void QDlgScreen::onModUpdateNetWeak(const QString& qstrUserID, bool bNetWeak, int iNetLevel)
{
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        if (p->userID != qstrUserID)
            continue;
        // A good network, or a person with both camera and microphone off, takes the reported
        // level, with 0 stored as 5, and clears the timeout flag. A weak network is stored as
        // level 1 whatever was reported. Once the timeout flag is set, further weak reports leave
        // the level alone until this branch clears it.
        if (!bNetWeak || (!p->bPreview && p->bMute)) {
            p->iNetLevel = iNetLevel == 0 ? 5 : iNetLevel;
            p->bNetLoadTimeout = false;
        } else if (!p->bNetLoadTimeout) {
            p->iNetLevel = 1;
        }
        refreshTile(p);
        return;
    }
}

void QDlgScreen::onModMoreInHide(void* pPerson)
{
    setPersonMoreHide(pPerson);
}

void QDlgScreen::setPersonMoreHide(void*)
{
    m_pMorePerson = nullptr;
}

// Ends the more menu when its tile has gone or moved since the click. If the tile was at (0, 0)
// and a new layout puts it at (320, 0), the listeners are told to hide the menu. The registry is
// asked first because the remembered person may have been deleted; in that case the pointer is
// dropped without a notice.
void QDlgScreen::testHideMoreMenu()
{
    if (!m_pMorePerson)
        return;
    if (cfg()->testDelPerson(m_pMorePerson, false)) {
        m_pMorePerson = nullptr;
        qInfo() << "xxx testDelPerson";
        return;
    }
    CPlayWidget* tile = m_pMorePerson->pWidget;
    if (!tile || tile->pos() != m_ptMorePos) {
        m_pMorePerson = nullptr;
        cfg()->notifyAll(SCREEN_NOTIFY_MORE_HIDDEN, 0, 0);
    }
}

void QDlgScreen::onClickAudioCtl(void* pPerson)
{
    if (isOthers(pPerson))
        return;
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!isLive(p) || isUnjoinedPerson(p))
        return;
    qInfo() << "clickAudio userName:" << p->userName << ",pPerson->bMute:" << p->bMute;
    // Only reports the click, once through notifyAll and once as a Qt signal. The mute flag is not
    // changed here; it follows when setMute is called.
    cfg()->notifyAll(SCREEN_NOTIFY_CLICK_MIC, u64(p), u64(p->pUserData));
    emit dlgScreenMicClick(p->pUserData);
}

void QDlgScreen::onClickMore(void* pPerson, int igPosRight)
{
    if (isOthers(pPerson))
        return;
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!isLive(p) || isUnjoinedPerson(p) || isShareScreen(p))
        return;
    qInfo() << "role,bself,bLockLook:" << p->iRoleType << p->bSelf << p->bLockLook;
    CPlayWidget* tile = p->pWidget;
    if (!tile) {
        qInfo() << "userName:" << p->userName << "pWidget==nullptr";
        return;
    }
    // testHideMoreMenu() later compares the tile against this position, so both values have to be
    // stored together.
    m_pMorePerson = p;
    m_ptMorePos = tile->pos();
    // A negative offset survives the trip through the unsigned argument: -5 is sign-extended to 64
    // bits and reads as -5 again when cast back to int64_t.
    cfg()->notifyAll(SCREEN_NOTIFY_CLICK_MORE, static_cast<uint64_t>(static_cast<int64_t>(igPosRight)),
                     u64(p->pUserData));
    emit dlgScreenMoreClick(p->pUserData, igPosRight);
}

void QDlgScreen::onNotifyUpdateUserInfo(void* pPlayHdl, void* pPerson)
{
    if (isOthers(pPerson))
        return;
    if (!isLive(pPerson)) {
        qInfo() << "testDelPerson";
        return;
    }
    if (pPlayHdl && pPerson)
        cfg()->notifyAll(SCREEN_NOTIFY_USER_INFO, u64(pPlayHdl), u64(static_cast<tagPersonInfo*>(pPerson)->pUserData));
}

bool QDlgScreen::updateUnJoinedPersonInfo(void* pPerson, const QString& qstrName, int iStatus, const QImage& image)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (p && cfg()->testDelPerson(p, false)) {
        qInfo() << "testDelPerson";
        return false;
    }
    if (!p || !isHasPerson(p))
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(cfg()->m_mutexPlay);
        p->userName = qstrName;
    }
    p->m_iStatus = iStatus;
    p->headImg = image;
    refreshTile(p);
    qInfo() << "xxx updateUnJoinedPersonInfo, userName:" << qstrName << ",m_iStatus:" << iStatus;
    return true;
}

void QDlgScreen::notifyRecallPerson(tagPersonInfo* pPerson)
{
    if (!pPerson) {
        qInfo() << "return, pSTPerson is null! ";
        return;
    }
    if (!isLive(pPerson))
        return;
    cfg()->notifyAll(SCREEN_NOTIFY_RECALL_PERSON, u64(pPerson), u64(pPerson->pUserData));
}

void QDlgScreen::onModJoinMeetingFinish()
{
    setJoinMeetingFinish(true);
}

void QDlgScreen::setJoinMeetingFinish(bool b)
{
    m_bJoinMeetingFinish = b;
    // With a share running, the order is worked out again now that joining is complete. The signal
    // goes through the config, so other connected dialogs do the same.
    if (cfg()->m_bUserShare)
        emit cfg()->notifyDisplayOrder(false);
    for (tagPersonInfo* p : qAsConst(m_vecPerson))
        qInfo() << "userID:" << p->userID << ",userName:" << p->userName << ",joinTime:" << p->joinTime;
}

// Moves the clicked person into focus unless a share or a locked look stands in the way. The
// person is looked up at the start because changePersonToFocus may give the tile to someone else,
// and m_pClickFocusPerson must name the one who was clicked.
void QDlgScreen::onPlayWidgetLBtnClick(CPlayWidget* pPlayWidget)
{
    if (!pPlayWidget) {
        qInfo() << "nullptr == pWidget";
        return;
    }
    tagPersonInfo* clicked = getPersonInfoByPlayWidgetPtr(pPlayWidget);
    if (pPlayWidget == m_pShareFixWnd)
        m_pShareFixWnd = nullptr;
    // While a share has the focus, clicking the share's own tile ends here. Clicking any other
    // tile records it in m_pShareFixWnd, even if the look check below then refuses the focus
    // change.
    if (m_pFocusPerson && isShareScreen(m_pFocusPerson)) {
        if (pPlayWidget == m_pFocusPerson->pWidget)
            return;
        qInfo() << "setShareFixWnd";
        m_pShareFixWnd = pPlayWidget;
    }
    const int mode = cfg()->m_iCurScreenMode;
    // In modes 4 to 8 a looked-at person keeps the focus. A click on another tile only shows the
    // toast, and neither the selection nor the voice mark changes.
    if (mode >= 4 && mode <= 8 && m_pLookPerson && pPlayWidget != m_pLookPerson->pWidget) {
        onLookToast(m_pLookPerson->bAllLook);
        return;
    }
    m_pCurSelPlayWnd = pPlayWidget;
    onModCancelVoiceActivate();
    if (changePersonToFocus(pPlayWidget)) {
        m_pClickFocusPerson = clicked;
        NotifyShareWgtPos();
        if (mode >= 4 && mode <= 8)
            reposPlayWnd();
    }
}
