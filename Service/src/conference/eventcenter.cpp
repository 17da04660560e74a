#include "conferencestate.h"

#include <Common/threadpool.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <thread>

namespace AuxConference {

namespace {

constexpr unsigned int kTickMs = 100;

struct Pending {
    int attributes = 0;
    int localMedia = 0;
};

// CAsyncEventCenter: marks left by the model, delivered by a 100 ms tick.
class CAsyncEventCenter {
public:
    virtual ~CAsyncEventCenter() = default;

    ConferenceEvent::CConferenceCallback* callback = nullptr;
    int overallFlag = 0;
    int listFlag = 0;
    std::map<uint64_t, Pending> pending;
    std::unique_ptr<ThreadPoolV4::CTaskTimerHelper> timer;
    // The thread inside a delivery; a callback ended on another thread waits.
    std::thread::id delivering;
    std::condition_variable_any delivered;

    void Kick()
    {
        if (!overallFlag && !listFlag && pending.empty()) {
            if (timer)
                timer->Stop();
            return;
        }
        if (!timer) {
            timer = std::make_unique<ThreadPoolV4::CTaskTimerHelper>();
            timer->SetCallBack([](const uint64_t&) { Tick(); });
        }
        if (!timer->IsActive())
            timer->Start(kTickMs, 0, 0);
    }

    static void Tick();
};

std::unique_ptr<CAsyncEventCenter>& CentrePtr()
{
    // Never destroyed at exit: its end belongs to the library's exit calls.
    static auto* centre = new std::unique_ptr<CAsyncEventCenter>();
    return *centre;
}
CAsyncEventCenter& Centre()
{
    auto& c = CentrePtr();
    if (!c)
        c = std::make_unique<CAsyncEventCenter>();
    return *c;
}

void CAsyncEventCenter::Tick()
{
    auto& lock = detail::Lock();
    std::unique_lock<std::recursive_mutex> guard(lock);
    CAsyncEventCenter* c = CentrePtr().get();
    if (!c || !c->callback)
        return; // marks wait for a callback; the timer keeps running
    c->delivering = std::this_thread::get_id();
    // Every call reads the registration again and runs without the lock.
    auto call = [&](auto fn) {
        CAsyncEventCenter* now = CentrePtr().get();
        if (!now || !now->callback)
            return;
        ConferenceEvent::CConferenceCallback* cb = now->callback;
        guard.unlock();
        fn(cb);
        guard.lock();
    };
    if (c->overallFlag) {
        c->overallFlag = 0;
        call([](auto* cb) { cb->OnOverallPropertyChange(); });
    }
    c = CentrePtr().get();
    if (c && c->listFlag && c->callback) {
        c->listFlag = 0;
        call([](auto* cb) { cb->OnMemberListChange(); });
    }
    c = CentrePtr().get();
    std::map<uint64_t, Pending> taken;
    if (c)
        taken.swap(c->pending);
    const uint64_t current = detail::CurrentUser();
    for (const auto& [id, record] : taken) {
        if (record.localMedia && id == current)
            call([](auto* cb) { cb->OnLocalMediaStatusReport(); });
        if (record.attributes) {
            const uint64_t member = id;
            call([&](auto* cb) { cb->OnMemberAttrChange(member); });
        }
    }
    c = CentrePtr().get();
    if (c) {
        c->delivering = std::thread::id();
        c->delivered.notify_all();
        c->Kick();
    }
}

} // namespace

namespace detail {

void MarkOverall()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Centre().overallFlag = 1;
    Centre().Kick();
}

void MarkList()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Centre().listFlag = 1;
    Centre().Kick();
}

void MarkAttr(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Centre().pending[Normalise(id)].attributes = 1;
    Centre().Kick();
}

void MarkLocalMedia(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Centre().pending[Normalise(id)].localMedia = 1;
    Centre().Kick();
}

void SetCentreCallback(ConferenceEvent::CConferenceCallback* callback)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Centre().callback = callback;
}

void ClearCentreCallback(ConferenceEvent::CConferenceCallback* callback)
{
    std::unique_lock<std::recursive_mutex> guard(Lock());
    CAsyncEventCenter* c = CentrePtr().get();
    if (!c || c->callback != callback)
        return;
    c->callback = nullptr;
    // A delivery on another thread may be inside this callback right now.
    const auto self = std::this_thread::get_id();
    c->delivered.wait(guard, [&] {
        CAsyncEventCenter* now = CentrePtr().get();
        return !now || now->delivering == std::thread::id() || now->delivering == self;
    });
}

void ResetCentre()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CAsyncEventCenter* c = CentrePtr().get();
    if (!c)
        return;
    c->overallFlag = 0;
    c->listFlag = 0;
    c->pending.clear();
    if (c->timer)
        c->timer->Stop();
}

void DestroyCentre()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CentrePtr().reset();
}

} // namespace detail

namespace ConferenceEvent {

CConferenceCallback::~CConferenceCallback()
{
    detail::ClearCentreCallback(this);
}

} // namespace ConferenceEvent

} // namespace AuxConference
