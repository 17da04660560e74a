// The older engine's notifications: raised on the implementation's notify
// interface (its own slot order), passed by the hub to the handler slot of the
// same name; dropped after SetDeleteFlag; the page-switch report goes to the
// registered hub. Also the engine's id maker and the per-thread settings.
#include "engine/meetingimpl.h"

#include <Inkwell/meetinghub.h>

#include <Common/path.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Records each slot by name with its first argument.
class SlotRecorder final : public CMeetingHandler {
public:
    // Each override writes its own name as a literal, so a report that lands in the wrong slot
    // shows up under the wrong name. Slots without a usable number record 0, and those that take a
    // page id record its page.
    void OnErrorNotify(const long& hr, const wchar_t*) override { Add("OnErrorNotify", hr); }
    void OnSwitchPage(const wid_t& sid, const unsigned int&) override { Add("OnSwitchPage", sid.page); }
    void OnResetOpType() override { Add("OnResetOpType", 0); }
    void OnNotifyWindowMessage(unsigned int msg, unsigned long long, long long) override
    {
        Add("OnNotifyWindowMessage", msg);
    }
    void OnScaleScrollRange(const float& lower, const float&) override { Add("OnScaleScrollRange", lower); }
    void OnScaleScrollPos(const float& v) override { Add("OnScaleScrollPos", v); }
    void OnHorzScrollRange(const float& lower, const float&) override { Add("OnHorzScrollRange", lower); }
    void OnHorzScrollPos(const float& v) override { Add("OnHorzScrollPos", v); }
    void OnVertScrollRange(const float& lower, const float&) override { Add("OnVertScrollRange", lower); }
    void OnVertScrollPos(const float& v) override { Add("OnVertScrollPos", v); }
    void OnAttachSnapCapture(std::shared_ptr<video_frame_pool_t>) override { Add("OnAttachSnapCapture", 0); }
    void OnActionCmdAvailable(const unsigned int& flags) override { Add("OnActionCmdAvailable", flags); }
    void OnPageThumb(const wid_t& sid, std::shared_ptr<video_frame_image_t>) override { Add("OnPageThumb", sid.page); }
    void OnFocusTextFontSize(const float& size) override { Add("OnFocusTextFontSize", size); }
    void OnMoiveAudio(std::shared_ptr<audio_frame_pool_t>) override { Add("OnMoiveAudio", 0); }
    void OnMoiveExistChanged(const wid_t& sid) override { Add("OnMoiveExistChanged", sid.page); }
    void OnMoiveStateChanged(const wid_t& sid, const IntermediateObjectID&) override
    {
        Add("OnMoiveStateChanged", sid.page);
    }
    // The object id gives no single number to compare, so the second argument is recorded here.
    void OnMoiveBitrate(const IntermediateObjectID&, const int& bitrate) override { Add("OnMoiveBitrate", bitrate); }
    void OnAppendMusic(const wid_t& sid) override { Add("OnAppendMusic", sid.page); }
    // Records the page, its second argument; the first one is left out and goes unchecked.
    void OnPageSwitched(unsigned long long, unsigned int page) override { Add("OnPageSwitched", page); }

    // In order of arrival. A double holds each value used here exactly, the 32-bit error code
    // included, so the pairs can be compared with plain equality.
    std::vector<std::pair<std::string, double>> calls;

private:
    void Add(const char* slot, double value) { calls.emplace_back(slot, value); }
};

// Reaches the implementation the hub owns.
class OpenHub : public CMeetingHub {
public:
    using CMeetingHub::CMeetingHub;
    // The hub keeps ownership, so the pointer must not be used once the hub is gone.
    CMeetingImpl* Impl() const { return _impl; }
};

using Raise = void (*)(CErrorNotifyBase&);

// The lambdas capture nothing and so convert to the plain function pointer, and the expected value
// sits beside the call that should produce it.
struct NotifyCase {
    const char* slot;
    double value;
    Raise raise;
};

