// Screen dialog: the focus person, lock-look, all-look and voice activation.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"
#include "qdlgpicinpic.h"
#include "qkoscreenconfig.h"
#include "screenlayout.h"

#include <QtDebug>

using namespace koscreen;

namespace {
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
} // namespace

tagPersonInfo* QDlgScreen::getFoucsPerson()
{
    if (m_vecPerson.isEmpty())
        return nullptr;
    QKOScreenConfig* c = cfg();
    tagPersonInfo* speaker = nullptr;
    tagPersonInfo* host = nullptr;
    tagPersonInfo* self = nullptr;
    tagPersonInfo* allLook = nullptr;
    tagPersonInfo* lockLook = nullptr;
    tagPersonInfo* share = nullptr;
    tagPersonInfo* other = nullptr;
    for (tagPersonInfo* p : qAsConst(m_vecPerson)) {
        if (!c->m_qstrAciveUserID.isEmpty() && p->userID == c->m_qstrAciveUserID)
            speaker = p;
        if (!c->m_qstrWBShareUserID.isEmpty() && p->userID == c->m_qstrWBShareUserID)
            continue;
        bool role = false;
        if (p->iRoleType == 1) { host = p; role = true; }
        if (p->bSelf) { self = p; role = true; }
        if (p->bAllLook) { allLook = p; role = true; }
        if (p->bLockLook) { lockLook = p; role = true; }
        if (isShareScreen(p)) { share = p; role = true; }
        if (!role && !other && p != speaker)
            other = p;
    }
    tagPersonInfo* voice = m_pVoiceActivateWnd ? m_pVoiceActivateWnd->getPersonData() : nullptr;
    if (voice && c->testDelPerson(voice, false))
        voice = nullptr;
    if (!host && !self && !lockLook && !allLook && !share)
        return voice ? voice : m_vecPerson.front();
    if (share && !m_pPicInPic->isShowShareScreen() && !m_pShareFixWnd && !c->isExtPrimary())
        return share;
    if (allLook)
        return allLook;
    if (lockLook)
        return lockLook;
    if (voice)
        return voice;
    if (speaker)
        return speaker;
    if (m_pClickFocusPerson) {
        if (c->testDelPerson(m_pClickFocusPerson, false) || !isHasPerson(m_pClickFocusPerson))
            m_pClickFocusPerson = nullptr;
        else
            return m_pClickFocusPerson;
    }
    if (host == self) {
        qInfo() << "[ScreenMod]pPersonSelf==pPersonHost pPersonShare:" << share;
        if (c->m_iCurScreenMode == 4 && m_vecPerson.size() > 1)
            return other;
        return host;
    }
    if (host)
        return host;
    if (self)
        return self;
    return m_vecPerson.front();
}

bool QDlgScreen::setFocusPerson(tagPersonInfo* person)
{
    if (m_pLookPerson)
        return false;
    m_pPreFocusPerson = nullptr;
    if (person == m_pFocusPerson) {
        qInfo() << "pPersonInfo--m_pFocusPerson:" << person << m_pFocusPerson;
        return true;
    }
    if (m_pFocusPerson)
        reAddFocusPersonToPlayMap();
    qInfo() << "setFocusPerson userName:" << person->userName;
    m_pFocusPerson = person;
    m_pFocusPlayWnd->setPersonData(person);
    m_pCurSelPlayWnd = m_pFocusPlayWnd;
    person->pWidget = m_pFocusPlayWnd;
    if (layout::IsFocusMode(cfg()->m_iCurScreenMode))
        reposPlayWnd();
    else
        setMeetingMode(5);
    return true;
}

void QDlgScreen::reAddFocusPersonToPlayMap()
{
    if (!m_pFocusPerson) {
        m_pPreFocusPerson = nullptr;
        return;
    }
    m_pPreFocusPerson = m_pFocusPerson;
    m_pFocusPlayWnd->setPersonData(nullptr);
    m_pFocusPerson->pWidget = nullptr;
    m_pFocusPerson = nullptr;
    if (m_pCurSelPlayWnd == m_pFocusPlayWnd)
        m_pCurSelPlayWnd = nullptr;
}

