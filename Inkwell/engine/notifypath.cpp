// The older engine's notification path, in both builds and taken where the
// engine's build object says so: layers report to the relay handler, which
// raises each report on the implementation's notify interface; the
// implementation passes it to the hub unless the hub told it to drop them;
// the hub passes it to the handler given to its constructor. The page-switch
// report goes straight to the registered hub. Also the older engine's id maker.
#include "engine/meetingimpl.h"

#include <Inkwell/meetinghub.h>

#include <Common/clockmeter.h>
#include <Common/path.h>

#include <mutex>

// name, parameters, arguments of the 19 reports the notify interface carries.
#define KM_V1_REPORTS(X)                                                                                             \
    X(OnErrorNotify, (const long& hr, const wchar_t* reason), (hr, reason))                                         \
    X(OnSwitchPage, (const wid_t& sid, const unsigned int& count), (sid, count))                                    \
    X(OnResetOpType, (), ())                                                                                         \
    X(OnScaleScrollRange, (const float& lower, const float& upper), (lower, upper))                                 \
    X(OnScaleScrollPos, (const float& value), (value))                                                               \
    X(OnHorzScrollRange, (const float& lower, const float& upper), (lower, upper))                                  \
    X(OnHorzScrollPos, (const float& value), (value))                                                                \
    X(OnVertScrollRange, (const float& lower, const float& upper), (lower, upper))                                  \
    X(OnVertScrollPos, (const float& value), (value))                                                                \
    X(OnNotifyWindowMessage, (unsigned int msg, unsigned long long wParam, long long lParam), (msg, wParam, lParam)) \
    X(OnAttachSnapCapture, (std::shared_ptr<video_frame_pool_t> frames), (frames))                                  \
    X(OnActionCmdAvailable, (const unsigned int& flags), (flags))                                                    \
    X(OnPageThumb, (const wid_t& sid, std::shared_ptr<video_frame_image_t> thumb), (sid, thumb))                    \
    X(OnFocusTextFontSize, (const float& size), (size))                                                              \
    X(OnMoiveAudio, (std::shared_ptr<audio_frame_pool_t> frames), (frames))                                         \
    X(OnMoiveExistChanged, (const wid_t& sid), (sid))                                                                \
    X(OnMoiveStateChanged, (const wid_t& sid, const IntermediateObjectID& ioi), (sid, ioi))                         \
    X(OnMoiveBitrate, (const IntermediateObjectID& ioi, const int& bitrate), (ioi, bitrate))                        \
    X(OnAppendMusic, (const wid_t& sid), (sid))

namespace {

// Stands between the layers, which know only the handler interface, and the implementation's
// notify interface. It keeps no state beyond the pointer and runs each report in the caller's
// thread, so a report returns once the target's method has returned.
class CNotifyRelay : public CMeetingHandler {
public:
    explicit CNotifyRelay(CErrorNotifyBase* target) : _target(target) {}

// One list entry becomes one override: OnScaleScrollPos turns into void OnScaleScrollPos(const
// float& value) override { _target->OnScaleScrollPos(value); }. The override keyword makes the
// compiler refuse an entry whose parameters differ from the handler's virtual method.
#define KM_V1_RELAY(name, params, args)                                                                              \
    void name params override { _target->name args; }
    KM_V1_REPORTS(KM_V1_RELAY)
#undef KM_V1_RELAY

    void OnPageSwitched(unsigned long long board_no, unsigned int page_no) override
    {
        // The page switch is not in the list, so it skips _target and the implementation's _hub
        // check. Without a hub instance the report is dropped.
        if (CMeetingHub* hub = CMeetingHub::Instance())
            hub->OnPageSwitched(board_no, page_no);
    }

private:
    // Not owned and dereferenced without a check, so it must be non-null and must outlive the
    // relay.
    CErrorNotifyBase* _target;
};

} // namespace

// The relay class sits in an unnamed namespace, so other sources get one only through this
// factory. The caller owns the result; ownership of target is not taken.
std::unique_ptr<CMeetingHandler> MakeNotifyRelay(CErrorNotifyBase* target)
{
    return std::make_unique<CNotifyRelay>(target);
}

// Once _hub is empty, each of these methods returns without doing anything and the sender is not
// told.
#define KM_V1_TO_HUB(name, params, args)                                                                             \
    void CMeetingImpl::name params                                                                                   \
    {                                                                                                                \
        if (_hub)                                                                                                    \
            _hub->name args;                                                                                         \
    }
// The relay, the implementation and the hub are all expanded from the same list, so one changed
// entry changes the signature at all three steps; the class declarations must match it or the
// build fails.
KM_V1_REPORTS(KM_V1_TO_HUB)
#undef KM_V1_TO_HUB

#define KM_V1_TO_HANDLER(name, params, args)                                                                         \
    void CMeetingHub::name params                                                                                    \
    {                                                                                                                \
        if (_handler)                                                                                                \
            _handler->name args;                                                                                     \
    }
KM_V1_REPORTS(KM_V1_TO_HANDLER)
KM_V1_TO_HANDLER(OnPageSwitched, (unsigned long long board_no, unsigned int page_no), (board_no, page_no))
#undef KM_V1_TO_HANDLER

void CMeetingHub::SetDeleteFlag()
{
    // With no implementation there is nothing to detach from, so the call does nothing.
    if (_impl)
        _impl->ClearHub();
}

IntermediateObjectID GetAutoIncrID()
{
    // The statics are shared by every caller in the process. The lock makes reading the clock,
    // comparing and storing one step, so two threads cannot both build on the same last.
    static std::mutex lock;
    static int64_t last = 0;
    std::lock_guard<std::mutex> guard(lock);
    const int64_t now = UtilClockMeter::ServerTimeMeter::GetUniqueClock();
    // A clock that stands still or runs backwards still gives a new number: with last at 100,
    // readings of 100, 90 and 150 give 101, 102 and 150.
    last = now > last ? now : last + 1;
    IntermediateObjectID id;
    id.uid = Util::Path::GetCurrentUID();
    id.seq = static_cast<uint64_t>(last);
    return id;
}
