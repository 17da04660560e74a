#include "roomsession.h"

#include "KoRTCRoad/janusroad.h"
#include "KoRTCWebRtc/peerlink.h"
#include "wire/cloudhttp.h"
#include "wire/cloudlocator.h"
#include "wire/jsonread.h"
#include "roomoutbox.h"
#include "streamworker.h"

namespace jr = ::localcloud::jsonread;

namespace kortc {

namespace {
// The room whose loop this thread runs, and which start of its loops.
thread_local const void* t_loopRoom = nullptr;
thread_local uint64_t t_loopRound = 0;
} // namespace

RoomSession::RoomSession(Events events) : m_events(std::move(events)) {}

RoomSession::~RoomSession() { Shutdown(); }

void RoomSession::JoinFinished(std::vector<std::pair<std::thread, Finished>>& threads)
{
    for (auto it = threads.begin(); it != threads.end();) {
        if (*it->second) {
            it->first.join();
            it = threads.erase(it);
        } else {
            ++it;
        }
    }
}

uint64_t RoomSession::Begin(const Json::Value& enter)
{
    uint64_t entry;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        m_selfId = jr::ScalarText(enter, "userId");
        entry = ++m_entry;
    }
    const Clock::time_point begin = Clock::now();
    // An exit meanwhile does not wait for the connection: a later entry's
    // number makes this one's words void.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_entryThread = std::thread([this, enter, begin, entry, finished] {
        SetWorkerThread("kortc-entry", 0);
        Connect(enter, begin, entry, false);
        *finished = true;
    });
    m_entryDone = finished;
    return entry;
}

uint64_t RoomSession::Enter(const std::string& room, const std::string& userId, const std::string& userName)
{
    Json::Value enter;
    enter["type"] = "enter";
    enter["room"] = room;
    enter["userId"] = userId;
    enter["userName"] = userName;
    // This end tells the cloud what it takes of each member, and stops its
    // small stream while the cloud says nobody takes it.
    enter["watchNotices"] = true;
    m_events.log("EnterRoom " + jr::ScalarText(enter, "room"));
    return Begin(enter);
}

std::unique_lock<std::timed_mutex> RoomSession::Call()
{
    if (!OnLoop())
        return std::unique_lock<std::timed_mutex>(m_callMu);
    for (;;) {
        std::unique_lock<std::timed_mutex> call(m_callMu, std::chrono::milliseconds(20));
        if (call.owns_lock())
            return call;
        std::lock_guard<std::mutex> lock(m_mu);
        if (LoopEndingLocked())
            return {};
    }
}

bool RoomSession::OnLoop() const { return t_loopRoom == this; }

bool RoomSession::LoopEndingLocked() const
{
    return !m_loopsRun || (t_loopRoom == this && t_loopRound != m_loopsRound);
}

bool RoomSession::Leave()
{
    // An entry still connecting is left to end by itself (a cloud that does
    // not answer holds it up to its time-out); those that ended are joined.
    if (m_entryThread.joinable())
        m_entering.emplace_back(std::move(m_entryThread), std::move(m_entryDone));
    JoinFinished(m_entering);
    std::unique_ptr<localcloud::WsConnection> room;
    std::unique_ptr<RoomOutbox> outbox;
    std::vector<std::thread> loops;
    bool was;
    {
        std::lock_guard<std::mutex> lock(m_mu);
        ++m_entry; // what the old connection still says is void
        was = m_inRoom || m_room;
        if (m_outbox) {
            Json::Value exit;
            exit["type"] = "exit";
            PostLocked(exit);
        }
        room = std::move(m_room);
        outbox = std::move(m_outbox);
        m_inRoom = false;
        m_members.clear();
        m_loopsRun = false;
        loops = std::move(m_loops);
        for (std::thread& left : m_selfLeft)
            loops.push_back(std::move(left));
        m_selfLeft.clear();
        m_leftCv.notify_all();
    }
    // A loop that leaves from within itself cannot wait for its own end: it
    // ends as it returns to its wait, and a later leave joins it.
    std::vector<std::thread> self;
    for (std::thread& loop : loops) {
        if (loop.get_id() == std::this_thread::get_id())
            self.push_back(std::move(loop));
        else
            loop.join();
    }
    if (!self.empty()) {
        std::lock_guard<std::mutex> lock(m_mu);
        for (std::thread& loop : self)
            m_selfLeft.push_back(std::move(loop));
    }
    // The exit goes out if the cloud takes it soon; a cloud that stopped
    // reading gets its socket dropped instead of holding up the caller.
    if (outbox)
        outbox->Stop(std::chrono::milliseconds(250), [&room] { room->abort(); });
    outbox.reset();
    room.reset(); // closes the socket and joins its reader
    return was;
}