bool QDlgScreen::testResetPreFocus()
{
    if (!m_pPreFocusPerson) {
        if (m_pFocusPerson) {
            m_pFocusPerson->pWidget = nullptr;
            m_pFocusPerson = nullptr;
        }
        m_pFocusPlayWnd->setPersonData(nullptr);
        return false;
    }
    if (cfg()->testDelPerson(m_pPreFocusPerson, false) || !isHasPerson(m_pPreFocusPerson)) {
        m_pPreFocusPerson = nullptr;
        qInfo() << "m_pPreFocusPerson had delete";
        return false;
    }
    m_pFocusPerson = m_pPreFocusPerson;
    m_pFocusPerson->pWidget = m_pFocusPlayWnd;
    m_pFocusPlayWnd->setPersonData(m_pFocusPerson);
    RemovePersonFromPlayMap(m_pFocusPerson);
    return true;
}

bool QDlgScreen::changePersonToFocus(CPlayWidget* tile)
{
    qInfo() << "changePersonToFocus,pPlayWidget:" << tile;
    if (!layout::IsFocusMode(cfg()->m_iCurScreenMode)) {
        qInfo() << "!=e_layout_Speaker";
        return false;
    }
    if (tile == m_pFocusPlayWnd) {
        qInfo() << "m_pFocusPlayWnd == pPlayWidget";
        return false;
    }
    if (!tile) {
        qInfo() << "pPlayWidget == nullptr";
        return false;
    }
    auto it = m_mapPlay.find(tile);
    if (it == m_mapPlay.end()) {
        qInfo() << "iter==m_mapPlay.end()";
        return false;
    }
    tagPersonInfo* p = it.value();
    if (!p || !p->pWidget) {
        qInfo() << "if( iter.value() == nullptr || iter.value()->pWidget == nullptr ){, " << p;
        return false;
    }
    p->pWidget = nullptr;
    tagPersonInfo* old = m_pFocusPerson;
    if (old) {
        qInfo() << "focusPerson,userName:" << old->userName << ",userID:" << old->userID;
        m_pFocusPlayWnd->setPersonData(nullptr);
        old->pWidget = nullptr;
    }
    qInfo() << "ready to focus person,userName:" << p->userName << ",userID:" << p->userID;
    p->pWidget = m_pFocusPlayWnd;
    m_pFocusPlayWnd->setPersonData(p);
    m_pFocusPlayWnd->showTile();
    m_pFocusPerson = p;
    setPersonStreamType(p, 4);
    if (!old) {
        it.value() = nullptr;
        qInfo() << "pTmpPerson == nullptr";
        return true;
    }
    old->pWidget = tile;
    it.value() = old;
    tile->setPersonData(old);
    tile->showTile();
    qInfo() << "person focus switch to min widget userName:" << old->userName << ",bPreview:" << old->bPreview.load()
            << ",bHasStream:" << old->eStreamStatus;
    setPersonStreamType(old, 2);
    CheckShareWgtPosChanged();
    return true;
}

void QDlgScreen::testCancelLockLook(tagPersonInfo* person)
{
    if (!person || person->bAllLook || !person->bLockLook)
        return;
    cfg()->notifyAll(SCREEN_NOTIFY_LOCKLOOK_CANCELLED, reinterpret_cast<uintptr_t>(person),
                     reinterpret_cast<uintptr_t>(person->pUserData));
}

void QDlgScreen::onLookToast(bool bAll)
{
    cfg()->notifyAll(bAll ? SCREEN_NOTIFY_ALLLOOK_REFUSED : SCREEN_NOTIFY_LOCKLOOK_REFUSED, 0, 0);
}

bool QDlgScreen::lookInDualScreen(tagPersonInfo* p)
{
    if (!cfg()->isExtPrimary())
        return false;
    qInfo() << "DulScreenMod";
    refreshTile(p);
    if (layout::IsFocusMode(cfg()->m_iCurScreenMode))
        setMeetingMode(1);
    else
        reposPlayWnd();
    return true;
}

