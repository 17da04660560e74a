#include "conferencestate.h"

#include <Common/log.h>
#include <Common/path.h>
#include <Common/tickcount.h>
#include <Service/serviceevent.h>
#include <Service/usercache.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace AuxConference {

namespace {

constexpr wchar_t kModule[] = L"CMemberHandler";
constexpr int kMaxNameLength = 128;

using detail::Lock;
using detail::MediaControl;
using detail::Normalise;

struct Member {
    detail::MemberRecord r;
    std::set<CMemberPullObserver*> observers;
};

struct MediaSnapshot {
    int cameraPush, microphonePush, substreamPush, cameraDevice, microphoneDevice;
};

class CMemberHandler {
public:
    CMemberHandler()
    {
        Util::Log::Info(kModule, L"CMemberHandler");
        ServiceEvent::UpdatePicture().connect(this, &CMemberHandler::OnUpdatePicture);
        Member* local = Get(0, true);
        local->r.camera_control.is_has_device = 0;
        local->r.microphone_control.is_has_device = 0;
    }
    virtual ~CMemberHandler()
    {
        Util::Log::Info(kModule, L"~CMemberHandler");
        ServiceEvent::UpdatePicture().disconnect(this);
    }

    Member* Get(uint64_t id, bool create)
    {
        auto it = m_index.find(id);
        if (it != m_index.end())
            return &m_members.at(it->second);
        if (!create)
            return nullptr;
        const uint64_t seq = ++m_sequence;
        m_index[id] = seq;
        Member& m = m_members[seq];
        m.r.id = id;
        m.r.cursor_index = seq;
        return &m;
    }
    uint64_t Count() const { return m_members.size(); }
    template <typename Pred>
    uint64_t CountIf(Pred pred) const
    {
        return static_cast<uint64_t>(
            std::count_if(m_members.begin(), m_members.end(), [&](const auto& e) { return pred(e.second.r); }));
    }
    void Remove(uint64_t id)
    {
        auto it = m_index.find(id);
        if (it == m_index.end())
            return;
        m_members.erase(it->second);
        m_index.erase(it);
    }

    void PreWashout()
    {
        Util::Log::Info(kModule, L"PreWashoutMemList, _washout_lock: %d", m_washoutLock);
        if (m_washoutLock == 0) {
            ++m_cycle;
            m_washoutLock = 1;
        }
    }
    void PostWashout()
    {
        Util::Log::Info(kModule, L"PostWashoutMemList, _washout_lock: %d", m_washoutLock);
        if (m_washoutLock == 0)
            return;
        for (auto it = m_members.begin(); it != m_members.end();) {
            if (it->second.r.washout_mark != m_cycle) {
                Util::Log::Info(kModule, L"PostWashoutMemList, id: %llu",
                                static_cast<unsigned long long>(it->second.r.id));
                m_index.erase(it->second.r.id);
                it = m_members.erase(it);
            } else {
                ++it;
            }
        }
        // The cycle is closed: the next one starts a new number.
        m_washoutLock = 0;
        detail::MarkList();
    }
    uint64_t Cycle() const { return m_cycle; }

    uint64_t Next(uint64_t& position) const
    {
        auto it = m_members.upper_bound(position);
        if (it == m_members.end())
            return 0;
        position = it->first;
        return it->second.r.id;
    }

    void RemoveObserverEverywhere(CMemberPullObserver* observer, std::vector<std::pair<uint64_t, MediaSnapshot>>& touched)
    {
        for (auto& [seq, m] : m_members)
            if (m.observers.erase(observer)) {
                m.r.camera_pull_observers = m.observers.size();
                touched.emplace_back(m.r.id, Snapshot(m));
            }
    }

    static MediaSnapshot Snapshot(const Member& m)
    {
        return {m.r.camera_control.is_push, m.r.microphone_control.is_push, m.r.substream_control.is_push,
                m.r.camera_control.is_has_device, m.r.microphone_control.is_has_device};
    }

