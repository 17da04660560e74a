/*
 * Judges the network quality from the connect, disconnect and loss reports of three channels:
 * websocket, TIM and TRTC. Each report updates a channel's avail and tick; UpdateChannel derives
 * the visible state from them and emits it when it changes, then refreshes the two combined
 * appraisals and the prompt text. A one-second timer repeats this, because states also change by
 * time alone. The free functions forward to one monitor built on first use, and one recursive
 * mutex guards the monitor's state.
 */
#include <Service/netmon.h>

#include <Common/log.h>
#include <Common/threadpool.h>
#include <Common/tickcount.h>
#include <Common/wformat.h>

#include <mutex>
#include <string>

CWSNetControl::CWSNetControl() = default;
CWSNetControl::~CWSNetControl() = default;
CTIMNetControl::CTIMNetControl() = default;
CTIMNetControl::~CTIMNetControl() = default;
CTRTCNetControl::CTRTCNetControl() = default;
CTRTCNetControl::~CTRTCNetControl() = default;
INetMon::INetMon() = default;
INetMon::~INetMon() = default;
CWSNetEvent::CWSNetEvent() = default;
CWSNetEvent::~CWSNetEvent() = default;
CTIMNetEvent::CTIMNetEvent() = default;
CTIMNetEvent::~CTIMNetEvent() = default;
CTRTCNetEvent::CTRTCNetEvent() = default;
CTRTCNetEvent::~CTRTCNetEvent() = default;

namespace {

constexpr wchar_t kModule[] = L"CNetMonitor";
constexpr uint64_t kWeakAfterLossMs = 16000;    // a loss shows weak this long, then offline
constexpr uint64_t kWeakAfterConnectMs = 6000;  // a connect shows weak this long, then smooth
constexpr unsigned kTimerMs = 1000;

// AvailNone must stay 0: CheckTimer tests these values as plain conditions.
enum AvailType : int { AvailNone = 0, AvailDisconnected = 1, AvailConnected = 2 };
// The channel states share their values across the three channels.
constexpr int kStateNone = 0;
// These numbers are cast straight to the three channel enums when events are emitted, so they have
// to match them. The value 1 has no constant here and is shown as unknown.
constexpr int kStateOffline = 2;
constexpr int kStateWeak = 3;
constexpr int kStateSmooth = 4;

const wchar_t* ChannelStateText(int v)
{
    switch (v) {
    case 0: return L"未初始化";
    case 2: return L"断网";
    case 3: return L"弱网";
    case 4: return L"通畅";
    default: return L"未知状态";
    }
}

// The appraisal numbers differ from the channel states: 2 means weak here but offline in
// ChannelStateText, so the two functions cannot be swapped.
const wchar_t* AppraiseText(int v)
{
    switch (v) {
    case 0: return L"未初始化";
    case 1: return L"断网";
    case 2: return L"弱网";
    case 3: return L"通畅";
    default: return L"未知状态";
    }
}

const wchar_t* AvailText(int v)
{
    switch (v) {
    case 0: return L"未初始化";
    case 1: return L"已断开";
    case 2: return L"已连接";
    default: return L"未知状态";
    }
}

// avail is the last reported fact and tick the moment the weak period counts from. state follows
// from both and is written only by UpdateChannel.
struct Channel {
    int avail = AvailNone;
    uint64_t tick = 0;
    int state = kStateNone;
};

class CNetMonitor final : public INetMon, public CTIMNetEvent, public CWSNetEvent, public CTRTCNetEvent {
public:
    CNetMonitor() { m_timer.SetCallBack([this](const uint64_t&) { OnTimer(); }); }
    // The timer callback holds this, so the timer is stopped before the members go.
    ~CNetMonitor() override { m_timer.Stop(); }

