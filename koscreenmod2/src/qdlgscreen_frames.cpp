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

namespace koscreen {

bool capturePersonTarget(tagPersonInfo* p, const KoCloudRTCVideoFrameQT& frame, PersonFrameTarget& out)
{
    QKOScreenConfig* c = cfg();
    return c->withLiveRecord(p, [&] {
        out.person = p;
        out.preview = p->bPreview;
        out.hasTile = p->pWidget != nullptr;
        if (out.preview && out.hasTile && checkFrame(frame) == CopyResult::Copied) {
            out.slot = p->frames;
            p->iLastFrameTime = c->nowMs();
        }
    });
}

void dumpIfAsked(FrameSlot* slot, tagPersonInfo* person, const KoCloudRTCVideoFrameQT& frame, bool always)
{
    const bool asked = slot && slot->saveNext.exchange(false);
    if (!asked && !always)
        return;
    QKOScreenConfig* c = cfg();
    std::lock_guard<std::recursive_mutex> lock(c->m_mutexPlay);
    c->withLiveRecord(person, [&] { c->dumpFrame(person->userID, person->userName, &frame); });
}

bool deliverPersonFrame(const PersonFrameTarget& t, const KoCloudRTCVideoFrameQT& frame)
{
    QKOScreenConfig* c = cfg();
    if (!t.preview)
        return false;
    dumpIfAsked(t.slot.get(), t.person, frame, c->m_bCacheFrame);
    const bool copied = t.slot && handOver(*t.slot, frame) == CopyResult::Copied;
    // After the publish: the notice's handler paints the newest picture.
    emit c->playFrameUpdateUI(t.person, static_cast<int>(frame.width), static_cast<int>(frame.height));
    if (!t.hasTile && !c->m_bLocalShare)
        qInfo() << "pInfo->pWidget == nullptr pPerson:" << static_cast<void*>(t.person);
    return copied;
}

} // namespace koscreen

bool QDlgScreen::playFrame(void* pPerson, KoCloudRTCVideoFrameQT* frame)
{
    // For callers that keep the record alive through the call; the C entry
    // point finds it under the handles' lock instead.
    auto* p = static_cast<tagPersonInfo*>(pPerson);
    if (!p || !frame)
        return false;
    koscreen::PersonFrameTarget target;
    if (!koscreen::capturePersonTarget(p, *frame, target)) {
        qInfo() << "xxxx playFrame pPerson had del";
        return false;
    }
    return koscreen::deliverPersonFrame(target, *frame);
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
    bool repaint = uint32_t(iWidth) != p->iWidth || uint32_t(iHeight) != p->iHeight;
    p->eStreamStatus = 2;
    if (oldStatus != 2) {
        repaint = true;
        qInfo() << "userID:" << p->userID << ",userName:" << p->userName << ",bHasStream:true";
        qInfo() << "notifyDisplayOrder, userName:" << p->userName;
        emit c->notifyDisplayOrder(false);
    }
    if (repaint)
        refreshTile(p);
    if (CPlayWidget* tile = p->pWidget)
        tile->onRender();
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