    void MediaCommit(uint64_t id, const MediaSnapshot& before)
    {
        Member* m = Get(id, false);
        if (m && id == detail::CurrentUser()) {
            const bool camera = m->r.camera_control.is_push != before.cameraPush ||
                                m->r.camera_control.is_has_device != before.cameraDevice;
            const bool microphone = m->r.microphone_control.is_push != before.microphonePush ||
                                    m->r.microphone_control.is_has_device != before.microphoneDevice;
            if (camera || microphone)
                detail::MarkLocalMedia(id);
        }
        detail::MarkAttr(id);
    }

private:
    void OnUpdatePicture(int code, UniKey key, const wchar_t*)
    {
        Util::Log::Info(kModule, L"OnUpdatePicture, nCode: %d, keyID.uid: %llu", code,
                        static_cast<unsigned long long>(key.uid));
        std::lock_guard<std::recursive_mutex> guard(Lock());
        if (code == 0 && key.key_type == E_KEY_MEMBER && key.uid != 0 && Get(key.uid, false))
            detail::MarkAttr(key.uid);
    }

    int m_washoutLock = 0;
    uint64_t m_cycle = 0;
    uint64_t m_sequence = 0;
    std::map<uint64_t, uint64_t> m_index;
    std::map<uint64_t, Member> m_members;
};

std::unique_ptr<CMemberHandler>& TablePtr()
{
    // Never destroyed at exit: its end belongs to the library's exit calls.
    static auto* table = new std::unique_ptr<CMemberHandler>();
    return *table;
}

// The table of a valid room, created on first use; null otherwise.
CMemberHandler* Table()
{
    if (!IsValidRoom())
        return nullptr;
    auto& t = TablePtr();
    if (!t)
        t = std::make_unique<CMemberHandler>();
    return t.get();
}

// Marks "member list changed" when the count differs at the end of a scope.
class CMemberListChangeWrapper {
public:
    explicit CMemberListChangeWrapper(CMemberHandler& table) : m_table(table), m_count(table.Count()) {}
    virtual ~CMemberListChangeWrapper()
    {
        if (m_table.Count() != m_count)
            detail::MarkList();
    }

private:
    CMemberHandler& m_table;
    uint64_t m_count;
};

unsigned long long U(uint64_t v)
{
    return static_cast<unsigned long long>(v);
}

// The setter pattern for a 32-bit field with a media commit on change.
void SetMediaFlag(const wchar_t* name, const wchar_t* oldLine, uint64_t rawId, int value,
                  int32_t* (*field)(Member&))
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return;
    CMemberListChangeWrapper wrapper(*t);
    const uint64_t id = Normalise(rawId);
    const bool existed = t->Get(id, false) != nullptr;
    Member* m = t->Get(id, true);
    Util::Log::Info(kModule, (std::wstring(name) + L", id: %llu, exist: %d, enable: %d").c_str(), U(id), existed ? 1 : 0,
                    value);
    m->r.washout_mark = t->Cycle();
    int32_t* f = field(*m);
    if (*f == value)
        return;
    Util::Log::Info(kModule, oldLine, U(id), *f);
    const MediaSnapshot before = CMemberHandler::Snapshot(*m);
    *f = value;
    t->MediaCommit(id, before);
}

// The setter pattern for a field that only queues "attributes changed".
template <typename Write>
void SetAttr(const wchar_t* logLine, uint64_t rawId, int value, const wchar_t* text, Write write)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return;
    CMemberListChangeWrapper wrapper(*t);
    const uint64_t id = Normalise(rawId);
    const bool existed = t->Get(id, false) != nullptr;
    Member* m = t->Get(id, true);
    if (text)
        Util::Log::Info(kModule, logLine, U(id), existed ? 1 : 0, text);
    else
        Util::Log::Info(kModule, logLine, U(id), existed ? 1 : 0, value);
    m->r.washout_mark = t->Cycle();
    if (write(*m))
        detail::MarkAttr(id);
}

} // namespace