    // The control pointers are stored, not owned; the destructor leaves them alone.
    void SetTimCtrl(CTIMNetControl* ctrl) override
    {
        Util::Log::Info(kModule, L"SetTimCtrl, tim: 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(ctrl)));
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_timCtrl = ctrl;
    }
    void SetWsCtrl(CWSNetControl* ctrl) override
    {
        Util::Log::Info(kModule, L"SetWsCtrl, ws: 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(ctrl)));
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_wsCtrl = ctrl;
    }
    void SetTrtcCtrl(CTRTCNetControl* ctrl) override
    {
        Util::Log::Info(kModule, L"SetTrtcCtrl, trtc: 0x%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(ctrl)));
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_trtcCtrl = ctrl;
    }

    // The websocket and TIM pass their loss flag so that a change of connection clears it. TRTC
    // has none: its loss reports act on the channel's tick.
    void OnWsConnected() override { Connected(m_ws, L"OnWsConnected, last _ws_avail_type: %s", &m_wsWeak); }
    void OnWsDisConnected() override
    {
        Disconnected(m_ws, L"OnWsDisConnected, last _ws_avail_type: %s", &m_wsWeak);
    }
    void OnTimConnected() override { Connected(m_tim, L"OnTimConnected, last _tim_avail_type: %s", &m_timWeak); }
    void OnTimDisConnected() override
    {
        Disconnected(m_tim, L"OnTimDisConnected, last _tim_avail_type: %s", &m_timWeak);
    }
    void OnTrtcConnected() override { Connected(m_trtc, L"OnTrtcConnected, last _trtc_avail_type: %s", nullptr); }
    void OnTrtcDisConnected() override
    {
        Disconnected(m_trtc, L"OnTrtcDisConnected, last _trtc_avail_type: %s", nullptr);
    }

    // The getters return the last computed state and do not recompute it, so a change caused by
    // time alone shows only after the next timer run.
    WsNetState GetWsChannelState() { return static_cast<WsNetState>(Locked(m_ws.state)); }
    TimNetState GetTimChannelState() { return static_cast<TimNetState>(Locked(m_tim.state)); }
    TrtcNetState GetTrtcChannelState() { return static_cast<TrtcNetState>(Locked(m_trtc.state)); }
    NetOverallAppraise GetOverallAppraiseState() { return static_cast<NetOverallAppraise>(Locked(m_overall)); }
    NetOverallAppraise GetWsTimAppraiseState() { return static_cast<NetOverallAppraise>(Locked(m_wstim)); }
    // Only stores the flag. The appraisal is tracked while disabled too, and enabling it does not
    // emit the current value; the next change does.
    void EnableWsTimAppraise(const int& enable)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        m_enableWsTim = enable;
    }

    // A loss report leaves the websocket's own state alone and only pulls the overall appraisal
    // down to weak. It is ignored before the first connect or disconnect, and when it repeats the
    // current flag.
    void OnWsWeakByLoss(const int& is_weak)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, L"OnWsWeakByLoss, last _ws_avail_type: %s, _ws_addition_weak: %d, is_weak: %d",
                        AvailText(m_ws.avail), m_wsWeak, is_weak);
        if (m_ws.avail == AvailNone || is_weak == m_wsWeak)
            return;
        m_wsWeak = is_weak;
        UpdateOverall();
    }
    void OnTimReset() { Reset(m_tim, L"OnTimReset, last _tim_avail_type: %s", &m_timWeak); }
    void OnTimWeakByLoss(const int& is_weak)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, L"OnTimWeakByLoss, last _ws_avail_type: %s, _tim_addition_weak: %d, is_weak: %d",
                        AvailText(m_ws.avail), m_timWeak, is_weak);
        if (m_tim.avail == AvailNone || is_weak == m_timWeak)
            return;
        m_timWeak = is_weak;
        UpdateOverall();
    }
    void OnTrtcReset() { Reset(m_trtc, L"OnTrtcReset, last _trtc_avail_type: %s", nullptr); }
    // Counts only while connected. A loss sets tick to now, so the channel is weak for 6000 ms and
    // each further report starts that period again. A report of no loss sets tick to 0, which puts
    // the period in the past and also ends the weak time after a reconnect.
    void OnTrtcWeakByLoss(const int& is_weak)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, L"OnTrtcWeakByLoss, last _trtc_avail_type: %s, is_weak: %d", AvailText(m_trtc.avail),
                        is_weak);
        if (m_trtc.avail != AvailConnected)
            return;
        // A loss report makes the media channel weak for the connect delay.
        m_trtc.tick = is_weak ? Util::Tick::GetTickCount64() : 0;
        UpdateChannel(m_trtc, Kind::Trtc);
    }
    // Needs no connected channel, and the flag alone keeps the timer running. Repeated values are
    // not filtered, so each report refreshes the speed in the prompt text.
    void OnHttpDownWeakByLoss(const int& is_weak, const unsigned long long& speed)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, L"OnHttpDownWeakByLoss, last _trtc_avail_type: %s, is_weak: %d, speed: %llu",
                        AvailText(m_trtc.avail), is_weak, speed);
        m_downloadWeak = is_weak;
        m_downloadSpeed = speed;
        UpdateOverall();
        RaisePromptText();
        CheckTimer();
    }

