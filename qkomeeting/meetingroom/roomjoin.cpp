/*
 * Keeps messages and joins that arrive while the room is hidden, and puts a join's tiles into the
 * video area step by step. OnMessage and HoldJoin append to one shared list, so ReplayHeld can
 * hand everything to the host in order of arrival. StartTileFill and FillNextTile run as a chain
 * of single-shot timers bound to this object, so pending steps end with it.
 */
#include "roomjoin.h"

#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/komsgids.h>

#include <QMutexLocker>
#include <QTimer>

#include <algorithm>

RoomJoin::RoomJoin(QObject* parent, std::unique_ptr<RoomJoinHost> host) : QObject(parent), m_host(std::move(host))
{
}

RoomJoin::~RoomJoin() = default;

void RoomJoin::OnMessage(const KoMsgPayload& payload)
{
    if (!m_host->RoomShown() && !(m_host->RoomExiting() && payload.msg() == WM_RTC_EXIT_ROOM)) {
        // Kept rather than lost: the payload holds its record.
        if (m_host->AnswersMessage(payload.msg()))
            m_held.append(Held{payload, std::nullopt});
        return;
    }
    m_host->HandleMessage(payload);
}

bool RoomJoin::HoldJoin(const FullCustomerInfo& joined)
{
    // A leave held before it must not replay over the newer join.
    if (m_host->RoomShown() || m_held.isEmpty())
        return false;
    // The payload is only a filler: ReplayHeld recognises a join by `joined` being set.
    m_held.append(Held{KoMsgPayload(), joined});
    return true;
}

void RoomJoin::ReplayHeld()
{
    if (m_held.isEmpty())
        return;
    // Once the show is done.
    QTimer::singleShot(0, this, [this] {
        // The list is emptied before the replay, so a handler that causes something new to be held
        // does not alter the list being walked.
        const QList<Held> held = std::exchange(m_held, {});
        for (const Held& entry : held) {
            if (entry.joined)
                m_host->Joined(*entry.joined);
            else
                m_host->HandleMessage(entry.payload);
        }
    });
}

std::vector<std::string> RoomJoin::TileOrder(std::vector<std::pair<int64_t, std::string>> joins)
{
    // Joins (20,a), (10,b), (20,c) give b, a, c.
    std::stable_sort(joins.begin(), joins.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> ids;
    ids.reserve(joins.size());
    for (auto& entry : joins)
        ids.push_back(std::move(entry.second));
    return ids;
}

void RoomJoin::StartTileFill()
{
    // The screen module lays out each new tile between the steps.
    m_fillRunning = true;
    QTimer::singleShot(kFirstTileMs, this, [this] {
        QGlobalData* hub = QGlobalData::Instance();
        if (CVideoCtrl* me = hub->GetMyVideoCtrl(); me && !me->GetUserId().empty())
            m_host->AddTile(me->GetUserId(), me);
        std::vector<std::pair<int64_t, std::string>> joins;
        {
            // Only times and ids are taken out under the lock; no control pointer is kept across
            // the timer pauses.
            QMutexLocker lock(&hub->m_mutexUserVideo);
            for (const auto& entry : hub->m_UserVideoMap)
                if (entry.second)
                    joins.emplace_back(entry.second->GetJoinTime(), entry.first);
        }
        std::vector<std::string> order = TileOrder(std::move(joins));
        QTimer::singleShot(kNextTileMs, this, [this, order] { FillNextTile(order, 0); });
    });
}

// A control deleted in between is skipped: each is looked up by id.
void RoomJoin::FillNextTile(std::vector<std::string> order, size_t next)
{
    QGlobalData* hub = QGlobalData::Instance();
    // Skipped ids cost no pause: the loop runs on to the next guest (identity 1), adds that one
    // tile and leaves the rest to the timer.
    while (next < order.size()) {
        const std::string& id = order[next++];
        CVideoCtrl* ctrl = hub->GetVideoCtrlByUserID(id);
        if (!ctrl || ctrl->GetIdentity() != 1)
            continue;
        m_host->AddTile(id, ctrl);
        QTimer::singleShot(kNextTileMs, this, [this, order, next] { FillNextTile(order, next); });
        return;
    }
    // Reached once the list is used up, also when it was empty or held no guest, so TilesFilled
    // still follows.
    m_fillRunning = false;
    m_host->TilesFilled();
}