bool RoomSession::End()
{
    // The room's loops end and its socket closes before the media road goes.
    const bool was = Leave();
    std::shared_ptr<road::JanusRoad> road = TakeRoad();
    if (m_events.left)
        m_events.left();
    if (road)
        road->Stop(); // its links' threads joined: no frame arrives after it
    road.reset();
    if (m_events.ended)
        m_events.ended();
    return was;
}

void RoomSession::Shutdown()
{
    {
        std::lock_guard<std::timed_mutex> call(m_callMu);
        Leave();
        for (auto& entering : m_entering)
            entering.first.join();
        m_entering.clear();
    }
    std::lock_guard<std::mutex> lock(m_recoverMu);
    for (auto& recovery : m_recoveries)
        recovery.first.join();
    m_recoveries.clear();
}

bool RoomSession::Current(uint64_t entry) const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return entry == m_entry;
}

bool RoomSession::InRoom() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_inRoom;
}

bool RoomSession::Connected() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_inRoom && m_room;
}

std::string RoomSession::SelfId() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_selfId;
}

bool RoomSession::Post(const Json::Value& message)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (!m_outbox)
        return false;
    PostLocked(message);
    return true;
}

bool RoomSession::SendMessage(const std::string& text, const std::string& receiver, bool flag)
{
    Json::Value m;
    m["type"] = "message";
    m["message"] = text;
    m["receiver"] = receiver;
    m["flag"] = flag;
    const bool inRoom = InRoom();
    if (inRoom)
        Post(m);
    return inRoom;
}

void RoomSession::PostLocked(const Json::Value& message)
{
    if (!m_outbox)
        return;
    // Messages that state a condition (what is published, subscribed, asked
    // for, how the link is) are only worth their latest copy.
    const std::string type = jr::ScalarText(message, "type");
    std::string key;
    if (type == "stream" || type == "quality" || type == "probe")
        key = type;
    else if (type == "subscribe")
        key = type + " " + jr::ScalarText(message, "userId");
    else if (type == "loss")
        key = type + " " + jr::ScalarText(message, "userId") + " " + jr::ScalarText(message, "kind");
    m_outbox->PostText(localcloud::ToJsonText(message), key);
}

std::shared_ptr<road::JanusRoad> RoomSession::Road() const
{
    std::lock_guard<std::mutex> lock(m_mu);
    return m_road;
}

bool RoomSession::SetRoad(uint64_t entry, std::shared_ptr<road::JanusRoad> road, std::shared_ptr<road::JanusRoad>& old)
{
    std::lock_guard<std::mutex> lock(m_mu);
    if (entry != m_entry)
        return false;
    old = std::move(m_road);
    m_road = std::move(road);
    return true;
}

std::shared_ptr<road::JanusRoad> RoomSession::TakeRoad()
{
    std::lock_guard<std::mutex> lock(m_mu);
    return std::move(m_road);
}

bool RoomSession::Wait(Clock::time_point until)
{
    std::unique_lock<std::mutex> lock(m_mu);
    return !m_leftCv.wait_until(lock, until, [this] { return LoopEndingLocked(); });
}

void RoomSession::StartLoopsLocked()
{
    if (m_loopsRun)
        return;
    m_loopsRun = true;
    const uint64_t round = ++m_loopsRound;
    for (const auto& [name, loop] : m_events.loops) {
        m_loops.emplace_back([this, round, name = name, loop = loop] {
            SetWorkerThread(name, 0);
            t_loopRoom = this;
            t_loopRound = round;
            loop();
        });
    }
}

void RoomSession::StartRecovery(const Json::Value& enter, uint64_t entry)
{
    std::lock_guard<std::mutex> lock(m_recoverMu);
    JoinFinished(m_recoveries);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_recoveries.emplace_back(std::thread([this, enter, entry, finished] {
                                  SetWorkerThread("kortc-recover", 0);
                                  Recover(enter, entry);
                                  *finished = true;
                              }),
                              finished);
}