private:
    enum class Kind { Ws, Tim, Trtc };

    // Takes a reference so that the value is read after the lock is held; a parameter by value
    // would be read before it.
    int Locked(const int& value)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        return value;
    }
    // Compares addresses, so it works only on the members themselves; a copy of a channel would be
    // taken for TRTC.
    Kind KindOf(const Channel& c) const { return &c == &m_ws ? Kind::Ws : &c == &m_tim ? Kind::Tim : Kind::Trtc; }

    // A repeated connect returns early, so it neither restarts the weak period nor clears the loss
    // flag. A reconnect at tick 200000 is weak up to 205999 and smooth from 206000.
    void Connected(Channel& c, const wchar_t* logFormat, int* weakFlag)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, logFormat, AvailText(c.avail));
        if (c.avail == AvailConnected)
            return;
        const uint64_t now = Util::Tick::GetTickCount64();
        // A first connection counts as smooth at once.
        c.tick = c.avail == AvailNone ? now - kWeakAfterConnectMs : now;
        // For a first connection tick lies 6000 ms back. If the clock is still below 6000 the
        // subtraction wraps, and the addition in UpdateChannel wraps back to the same moment, so
        // the result is smooth either way.
        c.avail = AvailConnected;
        if (weakFlag)
            *weakFlag = 0;
        // The loss flag is cleared before this call, so an overall appraisal computed in it no
        // longer counts the old loss.
        UpdateChannel(c, KindOf(c));
    }
    // Unlike a first connect, a first disconnect gets its full weak period. Repeats are ignored,
    // so they cannot put off the offline state: a loss at tick 100000 is weak up to 115999 and
    // offline from 116000.
    void Disconnected(Channel& c, const wchar_t* logFormat, int* weakFlag)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, logFormat, AvailText(c.avail));
        if (c.avail == AvailDisconnected)
            return;
        c.avail = AvailDisconnected;
        c.tick = Util::Tick::GetTickCount64();
        if (weakFlag)
            *weakFlag = 0;
        UpdateChannel(c, KindOf(c));
    }
    // Puts the channel back to uninitialised at once, with no weak period. It then no longer
    // lowers the appraisals, which is how a reset differs from a disconnect.
    void Reset(Channel& c, const wchar_t* logFormat, int* weakFlag)
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        Util::Log::Info(kModule, logFormat, AvailText(c.avail));
        if (c.avail == AvailNone)
            return;
        c.avail = AvailNone;
        c.tick = 0;
        if (weakFlag)
            *weakFlag = 0;
        UpdateChannel(c, KindOf(c));
    }

    // Derives the state from avail and the time since tick. The caller must hold m_mutex. Calling
    // it again without a change emits nothing, which lets the timer run it every second.
    void UpdateChannel(Channel& c, Kind kind)
    {
        const uint64_t now = Util::Tick::GetTickCount64();
        int state = c.state;
        if (c.avail == AvailDisconnected)
            state = now < c.tick + kWeakAfterLossMs ? kStateWeak : kStateOffline;
        else if (c.avail == AvailConnected)
            state = now < c.tick + kWeakAfterConnectMs ? kStateWeak : kStateSmooth;
        else if (c.avail == AvailNone && kind != Kind::Ws)
            state = kStateNone; // the websocket keeps its last state
        if (state != c.state) {
            c.state = state;
            if (kind == Kind::Ws)
                ServiceEvent::WsConnectChange().emit(static_cast<WsNetState>(state));
            else if (kind == Kind::Tim)
                ServiceEvent::TimConnectChange().emit(static_cast<TimNetState>(state));
            else
                ServiceEvent::TrtcConnectChange().emit(static_cast<TrtcNetState>(state));
            // c.state is already the new one here, as the appraisals read the states of all
            // channels.
            UpdateOverall();
            if (kind != Kind::Trtc)
                UpdateWsTim();
            RaisePromptText();
        }
        // Outside the condition, because avail can change while the state stays the same, and the
        // timer depends on avail.
        CheckTimer();
    }

    // The worst finding wins: offline over weak over smooth. With websocket smooth, TIM weak and
    // TRTC offline the result is offline. An uninitialised channel counts as smooth, and a loss
    // flag can make the result weak but never offline.
    void UpdateOverall()
    {
        const int states[] = {m_ws.state, m_tim.state, m_trtc.state};
        int appraise = NetAppraiseSmooth;
        for (int s : states)
            if (s == kStateWeak)
                appraise = NetAppraiseWeak;
        if (m_wsWeak || m_timWeak || m_downloadWeak)
            appraise = NetAppraiseWeak;
        for (int s : states)
            if (s == kStateOffline)
                appraise = NetAppraiseOffline;
        // The member starts as uninitialised, a value this method never produces, so the first
        // evaluation is announced even when it is smooth.
        if (appraise == m_overall)
            return;
        Util::Log::Info(kModule, L"HandleOverallAppaise, _net_overall_appraise: %s", AppraiseText(m_overall));
        m_overall = appraise;
        ServiceEvent::NetOverallAppraiseChange().emit(static_cast<NetOverallAppraise>(appraise));
    }

    // The same ranking for the websocket and TIM alone; loss flags and TRTC play no part. The
    // value is kept current even when the event is disabled, so GetWsTimAppraiseState stays
    // usable.
    void UpdateWsTim()
    {
        int appraise = NetAppraiseSmooth;
        if (m_ws.state == kStateWeak || m_tim.state == kStateWeak)
            appraise = NetAppraiseWeak;
        if (m_ws.state == kStateOffline || m_tim.state == kStateOffline)
            appraise = NetAppraiseOffline;
        if (appraise == m_wstim)
            return;
        m_wstim = appraise;
        Util::Log::Info(kModule, L"HandleWsTimChange, _enable_wstim_appraise: %d, _wstim_state: %s", m_enableWsTim,
                        AppraiseText(m_wstim));
        if (m_enableWsTim)
            ServiceEvent::NetWsTimAppraiseChange().emit(static_cast<NetOverallAppraise>(m_wstim));
    }

    // Runs the timer while there is anything to watch. The websocket has no reset, so after its
    // first report the timer stays needed for the life of the monitor.
    void CheckTimer()
    {
        const bool needed = m_ws.avail || m_tim.avail || m_trtc.avail || m_wsWeak || m_timWeak || m_downloadWeak;
        if (needed && !m_timer.IsActive())
            m_timer.Start(kTimerMs, 0, 0);
        else if (!needed && m_timer.IsActive())
            m_timer.Stop();
    }

    // Carries out the changes that no report triggers, such as weak to offline after 16 seconds.
    // The period of one second means a state can change up to about a second after its limit.
    void OnTimer()
    {
        std::lock_guard<std::recursive_mutex> lock(m_mutex);
        UpdateChannel(m_ws, Kind::Ws);
        UpdateChannel(m_tim, Kind::Tim);
        UpdateChannel(m_trtc, Kind::Trtc);
        UpdateOverall();
        // Raised on each run even when no state changed, so the remaining seconds in the text
        // count down.
        RaisePromptText();
        CheckTimer();
    }

    // Gives the remaining weak time in whole seconds, rounded down: 4500 ms after a loss, (16000 -
    // 4500) / 1000 gives 11. The text is empty once the period is over and also at elapsed 0, the
    // moment of the report itself.
    static std::wstring Countdown(const Channel& c, uint64_t now)
    {
        // A tick that is not in the past gives 0 instead of a huge unsigned difference.
        const uint64_t elapsed = c.tick < now ? now - c.tick : 0;
        switch (c.avail) {
        case AvailNone:
            return L"(NA)";
        case AvailDisconnected:
            if (elapsed > 0 && elapsed < kWeakAfterLossMs)
                return Util::Format::FormatW(L"(迁移到断网态还有 %d 秒)",
                                             static_cast<int>((kWeakAfterLossMs - elapsed) / 1000));
            return L"";
        case AvailConnected:
            if (elapsed > 0 && elapsed < kWeakAfterConnectMs)
                return Util::Format::FormatW(L"(迁移到通畅态还有 %d 秒)",
                                             static_cast<int>((kWeakAfterConnectMs - elapsed) / 1000));
            return L"";
        default:
            return L"(未知类型)";
        }
    }

    // Builds a text of the whole situation. The two numbers before the speed are the websocket and
    // TIM loss flags; the speed is shown as 0 unless the download is weak, and is printed as KB/s
    // without conversion.
    void RaisePromptText()
    {
        const uint64_t now = Util::Tick::GetTickCount64();
        const std::wstring text = Util::Format::FormatW(
            L"---总体评估: %s--- \t _ws_avail: %s, _tim_avail: %s, _trtc_avail: %s (%d, %d, %lldKB/s) \n"
            L"_ws_state: %s, _tim_state: %s, _trtc_state: %s, ws通道: %s%s, tim通道: %s%s, trtc通道: %s%s",
            AppraiseText(m_overall), AvailText(m_ws.avail), AvailText(m_tim.avail), AvailText(m_trtc.avail), m_wsWeak,
            m_timWeak, static_cast<long long>(m_downloadWeak ? m_downloadSpeed : 0), ChannelStateText(m_ws.state),
            ChannelStateText(m_tim.state), ChannelStateText(m_trtc.state), ChannelStateText(m_ws.state),
            Countdown(m_ws, now).c_str(), ChannelStateText(m_tim.state), Countdown(m_tim, now).c_str(),
            ChannelStateText(m_trtc.state), Countdown(m_trtc, now).c_str());
        ServiceEvent::UpdateNetPromptText().emit(text.c_str());
    }

    // Recursive because events are emitted with the lock held: a handler running on the same
    // thread may call the getters again.
    std::recursive_mutex m_mutex; // entries come from the websocket, IM and timer threads
    CWSNetControl* m_wsCtrl = nullptr;
    CTIMNetControl* m_timCtrl = nullptr;
    CTRTCNetControl* m_trtcCtrl = nullptr;
    Channel m_ws;
    Channel m_tim;
    Channel m_trtc;
    int m_downloadWeak = 0;
    unsigned long long m_downloadSpeed = 0;
    int m_wsWeak = 0;
    int m_timWeak = 0;
    int m_overall = NetAppraiseUninit;
    int m_enableWsTim = 0;
    int m_wstim = NetAppraiseUninit;
    ThreadPoolV4::CTaskTimerHelper m_timer;
};