namespace detail {

uint64_t CurrentUser()
{
    return Aux::UserCache::GetUserIDStr().IsEmpty() ? 0 : static_cast<uint64_t>(Util::Path::GetCurrentUID());
}

bool FindMember(uint64_t id, MemberRecord& out)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    Member* m = t ? t->Get(Normalise(id), false) : nullptr;
    if (!m)
        return false;
    out = m->r;
    return true;
}

void DestroyTable()
{
    std::unique_ptr<CMemberHandler> table;
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        table.swap(TablePtr());
    }
}

} // namespace detail

CMemberPullObserver::~CMemberPullObserver()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = IsValidRoom() ? TablePtr().get() : nullptr;
    if (!t)
        return;
    std::vector<std::pair<uint64_t, MediaSnapshot>> touched;
    t->RemoveObserverEverywhere(this, touched);
    for (const auto& [id, snapshot] : touched)
        t->MediaCommit(id, snapshot);
}

namespace MemberSummary {

void PreWashoutMemList()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (CMemberHandler* t = Table())
        t->PreWashout();
}

void PostWashoutMemList()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    if (CMemberHandler* t = Table())
        t->PostWashout();
}

int WashoutMember(const uint64_t& rawId)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return 0;
    const uint64_t id = Normalise(rawId);
    Member* m = t->Get(id, false);
    Util::Log::Info(kModule, L"WashoutMember, id: %llu, exist: %d", U(id), m ? 1 : 0);
    if (!m)
        return 0;
    m->r.washout_mark = t->Cycle();
    return 1;
}

int ExistMember(const uint64_t& id)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t || id == 0)
        return 0;
    return t->Get(Normalise(id), false) ? 1 : 0;
}

int DeleteMember(const uint64_t& rawId)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return 0;
    CMemberListChangeWrapper wrapper(*t);
    const uint64_t id = Normalise(rawId);
    Util::Log::Info(kModule, L"DeleteMember, id: %llu, exist: %d", U(id), t->Get(id, false) ? 1 : 0);
    t->Remove(id);
    return 1;
}

#define KM_COUNT(Name, expr)                                                                                         \
    uint64_t Name()                                                                                                  \
    {                                                                                                                \
        std::lock_guard<std::recursive_mutex> guard(Lock());                                                        \
        CMemberHandler* t = Table();                                                                                 \
        return t ? t->CountIf([](const detail::MemberRecord& r) { return (expr); }) : 0;                             \
    }
KM_COUNT(GetChairmanCount, r.is_chairman != 0)
KM_COUNT(GeMicrophonePushEnabledCount, r.microphone_control.is_push != 0)
KM_COUNT(GetCameraPushEnabledCount, r.camera_control.is_push != 0)
KM_COUNT(GetMediaPushEnabledCount, r.camera_control.is_push != 0 || r.microphone_control.is_push != 0)
KM_COUNT(GetHandupCount, r.is_handup != 0)
KM_COUNT(GetMemCount, ((void)r, true))
#undef KM_COUNT

uint64_t EnumMemberID(uint64_t& position)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    return t ? t->Next(position) : 0;
}

} // namespace MemberSummary