// The range and position slots carry different values, and so do the two ends of each range:
// OnScaleScrollRange sends 0.5 and 4, so swapped arguments would record 4. OnPageSwitched is
// missing because it is reported through the hub, and the tests below call it separately. One of
// them also uses the first entry by its index.
const NotifyCase kCases[] = {
    {"OnErrorNotify", 7, [](CErrorNotifyBase& n) { n.OnErrorNotify(7, L"why"); }},
    {"OnSwitchPage", 3, [](CErrorNotifyBase& n) { n.OnSwitchPage(wid_t{1, 3}, 9); }},
    {"OnResetOpType", 0, [](CErrorNotifyBase& n) { n.OnResetOpType(); }},
    {"OnScaleScrollRange", 0.5, [](CErrorNotifyBase& n) { n.OnScaleScrollRange(0.5f, 4.0f); }},
    {"OnScaleScrollPos", 1.5, [](CErrorNotifyBase& n) { n.OnScaleScrollPos(1.5f); }},
    {"OnHorzScrollRange", 2, [](CErrorNotifyBase& n) { n.OnHorzScrollRange(2.0f, 3.0f); }},
    {"OnHorzScrollPos", 2.5, [](CErrorNotifyBase& n) { n.OnHorzScrollPos(2.5f); }},
    {"OnVertScrollRange", 4, [](CErrorNotifyBase& n) { n.OnVertScrollRange(4.0f, 5.0f); }},
    {"OnVertScrollPos", 4.5, [](CErrorNotifyBase& n) { n.OnVertScrollPos(4.5f); }},
    {"OnNotifyWindowMessage", 1025, [](CErrorNotifyBase& n) { n.OnNotifyWindowMessage(1025, 2, 3); }},
    {"OnAttachSnapCapture", 0, [](CErrorNotifyBase& n) { n.OnAttachSnapCapture(nullptr); }},
    {"OnActionCmdAvailable", 3, [](CErrorNotifyBase& n) { n.OnActionCmdAvailable(3); }},
    {"OnPageThumb", 6, [](CErrorNotifyBase& n) { n.OnPageThumb(wid_t{1, 6}, nullptr); }},
    {"OnFocusTextFontSize", 18, [](CErrorNotifyBase& n) { n.OnFocusTextFontSize(18.0f); }},
    {"OnMoiveAudio", 0, [](CErrorNotifyBase& n) { n.OnMoiveAudio(nullptr); }},
    {"OnMoiveExistChanged", 8, [](CErrorNotifyBase& n) { n.OnMoiveExistChanged(wid_t{1, 8}); }},
    {"OnMoiveStateChanged", 10, [](CErrorNotifyBase& n) { n.OnMoiveStateChanged(wid_t{1, 10}, {}); }},
    {"OnMoiveBitrate", 640, [](CErrorNotifyBase& n) { n.OnMoiveBitrate({}, 640); }},
    {"OnAppendMusic", 11, [](CErrorNotifyBase& n) { n.OnAppendMusic(wid_t{1, 11}); }},
};

} // namespace

TEST(InkwellV1Notify, EachReportReachesTheHandlerSlotOfItsName)
{
    // Declared before the hub, which gets only a raw pointer to it, so that it is destroyed after
    // the hub.
    SlotRecorder handler;
    OpenHub hub(nullptr, L"room", &handler);
    ASSERT_NE(hub.Impl(), nullptr);
    // The calls go through the base interface, so they are dispatched by the slots that interface
    // declares.
    CErrorNotifyBase& notify = *hub.Impl();
    for (const auto& c : kCases) {
        // Emptied for each case, so that a count of one rules out both a lost report and a doubled
        // one.
        handler.calls.clear();
        c.raise(notify);
        ASSERT_EQ(handler.calls.size(), 1u) << c.slot;
        EXPECT_EQ(handler.calls[0].first, c.slot);
        EXPECT_DOUBLE_EQ(handler.calls[0].second, c.value) << c.slot;
    }
}

TEST(InkwellV1Notify, LayersReportThroughTheImplementationAndPageSwitchesThroughTheHub)
{
    SlotRecorder handler;
    OpenHub hub(nullptr, L"room", &handler);
    // A static call: creating the hub is what makes a handler available here, and it is not the
    // one passed to the constructor. The calls made on it must still end up in that one.
    CMeetingHandler* layers = CMeetingHub::GetMeetingHandler();
    ASSERT_NE(layers, nullptr);
    EXPECT_NE(layers, &handler) << "the layers never hold the caller's handler";
    layers->OnNotifyWindowMessage(1030, 0, 0);
    // As a 64-bit long this code stays positive, 3764781157, and equals the double expected below.
    // Where long has 32 bits it would turn negative and the comparison would fail.
    layers->OnErrorNotify(0xE0660065, L"lost");
    layers->OnPageSwitched(5, 2);
    ASSERT_EQ(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls[0], std::make_pair(std::string("OnNotifyWindowMessage"), 1030.0));
    EXPECT_EQ(handler.calls[1], std::make_pair(std::string("OnErrorNotify"), double(0xE0660065)));
    EXPECT_EQ(handler.calls[2], std::make_pair(std::string("OnPageSwitched"), 2.0));
}

