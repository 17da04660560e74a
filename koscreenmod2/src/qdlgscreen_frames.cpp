// Screen dialog: frame delivery, stream levels and the check timers.

#include <KOScreenMod2/qdlgscreen.h>

#include "cplaywidget.h"
#include "personinfo.h"
#include "qkoscreenconfig.h"

#include <QTimerEvent>
#include <QtDebug>

namespace {
QKOScreenConfig* cfg() { return QKOScreenConfig::GetInstance(); }
constexpr int kCheckIntervalMs = 1000;
constexpr int64_t kNoFrameReorderMs = 10000;
} // namespace

bool QDlgScreen::playFrame(void* pPerson, KoCloudRTCVideoFrameQT* frame)
{
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p || !frame)
        return false;
    QKOScreenConfig* c = cfg();
    // Held by the caller already; taken again so that a removal never
    // overlaps the copy even for callers inside the module.
    std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
    if (c->testDelPerson(p, false)) {
        qInfo() << "xxxx playFrame pPerson had del";
        return false;
    }
    if (!p->bPreview)
        return false;
    if (c->m_bCacheFrame)
        c->dumpFrame(p->userID, p->userName, frame);
    emit c->playFrameUpdateUI(p, static_cast<int>(frame->width), static_cast<int>(frame->height));
    CPlayWidget* tile = p->pWidget;
    if (!tile) {
        if (!(c->m_bLocalShare && p->bSelf))
            qInfo() << "pInfo->pWidget == nullptr userName:" << p->userName << ", userID:" << p->userID;
        return false;
    }
    if (!tile->PlayOneFrame(frame, p))
        return false;
    p->iLastFrameTime = c->nowMs();
    return true;
}

void QDlgScreen::onPlayFrameUpdateUI(void* pPerson, int iWidth, int iHeight)
{
    if (isOthers(pPerson))
        return;
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p)
        return;
    QKOScreenConfig* c = cfg();
    if (c->testDelPerson(p, false)) {
        qInfo() << "xxxxx QDlgScreen::onPlayFrameUpdateUI testDelPerson, pPerson:" << pPerson;
        return;
    }
    const int oldStatus = p->eStreamStatus;
    if (c->isExtPrimary() && p->userID == c->m_qstrExtUserID && p->iStreamType != 4) {
        qInfo() << "[ScreenMod]qstrUserID:" << p->userID << ",userName:" << p->userName;
        p->iStreamType = 4;
        p->bStreamTypePending = true;
    }
    if (p->bStreamTypePending) {
        qInfo() << "[ScreenMod]userName:" << p->userName << ",streamType:" << p->iStreamType << ",bSelf:" << p->bSelf;
        p->bStreamTypePending = false;
        if (!p->bSelf && !p->userName.isEmpty())
            switchStream(p, p->iStreamType);
    }
    bool repaint = false;
    {
        std::lock_guard<std::recursive_mutex> recLock(p->frameMutex);
        repaint = uint32_t(iWidth) != p->iWidth || uint32_t(iHeight) != p->iHeight;
    }
    p->eStreamStatus = 2;
    if (oldStatus != 2) {
        repaint = true;
        qInfo() << "userID:" << p->userID << ",userName:" << p->userName << ",bHasStream:true";
        qInfo() << "notifyDisplayOrder, userName:" << p->userName;
        emit c->notifyDisplayOrder(false);
    }
    if (repaint)
        refreshTile(p);
}

void QDlgScreen::setPersonStreamType(tagPersonInfo* person, int iStreamType)
{
    if (!person) {
        qInfo() << "nullptr==pPerson";
        return;
    }
    if (cfg()->testDelPerson(person, false))
        return;
    person->iStreamType = iStreamType;
    person->bStreamTypePending = true;
    qInfo() << "iStreamType:" << iStreamType << ",userName:" << person->userName;
}

void QDlgScreen::switchStream(tagPersonInfo* person, int iStreamType)
{
    qInfo() << "switchStream,userName:" << person->userName << ",streamType:" << iStreamType;
    if (isShareScreen(person)) {
        qInfo() << "switchStream isShareScreen";
        return;
    }
    // A level never set would go out as code 0, the microphone click.
    if (iStreamType < int(SCREEN_NOTIFY_STREAM_TYPE0) || iStreamType > int(SCREEN_NOTIFY_STREAM_TYPE2))
        return;
    cfg()->notifyAll(static_cast<uint32_t>(iStreamType), reinterpret_cast<uintptr_t>(person),
                     reinterpret_cast<uintptr_t>(person->pUserData));
}

int QDlgScreen::getCurPageStreamType() const
{
    const int mode = cfg()->m_iCurScreenMode;
    if (mode == 1)
        return m_vecPerson.size() <= 2 ? 4 : 3;
    if (mode == 2 || mode == 3)
        return 3;
    return 2;
}

void QDlgScreen::notifyRemotePlay(tagPersonInfo* person, bool bPlay)
{
    cfg()->notifyAll(bPlay ? SCREEN_NOTIFY_REMOTE_PLAY : SCREEN_NOTIFY_REMOTE_STOP,
                     reinterpret_cast<uintptr_t>(person), reinterpret_cast<uintptr_t>(person->pUserData));
}

void QDlgScreen::resetStreamTick()
{
    const int64_t now = cfg()->nowMs();
    for (tagPersonInfo* p : qAsConst(m_vecPerson))
        p->iLastFrameTime = now;
}

void QDlgScreen::testStartCheckTimer()
{
    if (m_iCheckTimerId)
        return;
    m_iCheckTimerId = startTimer(kCheckIntervalMs, Qt::CoarseTimer);
    if (!m_iCheckTimerId)
        qInfo() << "xxxxx cannot startCheckTimer";
}

void QDlgScreen::testStopCehckTimer()
{
    if (m_vecPerson.isEmpty() && m_iCheckTimerId) {
        killTimer(m_iCheckTimerId);
        m_iCheckTimerId = 0;
    }
}

void QDlgScreen::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_iCheckTimerId)
        onCheckTimer();
    else if (event->timerId() == m_iVideoMuteTimerId)
        onVideoMuteTimer();
}

void QDlgScreen::onCheckTimer()
{
    const int64_t now = cfg()->nowMs();
    bool order = false;
    for (int i = 0; i < m_vecPerson.size(); ++i) {
        tagPersonInfo* p = m_vecPerson[i];
        if (!p->pWidget) {
            p->iLastFrameTime = now;
            continue;
        }
        if (static_cast<uint64_t>(now - p->iLastFrameTime) > static_cast<uint64_t>(kNoFrameReorderMs)
            && testNeedOrder(p, i)) {
            qInfo() << "userName:" << p->userName << "need order";
            p->iLastFrameTime = now;
            order = true;
        }
    }
    if (order) {
        qInfo() << "notifyDisplayOrder";
        emit cfg()->notifyDisplayOrder(false);
    }
}

void QDlgScreen::onVideoMuteTimer()
{
    if (m_iVideoMuteTimerId)
        killTimer(m_iVideoMuteTimerId);
    m_iVideoMuteTimerId = 0;
    qInfo() << "changeersonVidoMute(true)";
    changePersonVideoMute(true);
}