void QDlgScreen::restoreAfterLook(bool relayoutOnly)
{
    // A look never returns to single full.
    if (m_iPreLockMode == 9)
        m_iPreLockMode = 5;
    if (relayoutOnly || m_iPreLockMode == cfg()->m_iCurScreenMode) {
        reposPlayWnd();
    } else {
        qInfo() << "setMeetingMode m_iPreLockMode:" << m_iPreLockMode;
        setMeetingMode(m_iPreLockMode);
    }
}

void QDlgScreen::layoutForLook()
{
    const int mode = cfg()->m_iCurScreenMode;
    if (!layout::IsFocusMode(mode) || mode == 8)
        setMeetingMode(5);
    else
        reposPlayWnd();
}

bool QDlgScreen::setLockLookPerson(void* pPerson, bool bLockLook)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return false;
    QKOScreenConfig* c = cfg();
    m_pMaxPlayWnd = nullptr;
    for (tagPersonInfo* q : qAsConst(m_vecPerson))
        q->bLockLook = false;
    p->bLockLook = bLockLook;
    qInfo() << "userName:" << p->userName << ",bLock:" << bLockLook;
    const int mode = c->m_iCurScreenMode;
    if (lookInDualScreen(p))
        return true;
    if (bLockLook) {
        layoutForLook();
    } else if (!c->m_bUserShare && !c->m_bLocalShare) {
        restoreAfterLook(m_iPreLockMode == mode);
    }
    refreshTile(p);
    return true;
}

bool QDlgScreen::setAllLook(void* pPerson, bool bAllLook)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return false;
    QKOScreenConfig* c = cfg();
    m_pMaxPlayWnd = nullptr;
    for (tagPersonInfo* q : qAsConst(m_vecPerson)) {
        q->bLockLook = false;
        q->bAllLook = false;
    }
    p->bAllLook = bAllLook;
    const int mode = c->m_iCurScreenMode;
    qInfo() << "userName:" << p->userName << ",bAllLook:" << bAllLook << ",m_iPreLockMode:" << m_iPreLockMode
            << ",curMode:" << mode;
    if (lookInDualScreen(p))
        return true;
    if (bAllLook) {
        if (!c->m_bUserShare)
            layoutForLook();
    } else if (p == m_pLookPerson) {
        restoreAfterLook(m_iPreLockMode == mode || c->m_bUserShare);
    }
    refreshTile(p);
    return true;
}

void QDlgScreen::onModLookLock(void* pPerson, bool bLockLook)
{
    applyLook(pPerson, bLockLook, false);
}

void QDlgScreen::onModAllLook(void* pPerson, bool bAllLook)
{
    applyLook(pPerson, bAllLook, true);
}

void QDlgScreen::applyLook(void* pPerson, bool on, bool allLook)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (p && !isLive(p))
        return;
    if (on)
        m_iPreLockMode = cfg()->m_iCurScreenMode;
    if (!(allLook ? setAllLook(p, on) : setLockLookPerson(p, on)))
        return;
    if (on) {
        m_pLookPerson = p;
    } else if (p == m_pLookPerson) {
        (allLook ? p->bAllLook : p->bLockLook) = false;
        m_pLookPerson = nullptr;
    }
}