void RoomSession::Recover(const Json::Value& enter, uint64_t entry)
{
    const auto until = Clock::now() + std::chrono::seconds(kRecoverySeconds);
    while (Clock::now() < until) {
        std::unique_ptr<localcloud::WsConnection> lost;
        std::unique_ptr<RoomOutbox> outbox;
        {
            std::unique_lock<std::mutex> lock(m_mu);
            if (m_leftCv.wait_for(lock, std::chrono::seconds(1), [&] { return entry != m_entry; }))
                return; // left, or entered elsewhere
            lost = std::move(m_room);
            outbox = std::move(m_outbox);
        }
        if (outbox)
            outbox->Stop(std::chrono::milliseconds(0), [&lost] {
                if (lost)
                    lost->abort();
            });
        outbox.reset();
        lost.reset();
        // The cloud may have been started again elsewhere: looked up afresh.
        // A local cloud stopped on purpose is not started again from here;
        // one that died is.
        if (!localcloud::SettingsNameACloud() && localcloud::FindRunning() <= 0 && !localcloud::LocalCloudDied())
            continue;
        localcloud::ForgetKnownPort();
        m_events.log("media connection: entering the room again");
        if (Connect(enter, Clock::now(), entry, true))
            return;
    }
    m_events.log("media connection not recovered");
}

bool RoomSession::Connect(const Json::Value& enter, Clock::time_point begin, uint64_t entry, bool recovery)
{
    // The media stack is loaded before the room's connection is: its first
    // start takes seconds on a busy machine, and on the connection's reader
    // (where the entry's answer starts the media) it held up every message
    // behind it, the link probe's answer too, so the link read as down. A
    // leave or the engine's end gives up the wait, not the start.
    const std::shared_future<void> loaded = webrtc::PeerLink::Loaded();
    while (loaded.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (!Current(entry))
            return false;
    const std::string serviceKey = m_events.serviceKey();
    auto conn = std::make_unique<localcloud::WsConnection>(
        [this, begin, entry, recovery](const std::string& text) {
            const RoomMessage m = ReadRoomMessage(text);
            if (m.kind == RoomMessage::Kind::Entered) {
                const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
                {
                    std::lock_guard<std::mutex> lock(m_mu);
                    if (entry != m_entry)
                        return;
                    m_inRoom = m.code == 0;
                }
                m_events.entered(entry, m, ms, recovery);
                return;
            }
            if (Current(entry))
                m_events.message(m);
        },
        [this, entry, enter](bool requested) {
            bool was;
            {
                std::lock_guard<std::mutex> lock(m_mu);
                if (entry != m_entry)
                    return;
                was = m_inRoom;
                m_inRoom = false;
                m_members.clear();
            }
            const bool lost = was && !requested;
            m_events.closed(lost);
            if (lost)
                StartRecovery(enter, entry);
        });
    std::string error;
    const std::string url = m_events.url(&error);
    if (url.empty() || !conn->open(url, 5000, &error, 0, localcloud::BearerHeader(serviceKey))) {
        if (!Current(entry))
            return false; // left meanwhile: nobody waits for this answer
        m_events.log("media service not reached: " + error);
        if (!recovery) // else tried again by the recovery
            m_events.unreachable(error);
        return false;
    }
    // The socket is written by the outbox's thread alone: a cloud that
    // stops reading holds up that thread, never a caller.
    localcloud::WsConnection* socket = conn.get();
    auto outbox = std::make_unique<RoomOutbox>([socket](const std::string& text) { return socket->send(text); });
    std::unique_lock<std::mutex> lock(m_mu);
    if (entry != m_entry) {
        // Left before the connection was made: it goes, unused (its reader
        // may be waiting for the lock, so not under it).
        lock.unlock();
        outbox->Stop(std::chrono::milliseconds(0), [socket] { socket->abort(); });
        return false;
    }
    m_room = std::move(conn); // in place before the answer can arrive
    m_outbox = std::move(outbox);
    PostLocked(enter);
    StartLoopsLocked();
    return true;
}

} // namespace kortc