namespace MemberAttr {

namespace {
int32_t* CameraPush(Member& m) { return &m.r.camera_control.is_push; }
int32_t* MicrophonePush(Member& m) { return &m.r.microphone_control.is_push; }
int32_t* SubstreamPush(Member& m) { return &m.r.substream_control.is_push; }
int32_t* Chairman(Member& m) { return &m.r.is_chairman; }
int32_t* Handup(Member& m) { return &m.r.is_handup; }
int32_t* Online(Member& m) { return &m.r.is_online; }
int32_t* CameraByPresenter(Member& m) { return &m.r.camera_control.is_disabled_by_presenter; }
int32_t* MicrophoneByPresenter(Member& m) { return &m.r.microphone_control.is_disabled_by_presenter; }

CString Text(const wchar_t* text, int limit = -1)
{
    std::wstring s = text ? text : L"";
    if (limit >= 0 && s.size() > static_cast<size_t>(limit))
        s.resize(static_cast<size_t>(limit));
    return CString(s.c_str());
}

// A status setter: is_push = open, is_has_device = open or closed.
void SetStatus(const wchar_t* name, const wchar_t* oldLine, uint64_t rawId, int status,
               MediaControl detail::MemberRecord::*control)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return;
    CMemberListChangeWrapper wrapper(*t);
    const uint64_t id = Normalise(rawId);
    const bool existed = t->Get(id, false) != nullptr;
    Member* m = t->Get(id, true);
    Util::Log::Info(kModule, name, U(id), existed ? 1 : 0, status);
    m->r.washout_mark = t->Cycle();
    MediaControl& c = m->r.*control;
    const int open = status == 2 ? 1 : 0;
    const int device = (status == 2 || status == 3) ? 1 : 0;
    if (c.is_push == open && c.is_has_device == device)
        return;
    Util::Log::Info(kModule, oldLine, U(id), c.is_push, open, c.is_has_device, device);
    const MediaSnapshot before = CMemberHandler::Snapshot(*m);
    c.is_push = open;
    c.is_has_device = device;
    t->MediaCommit(id, before);
}
} // namespace