CNetMonitor* g_monitor = nullptr;

CNetMonitor& Monitor()
{
    if (!g_monitor)
        g_monitor = new CNetMonitor();
    return *g_monitor;
}

} // namespace

namespace Aux::NetMon {

// The pointer is cleared before the delete, so a call made after that builds a new monitor, with
// every channel uninitialised and no controls set, instead of reaching the old one.
void Exit()
{
    CNetMonitor* monitor = g_monitor;
    g_monitor = nullptr;
    delete monitor;
}

void SetTimCtrl(CTIMNetControl* ctrl) { Monitor().SetTimCtrl(ctrl); }
void SetWsCtrl(CWSNetControl* ctrl) { Monitor().SetWsCtrl(ctrl); }
void SetTrtcCtrl(CTRTCNetControl* ctrl) { Monitor().SetTrtcCtrl(ctrl); }
WsNetState GetWsChannelState() { return Monitor().GetWsChannelState(); }
TimNetState GetTimChannelState() { return Monitor().GetTimChannelState(); }
TrtcNetState GetTrtcChannelState() { return Monitor().GetTrtcChannelState(); }
NetOverallAppraise GetOverallAppraiseState() { return Monitor().GetOverallAppraiseState(); }
NetOverallAppraise GetWsTimAppraiseState() { return Monitor().GetWsTimAppraiseState(); }
void EnableWsTimAppraise(const int& enable) { Monitor().EnableWsTimAppraise(enable); }

namespace EventByChannel {
void Notify_WsConnected() { Monitor().OnWsConnected(); }
void Notify_WsDisConnected() { Monitor().OnWsDisConnected(); }
void Notify_WsWeakByLoss(const int& is_weak) { Monitor().OnWsWeakByLoss(is_weak); }
void Notify_TimConnected() { Monitor().OnTimConnected(); }
void Notify_TimDisConnected() { Monitor().OnTimDisConnected(); }
void Notify_TimReset() { Monitor().OnTimReset(); }
void Notify_TimWeakByLoss(const int& is_weak) { Monitor().OnTimWeakByLoss(is_weak); }
void Notify_TrtcConnected() { Monitor().OnTrtcConnected(); }
void Notify_TrtcDisConnected() { Monitor().OnTrtcDisConnected(); }
void Notify_TrtcReset() { Monitor().OnTrtcReset(); }
void Notify_TrtcWeakByLoss(const int& is_weak) { Monitor().OnTrtcWeakByLoss(is_weak); }
void Notify_HttpDownWeakByLoss(const int& is_weak, const unsigned long long& speed)
{
    Monitor().OnHttpDownWeakByLoss(is_weak, speed);
}
} // namespace EventByChannel

namespace Helper {
// Weak counts as available, so a lost websocket still reports 1 during its 16 seconds of grace and
// turns to 0 only when the state becomes offline. An uninitialised channel gives 0.
int IsWSChannelAvailable()
{
    const int s = GetWsChannelState();
    return s == kStateWeak || s == kStateSmooth;
}
int IsTIMChannelAvailable()
{
    const int s = GetTimChannelState();
    return s == kStateWeak || s == kStateSmooth;
}
// A TRTC channel that is weak because of loss reports is available as well.
int IsTRTCChannelAvailable()
{
    const int s = GetTrtcChannelState();
    return s == kStateWeak || s == kStateSmooth;
}
} // namespace Helper

} // namespace Aux::NetMon
