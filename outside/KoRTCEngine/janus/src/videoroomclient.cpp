/*
 * Carries a member's VideoRoom calls as requests over one JanusSocket and turns the SFU's answers
 * and events into callbacks. Joining is a chain in which each step starts from the previous
 * answer: open the socket, create the session, attach the publisher handle, join the room. The
 * subscriber handle is attached later, by the first subscribe(). The ids these steps yield are
 * shared by the calling threads and the socket's callbacks under one mutex, with 0 for "none", and
 * requests are built from copies taken under it. Events are matched against the same ids, so those
 * of a session or handle already given up are dropped.
 */
#include "KoRTCJanus/videoroomclient.h"

#include "wire/jsonread.h"

#include "wire/janussocket.h"

#include <mutex>
#include <utility>

namespace kortc::janus {

namespace {
// Gives a failure found on this side the same form as an error from the SFU, so that a callback
// tests isError() once for both.
Incoming LocalError(int code, const std::string& reason)
{
    Incoming e;
    e.kind = Incoming::Kind::Error;
    e.janus = "error";
    e.errorCode = code;
    e.reason = reason;
    return e;
}

// A missing or non-text "videoroom" reads as empty, so a comparison with an expected word such as
// "joined" simply fails.
std::string VideoRoomText(const Incoming& in)
{
    return in.data["videoroom"].isString() ? localcloud::jsonread::Text(in.data, "videoroom") : std::string();
}
} // namespace

// The values are matched to RoomEntry by position: a field added or moved there must be added or
// moved here too, or the texts land in the wrong fields without a compile error.
RoomEntry RoomEntryOf(const Json::Value& seat)
{
    namespace read = localcloud::jsonread;
    // The room and feed ids travel as texts or numbers.
    return RoomEntry{read::Text(seat, "url"), IdText(read::Member(seat, "room")), read::Text(seat, "token"),
                     IdText(read::Member(seat, "feedId")), read::Text(seat, "display")};
}

struct VideoRoomClient::Impl {
    explicit Impl(Listener l) : listener(std::move(l)), socket(kApiProtocol) {}

    Listener listener;

    std::mutex mutex; // the ids below
    RoomEntry entry;
    // 0 stands for no session or handle, in these three ids alike; requests are refused and events
    // dropped on it.
    uint64_t session = 0;
    uint64_t publisher = 0;
    uint64_t subscriber = 0;
    // Set once the subscriber join succeeded; it decides whether subscribe() joins or sends an
    // update.
    bool subscriberJoined = false;
    // True from the first subscribe() until its join is answered; meanwhile another subscribe() or
    // dropSubscription() is refused.
    bool subscriberJoining = false;
    // Comes with the publisher's "joined" answer and is handed back in the subscriber's join; 0
    // when the answer had none.
    uint64_t privateId = 0;
    // Set by close() or the destructor and not cleared again: it ends the keepalives and silences
    // the listener's closed and sessionEnded.
    bool closed = false;
    uint64_t sessionRound = 0; // a new session's keepalives replace the old one's

    // Last, so it goes first: its threads (our callbacks) end before the
    // state above does.
    JanusSocket socket;

    // Skips a callback the listener left unset. Call it with the mutex free: a listener may call
    // back into the client, which locks the same non-recursive mutex.
    template <typename F, typename... A>
    void notify(const F& f, A&&... args)
    {
        if (f)
            f(std::forward<A>(args)...);
    }

    std::string token()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return entry.token;
    }

    // A request on the publisher or subscriber handle; fails at once when
    // that handle does not exist yet.
    void message(Leg leg, const Json::Value& body, const Jsep& jsep, Done done)
    {
        // The ids and token are copied in one locked step, so that they belong together, and the
        // request is sent with the mutex free.
        uint64_t s = 0, h = 0;
        std::string t;
        {
            std::lock_guard<std::mutex> lock(mutex);
            s = session;
            h = leg == Leg::Publisher ? publisher : subscriber;
            t = entry.token;
        }
        // This refusal reaches `done` on the caller's own thread, before the call returns.
        if (s == 0 || h == 0) {
            if (done)
                done(LocalError(kErrorClosed, leg == Leg::Publisher ? "not in the room" : "no subscription"));
            return;
        }
        socket.call(PluginMessage("", s, h, body, jsep, t), [done](const Incoming& in) {
            if (done)
                done(in);
        });
    }