void SetName(const uint64_t& id, const wchar_t* name)
{
    const CString value = Text(name, kMaxNameLength);
    SetAttr(L"SetName, id: %llu, exist: %d, name: %s", id, 0, value.GetString(), [&](Member& m) {
        m.r.name = value;
        return true;
    });
}
void SetAvatarUrl(const uint64_t& id, const wchar_t* url)
{
    const CString value = Text(url);
    SetAttr(L"SetAvatar, id: %llu, exist: %d, name: %s", id, 0, value.GetString(), [&](Member& m) {
        m.r.avatar_url = value;
        return true;
    });
}
void SetAvatarText(const uint64_t& id, const wchar_t* text)
{
    const CString value = Text(text);
    SetAttr(L"SetAvatar, id: %llu, exist: %d, name: %s", id, 0, value.GetString(), [&](Member& m) {
        m.r.avatar_text = value;
        return true;
    });
}
void EnableLocalCameraPush(const int& enable)
{
    SetMediaFlag(L"EnableLocalCameraPush", L"EnableLocalCameraPush, id: %llu, p->camera_control.is_push: %d", 0,
                 enable, CameraPush);
}
void EnableMicrophone(const uint64_t& id, const int& enable)
{
    SetMediaFlag(L"EnableMicrophone", L"EnableMicrophone, id: %llu, p->microphone_control.is_push: %d", id, enable, MicrophonePush);
}
void SetCameraPush(const uint64_t& id, const MemberCameraStatus& status)
{
    SetStatus(L"SetCameraPush, id: %llu, exist: %d, mcs: %d",
              L"SetCameraPush, id: %llu, p->camera_control.is_push: %d, new_is_open: %d, "
              L"p->camera_control.is_has_device: %d, new_has_device: %d",
              id, status, &detail::MemberRecord::camera_control);
}
void SetMicrophone(const uint64_t& id, const MemberMicrophoneStatus& status)
{
    SetStatus(L"SetMicrophone, id: %llu, exist: %d, mms: %d",
              L"SetMicrophone, id: %llu, p->microphone_control.is_push: %d, new_is_open: %d, "
              L"p->camermicrophone_controla_control.is_has_device: %d, new_has_device: %d",
              id, status, &detail::MemberRecord::microphone_control);
}
void EnableSubstream(const uint64_t& id, const int& enable)
{
    SetMediaFlag(L"EnableSubstream", L"EnableSubstream, id: %llu, p->substream_control.is_push: %d", id, enable, SubstreamPush);
}
void EnableChairman(const uint64_t& id, const int& enable)
{
    {
        std::lock_guard<std::recursive_mutex> guard(Lock());
        CMemberHandler* t = Table();
        Member* m = t ? t->Get(Normalise(id), false) : nullptr;
        // Becoming chairman ends a pending invitation.
        if (m && m->r.is_chairman != enable && enable != 0)
            m->r.chairman_invite_tick = 0;
    }
    SetMediaFlag(L"EnableChairman", L"EnableChairman, id: %llu, p->is_chairman: %d", id, enable, Chairman);
}
void EnableChairmanInvite(const uint64_t& id, const int& enable)
{
    SetAttr(L"EnableChairmanInvite, id: %llu, exist: %d, enable: %d", id, enable, nullptr, [&](Member& m) {
        const bool wasInvited = m.r.chairman_invite_tick != 0;
        m.r.chairman_invite_tick = enable ? static_cast<uint32_t>(Util::Tick::GetTickCount64()) : 0;
        if (enable && m.r.chairman_invite_tick == 0)
            m.r.chairman_invite_tick = 1; // a tick of 0 would read as "not invited"
        return wasInvited != (m.r.chairman_invite_tick != 0);
    });
}
void EnableHandup(const uint64_t& id, const int& enable)
{
    SetMediaFlag(L"EnableHandup", L"EnableHandup, id: %llu, p->is_handup: %d", id, enable, Handup);
}
void EnableOnline(const uint64_t& id, const int& enable)
{
    SetMediaFlag(L"EnableOnline", L"EnableOnline, id: %llu, p->is_online: %d", id, enable, Online);
}
void EnableCameraByPresenter(const uint64_t& id, const int& enable)
{
    if (MemberRole::IsSuperUser(id))
        return;
    SetMediaFlag(L"EnableCameraByPresenter",
                 L"EnableCameraByPresenter, id: %llu, p->camera_control.is_disabled_by_presenter: %d", id,
                 enable ? 0 : 1, CameraByPresenter);
}
void EnableMicrophoneByPresenter(const uint64_t& id, const int& enable)
{
    if (MemberRole::IsSuperUser(id))
        return;
    SetMediaFlag(L"EnableMicrophoneByPresenter",
                 L"EnableMicrophoneByPresenter, id: %llu, p->microphone_control.is_disabled_by_presenter: %d", id,
                 enable ? 0 : 1, MicrophoneByPresenter);
}
void EnableIMBlacked(const uint64_t& id, const int& enable)
{
    SetAttr(L"EnableIMBlacked, id: %llu, exist: %d, enable: %d", id, enable, nullptr, [&](Member& m) {
        const bool changed = m.r.is_im_blacked != enable;
        m.r.is_im_blacked = enable;
        return changed;
    });
}
void EnableIsAutoStopPullCameraByNetwork(const uint64_t& id, const int& enable)
{
    SetAttr(L"EnableIsAutoStopPullCameraByNetwork, id: %llu, exist: %d, enable: %d", id, enable, nullptr,
            [&](Member& m) {
                const bool changed = m.r.is_auto_stop_pull_camera_by_network != enable;
                m.r.is_auto_stop_pull_camera_by_network = enable;
                return changed;
            });
}
void EnableCameraPullObserver(const uint64_t& rawId, CMemberPullObserver* observer, const int& enable)
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    CMemberHandler* t = Table();
    if (!t)
        return;
    const uint64_t id = Normalise(rawId);
    if (id == 0) {
        Util::Log::Info(kModule, L"EnableCameraPullObserver, invalid user_id: %llu", U(rawId));
        return;
    }
    if (!observer) {
        Util::Log::Info(kModule, L"EnableCameraPullObserver, invalid op user_id: %llu", U(rawId));
        return;
    }
    Member* m = t->Get(id, true);
    m->r.washout_mark = t->Cycle();
    const bool has = m->observers.count(observer) != 0;
    if ((enable != 0) == has)
        return;
    if (enable)
        m->observers.insert(observer);
    else
        m->observers.erase(observer);
    m->r.camera_pull_observers = m->observers.size();
    t->MediaCommit(id, CMemberHandler::Snapshot(*m));
}
void CloseCameraByNetPrompt(const int& flag)
{
    if (flag && MemberSummary::ExistMember(0xFFFFFFFFFFFFFFFFULL))
        EnableLocalCameraPush(0);
}
void OpenCameraByNetPrompt(const int& flag)
{
    if (flag && MemberSummary::ExistMember(0xFFFFFFFFFFFFFFFFULL))
        EnableLocalCameraPush(1);
}
void ResetNetPromptTiming()
{
    std::lock_guard<std::recursive_mutex> guard(Lock());
    Table();
}
void ForceReportMediaStatus()
{
    if (IsValidRoom())
        detail::MarkLocalMedia(0);
}