void QDlgScreen::onModVoiceActivate(QString qstrUserID)
{
    QKOScreenConfig* c = cfg();
    if (qstrUserID.isEmpty()) {
        if (m_pVoiceActivateWnd)
            m_pVoiceActivateWnd->setVoiceActivate(false);
        m_pVoiceActivateWnd = nullptr;
        c->m_qstrAciveUserID.clear();
        emit c->notifyDisplayOrder(false);
        return;
    }
    const QString previous = c->m_qstrAciveUserID;
    c->m_qstrAciveUserID = qstrUserID;
    const int mode = c->m_iCurScreenMode;
    if (mode == 9)
        return;
    tagPersonInfo* p = nullptr;
    for (tagPersonInfo* q : qAsConst(m_vecPerson)) {
        if (q->userID == qstrUserID) {
            p = q;
            break;
        }
    }
    if (!p)
        return;
    p->joinTime = getMinJoinTime();
    if (m_pVoiceActivateWnd)
        m_pVoiceActivateWnd->setVoiceActivate(false);
    m_pVoiceActivateWnd = p->pWidget;
    c->m_qstrAciveUserID = p->userID;
    if (layout::IsFocusMode(mode)) {
        if (qstrUserID != previous)
            emit c->notifyDisplayOrder(false);
        else if (m_pFocusPerson && !isShareScreen(m_pFocusPerson) && m_pFocusPerson->userID != p->userID)
            emit c->notifyDisplayOrder(false);
    }
    // The layout may have moved the speaker to another tile.
    m_pVoiceActivateWnd = p->pWidget;
    if (m_pVoiceActivateWnd && (p != m_pFocusPerson || c->m_iCurScreenMode == 8))
        m_pVoiceActivateWnd->setVoiceActivate(!(c->m_iCurScreenMode == 4 && !m_pPicInPic->isMutilMode()));
}

void QDlgScreen::onModCancelVoiceActivate()
{
    if (!m_pVoiceActivateWnd)
        return;
    m_pVoiceActivateWnd->setVoiceActivate(false);
    m_pVoiceActivateWnd->updateInfo();
    m_pVoiceActivateWnd = nullptr;
    cfg()->m_qstrAciveUserID.clear();
}

void QDlgScreen::onModSetSpeakList(QString qstrText)
{
    m_pPicInPic->setSpeakList(qstrText);
}

void QDlgScreen::onModFocusByUserID(QString qstrUserID)
{
    qInfo() << "[ScreenMod]onModFocusByUserID qstrUserID:" << qstrUserID;
    QKOScreenConfig* c = cfg();
    const bool shareID = isShareUserID(qstrUserID);
    const bool dual = c->isExtPrimary();
    for (int i = 0; i < m_vecPerson.size(); ++i) {
        tagPersonInfo* p = m_vecPerson[i];
        if (p->userID != qstrUserID)
            continue;
        qInfo() << "[ScreenMod]focus userName:" << p->userName;
        if (shareID && dual) {
            if (p->pWidget && p->pWidget == m_pShareFixWnd)
                onPlayWidgetLBtnClick(m_pShareFixWnd);
            if (p == m_pFocusPerson) {
                m_pFocusPlayWnd->setPersonData(nullptr);
                m_pFocusPerson = nullptr;
            }
            RemovePersonFromPlayMap(p);
            if (CPlayWidget* tile = p->pWidget)
                tile->setPersonData(nullptr);
            p->pWidget = nullptr;
            m_vecPerson.remove(i);
            m_mapExtSharePerson.insert(p, p);
            setMeetingMode(1);
            m_pPicInPic->hide();
            return;
        }
        if (p->pWidget) {
            if (!m_pLookPerson || dual)
                setMeetingMode(c->m_iCurScreenMode);
            else
                setMeetingMode(5);
            CPlayWidget* fix = m_pShareFixWnd;
            if (p->pWidget)
                onPlayWidgetLBtnClick(p->pWidget);
            m_pShareFixWnd = fix;
            if (!p->bSelf) {
                qInfo() << "[ScreenMod]notifyDisplayOrder, userName:" << p->userName;
                emit c->notifyDisplayOrder(false);
            }
        } else {
            setFocusPerson(p);
        }
        return;
    }
    if (shareID && !dual) {
        for (tagPersonInfo* held : m_mapExtSharePerson.keys()) {
            if (held->userID == qstrUserID) {
                m_mapExtSharePerson.remove(held);
                m_vecPerson.push_back(held);
                setMeetingMode(4);
                return;
            }
        }
    }
    if (m_pLookPerson)
        setMeetingMode(5);
    else
        reposPlayWnd();
}