    // One link of a chain: each run sends a keepalive and posts the next run with the same round.
    void keepalive(uint64_t round)
    {
        uint64_t s = 0;
        std::string t;
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Ends the chain of a replaced session. With round 1 pending when a new session makes
            // sessionRound 2, the old run returns here without posting again, and the round 2
            // chain alone goes on.
            if (closed || session == 0 || round != sessionRound)
                return;
            s = session;
            t = entry.token;
        }
        socket.call(
            KeepaliveRequest("", s, t),
            [this, s](const Incoming& in) {
                // A good answer needs no action; the request itself is what keeps the session
                // alive.
                if (!in.isError())
                    return;
                notify(listener.error, in);
                // The SFU no longer knows the session (its end was not heard).
                if (in.errorCode == kErrorNoSuchSession)
                    sessionGone(s, "the SFU no longer has the session");
            },
            true);
        // Posted without waiting for the answer, so a late or failed one does not break the chain.
        socket.post([this, round] { keepalive(round); }, kKeepaliveMs);
    }

    // The SFU ended session `s`: when it is still ours, its handles go with it.
    void sessionGone(uint64_t s, const std::string& why)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // Both a timeout event and a refused keepalive can report the same end. The first sets
            // session to 0, so the second no longer matches and the listener hears of it once. An
            // answer about an older session is dropped likewise.
            if (closed || s == 0 || s != session)
                return;
            // The handles ended with the session; with the joined flag cleared too, the next
            // subscribe() attaches and joins afresh instead of sending an update.
            session = publisher = subscriber = 0;
            subscriberJoined = subscriberJoining = false;
            privateId = 0;
        }
        notify(listener.sessionEnded, why);
    }

    // Whether an event is about our session and one of its handles (and
    // which); another session's or handle's says nothing about ours.
    bool ours(const Incoming& in, Leg& leg)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (session == 0 || in.session != session)
            return false;
        // A timeout concerns the whole session, so no handle is compared and `leg` stays as the
        // caller set it.
        if (in.kind == Incoming::Kind::Timeout)
            return true;
        // The test for 0 matters: an event that names no handle would otherwise equal a subscriber
        // id of 0 and pass as the subscription's.
        if (in.sender != 0 && in.sender == subscriber) {
            leg = Leg::Subscriber;
            return true;
        }
        // Set even when the handle then proves to be neither of ours; `leg` counts only when the
        // result is true.
        leg = Leg::Publisher;
        return in.sender != 0 && in.sender == publisher;
    }

    void onEvent(const Incoming& in)
    {
        // Errors are passed on before the session check, whichever session they name.
        if (in.kind == Incoming::Kind::Error) {
            notify(listener.error, in);
            return;
        }
        Leg leg = Leg::Publisher;
        if (!ours(in, leg))
            return;
        switch (in.kind) {
        case Incoming::Kind::Event:
            onPluginEvent(leg, in);
            break;
        case Incoming::Kind::Trickle:
            notify(listener.remoteCandidate, leg, in.candidate);
            break;
        case Incoming::Kind::WebrtcUp:
            notify(listener.webrtcUp, leg);
            break;
        case Incoming::Kind::Media:
            notify(listener.media, leg, in.mediaType, in.receiving);
            break;
        case Incoming::Kind::SlowLink:
            notify(listener.slowLink, leg, in.mediaType, in.uplink);
            break;
        case Incoming::Kind::Hangup:
            notify(listener.hangup, leg, in.hangupReason);
            break;
        case Incoming::Kind::Timeout:
            sessionGone(in.session, "the session timed out");
            break;
        default:
            break;
        }
    }

    void onPluginEvent(Leg leg, const Incoming& in)
    {
        // The room's refusals can arrive inside an ordinary event, so the error test is repeated
        // here.
        if (in.isError()) {
            notify(listener.error, in);
            return;
        }
        const std::string what = VideoRoomText(in);
        // On this leg only an event that brings a session description matters, as the peer
        // connection must answer it; the rest is dropped.
        if (leg == Leg::Subscriber) {
            if ((what == "updated" || what == "attached") && !in.jsep.empty())
                notify(listener.subscriberOffer, in.jsep);
            return;
        }
        if (in.data["publishers"].isArray()) {
            std::vector<Publisher> list = ReadPublishers(in.data["publishers"]);
            if (!list.empty())
                notify(listener.publishers, list);
        }
        // A member the room's owner removed is announced as "kicked" alone:
        // no "leaving" or "unpublished" of it reaches the others.
        for (const char* key : {"unpublished", "leaving", "kicked"}) {
            const std::string id = IdText(in.data[key]);
            // "ok" is no feed id: Janus puts it there when the member's own unpublish or leave is
            // meant.
            if (!id.empty() && id != "ok")
                notify(listener.publisherGone, id);
        }
    }

    // A failed join reports an empty publisher list along with the error.
    void fail(const JoinDone& done, const Incoming& in)
    {
        if (done)
            done(in, {});
    }

    // The publisher id must be stored before this runs, since message() looks it up.
    void joinPublisher(JoinDone done)
    {
        RoomEntry e;
        {
            std::lock_guard<std::mutex> lock(mutex);
            e = entry;
        }
        message(Leg::Publisher, JoinPublisherBody(e.room, e.feedId, e.display, e.token), Jsep(),
                [this, done](const Incoming& in) {
                    // An answer that is no error but not "joined" either counts as a failure, so
                    // that `done` never takes it for a place in the room.
                    if (in.isError() || VideoRoomText(in) != "joined") {
                        fail(done, in.isError() ? in : LocalError(kErrorBadAnswer, "no joined answer"));
                        return;
                    }
                    {
                        // Stored before `done` runs, so a subscribe() made from within it already
                        // sends the right id.
                        std::lock_guard<std::mutex> lock(mutex);
                        privateId = in.data["private_id"].isUInt64() ? in.data["private_id"].asUInt64() : 0;
                    }
                    if (done)
                        done(in, ReadPublishers(in.data["publishers"]));
                });
    }

    // A new session, kept alive, with the publisher handle joined.
    void makeSession(JoinDone done)
    {
        socket.call(CreateSessionRequest("", token()), [this, done](const Incoming& in) {
            const uint64_t id = in.data["id"].isUInt64() ? in.data["id"].asUInt64() : 0;
            // An id of 0 would read as "no session" everywhere else, so it fails the join here.
            if (in.isError() || id == 0) {
                fail(done, in.isError() ? in : LocalError(kErrorBadAnswer, "no session id"));
                return;
            }
            uint64_t round = 0;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Must be stored before attach(), which reads the session from here.
                session = id;
                round = ++sessionRound;
            }
            // Started before the handle is attached, so the session is kept alive even if the
            // attach or the join then fails.
            socket.post([this, round] { keepalive(round); }, kKeepaliveMs);
            attach([this, done](const Incoming& a, uint64_t handle) {
                if (a.isError()) {
                    fail(done, a);
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    publisher = handle;
                }
                joinPublisher(done);
            });
        });
    }

    // Does not store the handle: the caller does, as publisher or subscriber, before it sends
    // anything on it.
    void attach(std::function<void(const Incoming&, uint64_t)> then)
    {
        uint64_t s = 0;
        std::string t;
        {
            std::lock_guard<std::mutex> lock(mutex);
            s = session;
            t = entry.token;
        }
        socket.call(AttachRequest("", s, kVideoRoomPlugin, t), [then](const Incoming& in) {
            const uint64_t id = in.data["id"].isUInt64() ? in.data["id"].asUInt64() : 0;
            // Success without a usable id becomes an error, so that `then` needs to check
            // isError() alone.
            if (!in.isError() && id == 0)
                then(LocalError(kErrorBadAnswer, "no handle id"), 0);
            else
                then(in, id);
        });
    }
};