CString GetName(const uint64_t& id)
{
    detail::MemberRecord r;
    return detail::FindMember(id, r) ? r.name : CString();
}
CString GetAvatarUrl(const uint64_t& id)
{
    detail::MemberRecord r;
    return detail::FindMember(id, r) ? r.avatar_url : CString();
}
CString GetAvatarText(const uint64_t& id)
{
    detail::MemberRecord r;
    return detail::FindMember(id, r) ? r.avatar_text : CString();
}

namespace {
int PullStatus(uint64_t id, MediaControl detail::MemberRecord::*control, bool needsObserver)
{
    detail::MemberRecord r;
    if (!detail::FindMember(id, r) || Normalise(id) == detail::CurrentUser())
        return 0;
    const MediaControl& c = r.*control;
    if (!c.is_has_device)
        return 1;
    const bool open = c.is_push && r.is_chairman && !c.is_disabled_by_presenter &&
                      (!needsObserver || r.camera_pull_observers > 0);
    return open ? 2 : 3;
}
int PushStatus(uint64_t id, MediaControl detail::MemberRecord::*control)
{
    detail::MemberRecord r;
    if (!detail::FindMember(id, r))
        return 0;
    const MediaControl& c = r.*control;
    if (!c.is_has_device)
        return 1;
    return c.is_push && r.is_chairman && !c.is_disabled_by_presenter ? 2 : 3;
}
} // namespace

MemberCameraStatus GetCameraPullStatus(const uint64_t& id)
{
    return static_cast<MemberCameraStatus>(PullStatus(id, &detail::MemberRecord::camera_control, true));
}
MemberMicrophoneStatus GetMicrophonePullStatus(const uint64_t& id)
{
    return static_cast<MemberMicrophoneStatus>(PullStatus(id, &detail::MemberRecord::microphone_control, false));
}
MemberSubstreamStatus GetSubstreamPullStatus(const uint64_t& id)
{
    detail::MemberRecord r;
    if (!detail::FindMember(id, r) || Normalise(id) == detail::CurrentUser())
        return SubstreamNone;
    // The substream's own flag decides (the microphone's has nothing to do with it).
    return r.substream_control.is_push ? SubstreamOpen : SubstreamClosed;
}
MemberCameraStatus GetCameraPushStatus(const uint64_t& id)
{
    return static_cast<MemberCameraStatus>(PushStatus(id, &detail::MemberRecord::camera_control));
}
MemberMicrophoneStatus GetMicrophonePushStatus(const uint64_t& id)
{
    return static_cast<MemberMicrophoneStatus>(PushStatus(id, &detail::MemberRecord::microphone_control));
}
MemberSubstreamStatus GetSubstreamPushStatus(const uint64_t& id)
{
    detail::MemberRecord r;
    if (!detail::FindMember(id, r) || Normalise(id) != detail::CurrentUser())
        return SubstreamNone;
    return r.substream_control.is_push ? SubstreamOpen : SubstreamClosed;
}
uint64_t GetCursorIndex(const uint64_t& id)
{
    detail::MemberRecord r;
    return detail::FindMember(id, r) ? r.cursor_index : 0xFFFFFFFFFFFFFFFFULL;
}

} // namespace MemberAttr

} // namespace AuxConference