TEST(InkwellV1Notify, AfterTheDeleteFlagReportsAreDroppedButTheHubStillForwards)
{
    SlotRecorder handler;
    OpenHub hub(nullptr, L"room", &handler);
    CMeetingHandler* layers = CMeetingHub::GetMeetingHandler();
    ASSERT_NE(layers, nullptr);
    // From here on both inner routes are cut, the layers' handler and the implementation itself.
    // The hub's own members, called directly further down, still reach the handler.
    hub.SetDeleteFlag();
    layers->OnErrorNotify(1, L"late timer");
    hub.Impl()->OnActionCmdAvailable(1);
    EXPECT_TRUE(handler.calls.empty());
    hub.OnActionCmdAvailable(2);
    hub.OnResetOpType();
    // The two dropped reports would have come first, so the count and the order show that nothing
    // was kept back and delivered later.
    ASSERT_EQ(handler.calls.size(), 2u);
    EXPECT_EQ(handler.calls[0], std::make_pair(std::string("OnActionCmdAvailable"), 2.0));
    EXPECT_EQ(handler.calls[1].first, "OnResetOpType");
}

TEST(InkwellV1Notify, TheHandlerBelongsToItsHubNotToTheProcess)
{
    // Created first and alive to the end, so its reports are raised both before and after a second
    // hub exists.
    OpenHub quiet(nullptr, L"room", nullptr);
    for (const auto& c : kCases)
        c.raise(*quiet.Impl()); // a hub without handler: nothing to reach, nothing breaks
    SlotRecorder handler;
    {
        OpenHub loud(nullptr, L"room", &handler);
        // Shows that the handler is really connected; without this call, a count that stays the
        // same below would prove nothing.
        kCases[0].raise(*loud.Impl());
        EXPECT_EQ(handler.calls.size(), 1u);
        // The quiet hub raises each report again while the other hub is the newer one. If the
        // handler were shared by the process, the count would grow past one.
        for (const auto& c : kCases)
            c.raise(*quiet.Impl());
        // The page switch is not in the table and takes the hub's own route, so it is tried
        // separately.
        quiet.OnPageSwitched(1, 1);
        EXPECT_EQ(handler.calls.size(), 1u) << "the other hub's reports never reach this handler";
    }
}

TEST(InkwellV1Ids, TheEngineMakesIdsOfTheCurrentUserInRisingSequence)
{
    Util::Path::SetCurrentUIDInt(4711);
    // The first id comes from the free function and the following ones from the static member, so
    // the first comparison in the loop also shows that both draw on one rising sequence.
    IntermediateObjectID last = GetAutoIncrID();
    EXPECT_EQ(last.uid, 4711u);
    int by_one = 0;
    for (int i = 0; i < 1000; ++i) {
        const IntermediateObjectID next = CMeetingHub::GetAutoIncrID();
        EXPECT_EQ(next.uid, 4711u);
        // Strictly greater, since two equal numbers for the same user would give two objects the
        // same id. It stops at the first failure, as the later comparisons build on this order.
        ASSERT_GT(next.seq, last.seq);
        // Adds 1 when the id directly follows the last one and 0 after a jump.
        by_one += next.seq == last.seq + 1;
        last = next;
    }
    // A thousand ids take far less than a thousand milliseconds: most follow
    // their predecessor within the same millisecond, one apart.
    EXPECT_GT(by_one, 500);
}

TEST(InkwellV1Settings, EachPresenterChangeHandsInTheBoardThreadsSettings)
{
    OpenHub hub(nullptr, L"room", nullptr);
    _WhiteboardSettings_ s;
    s.bIsLayer = true;
    s.bIsInitiator = true;
    // A made-up handle; the test only compares its value.
    s.hWndMeeting = reinterpret_cast<HWND>(uintptr_t{0x1234});
    s.bIsKochat = true;
    EXPECT_EQ(hub.SetPresenter(42, s), 1);
    const _WhiteboardSettings_ mine = CMeetingHub::GetWhiteboardSettings();
    EXPECT_TRUE(mine.bIsLayer && mine.bIsInitiator && mine.bIsKochat);
    EXPECT_EQ(mine.hWndMeeting, s.hWndMeeting);
    _WhiteboardSettings_ elsewhere;
    // Set to true beforehand, so that reading false afterwards proves that the other thread's copy
    // really replaced it. The window handle starts out null and could not show that by itself.
    elsewhere.bIsLayer = true;
    // Joined before the result is read, so the two threads never touch the record at the same
    // time.
    std::thread([&] { elsewhere = CMeetingHub::GetWhiteboardSettings(); }).join();
    EXPECT_FALSE(elsewhere.bIsLayer) << "another thread has its own, still empty, copy";
    EXPECT_EQ(elsewhere.hWndMeeting, nullptr);
    s.bIsLayer = false;
    // The presenter is still 42 and only the settings differ, so they are taken over even when the
    // presenter stays the same.
    hub.SetPresenter(42, s);
    EXPECT_FALSE(CMeetingHub::GetWhiteboardSettings().bIsLayer) << "replaced by each call";
}