VideoRoomClient::VideoRoomClient(Listener listener) : m_impl(std::make_shared<Impl>(std::move(listener)))
{
    // The handlers hold a plain pointer: a shared_ptr kept inside the socket, itself a member of
    // Impl, would keep Impl alive for good.
    Impl* self = m_impl.get();
    m_impl->socket.setHandlers([self](const Incoming& in) { self->onEvent(in); },
                               [self](const std::string& why) {
                                   {
                                       std::lock_guard<std::mutex> lock(self->mutex);
                                       // Cleared even after close(), so that later calls are
                                       // refused at once. The subscriber flags are left to
                                       // renewSession().
                                       self->session = self->publisher = self->subscriber = 0;
                                       if (self->closed)
                                           return;
                                   }
                                   self->notify(self->listener.closed, why);
                               });
}

VideoRoomClient::~VideoRoomClient()
{
    {
        // Marked first, so that the socket's end is not reported to the listener. Unlike close(),
        // this sends no detach or destroy.
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->closed = true;
    }
    m_impl->socket.close();
}

void VideoRoomClient::join(const RoomEntry& entry, JoinDone done)
{
    Impl* self = m_impl.get();
    {
        // Stored before the socket opens, because the later steps take the token, room and feed id
        // from here.
        std::lock_guard<std::mutex> lock(self->mutex);
        self->entry = entry;
    }
    self->socket.open(entry.url, [self, done](bool ok, const std::string& error) {
        if (!ok) {
            self->fail(done, LocalError(kErrorClosed, error));
            return;
        }
        self->makeSession(done);
    });
}

void VideoRoomClient::renewSession(JoinDone done)
{
    Impl* self = m_impl.get();
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->closed) {
            self->fail(done, LocalError(kErrorClosed, "closed"));
            return;
        }
        // Cleared before the new session is asked for: until it is there, calls are refused and
        // the old session's events no longer match.
        self->session = self->publisher = self->subscriber = 0;
        self->subscriberJoined = self->subscriberJoining = false;
        self->privateId = 0;
    }
    if (self->socket.isOpen()) {
        self->makeSession(done);
        return;
    }
    // The socket was lost with the session: a new one to the same SFU.
    std::string url;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        url = self->entry.url;
    }
    self->socket.open(url, [self, done](bool ok, const std::string& error) {
        if (!ok) {
            self->fail(done, LocalError(kErrorClosed, error));
            return;
        }
        self->makeSession(done);
    });
}

void VideoRoomClient::publish(const Jsep& offer, const Json::Value& options, Done done)
{
    // Options that are no object are replaced by an empty one, since JsonCpp cannot set a member
    // on, say, a text or an array.
    Json::Value body = options.isObject() ? options : Json::Value(Json::objectValue);
    // Written after the copy, so a "request" among the options cannot change what is sent.
    body["request"] = "publish";
    m_impl->message(Leg::Publisher, body, offer, std::move(done));
}

void VideoRoomClient::configure(const Json::Value& body, const Jsep& offer, Done done)
{
    // As in publish(): a body that is no object becomes an empty one, and the request name is set
    // last.
    Json::Value b = body.isObject() ? body : Json::Value(Json::objectValue);
    b["request"] = "configure";
    m_impl->message(Leg::Publisher, b, offer, std::move(done));
}

void VideoRoomClient::unpublish(Done done)
{
    m_impl->message(Leg::Publisher, SimpleBody("unpublish"), Jsep(), std::move(done));
}

// The session, its keepalives and the subscription stay untouched; only the publisher handle is
// replaced.
void VideoRoomClient::rejoin(JoinDone done)
{
    Impl* self = m_impl.get();
    uint64_t s = 0, h = 0;
    std::string t;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        s = self->session;
        h = self->publisher;
        t = self->entry.token;
        self->publisher = 0; // its late events are no longer the publisher's
    }
    if (s == 0) {
        self->fail(done, LocalError(kErrorClosed, "not in the room"));
        return;
    }
    auto attachAndJoin = [self, done] {
        self->attach([self, done](const Incoming& a, uint64_t handle) {
            if (a.isError()) {
                self->fail(done, a);
                return;
            }
            {
                std::lock_guard<std::mutex> lock(self->mutex);
                self->publisher = handle;
            }
            self->joinPublisher(done);
        });
    };
    // No old handle to leave, for example after an earlier rejoin() whose attach failed.
    if (h == 0) {
        attachAndJoin();
        return;
    }
    // The leave takes the old handle's place in the room before it answers
    // (a detach only schedules that), so the same feed can join again; a
    // refused one (the handle or its place gone already) stands in the way
    // of nothing.
    self->socket.call(PluginMessage("", s, h, SimpleBody("leave"), Jsep(), t), [self, s, h, t, attachAndJoin](const Incoming&) {
        // Nothing waits for this answer: the place in the room is what the new join needed.
        self->socket.call(DetachRequest("", s, h, t), [](const Incoming&) {});
        attachAndJoin();
    });
}

void VideoRoomClient::subscribe(const std::vector<StreamChoice>& streams, Done done)
{
    Impl* self = m_impl.get();
    bool join = false;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        if (self->session == 0) {
            if (done)
                done(LocalError(kErrorClosed, "not in the room"));
            return;
        }
        if (self->subscriberJoining) {
            if (done)
                done(LocalError(kErrorClosed, "a subscription is being made"));
            return;
        }
        join = !self->subscriberJoined;
        // Set under the same lock as the tests above, so of two threads calling at once one joins
        // and the other is refused.
        if (join)
            self->subscriberJoining = true;
    }
    if (!join) {
        update(streams, {}, std::move(done));
        return;
    }
    // Every outcome from here on must pass through this: an attach error, a refused join or a
    // success. Otherwise subscriberJoining would stay set and block later subscribe() and
    // dropSubscription() calls.
    auto finish = [self, done](const Incoming& in) {
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            self->subscriberJoining = false;
            self->subscriberJoined = !in.isError();
        }
        if (done)
            done(in);
    };
    // Reads the entry and private id when it runs, after any attach, and not when subscribe() was
    // called.
    auto joinSubscriber = [self, streams, finish] {
        RoomEntry e;
        uint64_t pid = 0;
        {
            std::lock_guard<std::mutex> lock(self->mutex);
            e = self->entry;
            pid = self->privateId;
        }
        self->message(Leg::Subscriber, JoinSubscriberBody(e.room, streams, pid, e.token), Jsep(), finish);
    };
    uint64_t existing = 0;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        existing = self->subscriber;
    }
    if (existing != 0) {
        joinSubscriber(); // a join that was refused: the handle is still ours
        return;
    }
    self->attach([self, joinSubscriber, finish](const Incoming& a, uint64_t handle) {
        if (a.isError()) {
            finish(a);
            return;
        }
        {
            // Stored before joinSubscriber(), whose message() sends on this handle.
            std::lock_guard<std::mutex> lock(self->mutex);
            self->subscriber = handle;
        }
        joinSubscriber();
    });
}

// Before the first subscribe() has attached a handle, `done` gets the "no subscription" error.
void VideoRoomClient::update(const std::vector<StreamChoice>& add, const std::vector<StreamChoice>& remove, Done done)
{
    m_impl->message(Leg::Subscriber, UpdateSubscriptionBody(add, remove), Jsep(), std::move(done));
}

void VideoRoomClient::switchStreams(const std::vector<StreamSwitch>& switches, Done done)
{
    m_impl->message(Leg::Subscriber, SwitchBody(switches), Jsep(), std::move(done));
}

void VideoRoomClient::start(const Jsep& answer, Done done)
{
    m_impl->message(Leg::Subscriber, SimpleBody("start"), answer, std::move(done));
}

void VideoRoomClient::dropSubscription(Done done)
{
    Impl* self = m_impl.get();
    uint64_t s = 0, h = 0;
    std::string t;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        s = self->session;
        h = self->subscriber;
        t = self->entry.token;
        // The join under way would set the id and joined flag again after they were cleared below.
        if (self->subscriberJoining) {
            if (done)
                done(LocalError(kErrorClosed, "a subscription is being made"));
            return;
        }
        // Cleared before the detach is answered, so a subscribe() can follow at once on a new
        // handle, and late events of the old one no longer match.
        self->subscriber = 0;
        self->subscriberJoined = false;
    }
    if (s == 0 || h == 0) {
        if (done)
            done(LocalError(kErrorClosed, "no subscription"));
        return;
    }
    self->socket.call(DetachRequest("", s, h, t), [done](const Incoming& in) {
        if (done)
            done(in);
    });
}

// Has no `done`: a refusal, local or from the SFU, goes to the listener's error callback.
void VideoRoomClient::trickle(Leg leg, const Candidate& candidate)
{
    Impl* self = m_impl.get();
    uint64_t s = 0, h = 0;
    std::string t;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        s = self->session;
        h = leg == Leg::Publisher ? self->publisher : self->subscriber;
        t = self->entry.token;
    }
    if (s == 0 || h == 0) {
        self->notify(self->listener.error, LocalError(kErrorClosed, "a candidate without its handle"));
        return;
    }
    self->socket.call(
        TrickleRequest("", s, h, candidate, t),
        [self](const Incoming& in) {
            if (in.isError())
                self->notify(self->listener.error, in);
        },
        true);
}

void VideoRoomClient::keepalive(Done done)
{
    Impl* self = m_impl.get();
    uint64_t s = 0;
    std::string t;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // Once closed, the session counts as none and nothing more is sent.
        s = self->closed ? 0 : self->session;
        t = self->entry.token;
    }
    if (s == 0) {
        if (done)
            done(LocalError(kErrorClosed, "no session"));
        return;
    }
    // Stands outside the regular chain: it posts no further run, and an error goes to `done` alone
    // without ending the session here.
    self->socket.call(
        KeepaliveRequest("", s, t),
        [done](const Incoming& in) {
            if (done)
                done(in);
        },
        true);
}

// Keeps the publisher id, so that close() can still detach the handle.
void VideoRoomClient::leave(Done done)
{
    m_impl->message(Leg::Publisher, SimpleBody("leave"), Jsep(), std::move(done));
}

void VideoRoomClient::close()
{
    Impl* self = m_impl.get();
    uint64_t s = 0, p = 0, sub = 0;
    std::string t;
    {
        std::lock_guard<std::mutex> lock(self->mutex);
        // A second call returns here; the first has taken the ids and sees to the rest.
        if (self->closed)
            return;
        self->closed = true;
        s = self->session;
        p = self->publisher;
        sub = self->subscriber;
        t = self->entry.token;
        // The copies above serve the requests below, while calls from other threads are refused
        // from now on.
        self->session = self->publisher = self->subscriber = 0;
    }
    if (s == 0) {
        self->socket.close();
        return;
    }
    // Detach the handles, then the session goes and the socket with it.
    for (uint64_t h : {p, sub}) {
        if (h != 0)
            self->socket.call(DetachRequest("", s, h, t), [](const Incoming&) {}, false, 3000);
    }
    // The socket closes from this callback whether the answer is a success or an error, and not
    // earlier, as the requests above still need it.
    self->socket.call(DestroySessionRequest("", s, t), [self](const Incoming&) { self->socket.close(); }, false, 3000);
}

} // namespace kortc::janus
