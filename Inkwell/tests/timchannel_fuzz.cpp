// libFuzzer entry for the board messages that come over the IM tunnel: the
// first byte picks the sender, the rest is the message text. A message either
// raises one event of its kind or none; a page switch is followed only from
// a sender the check allows.
#include "channels/timchannel.h"

#include <Common/path.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class CountingSink final : public CTIMSketchapdEvt {
public:
    void OnTimNotifyNonSwitchPage(const uint32_t&, const wid_t&, const IntermediateActionList& actions) override
    {
        ++vectors;
        if (actions.empty())
            std::abort(); // an empty batch raises nothing
    }
    void OnTimNotifySwitchPage(const wid_t&, const uint64_t&, const uint64_t&, const uint32_t&, const wchar_t*,
                               const float&, const float&, const int32_t&, const uint64_t&) override
    {
        ++switches;
    }
    void OnTimUploadRealActionResult(const long&, const wid_t&, const uint64_t&) override {}
    int vectors = 0;
    int switches = 0;
};

const char* const kSenders[] = {"100001", "500", "100002", "0", "abc", "-1", "99999999999", ""};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CountingSink sink;
    static CTIMChannel* channel = [] {
        Util::Path::SetCurrentUIDInt(100001);
        Util::Path::SetCurrentUID(L"100001");
        auto* c = new CTIMChannel(&sink);
        c->SetSwitchSenderCheck([](uint32_t sender) { return sender == 100001 || sender == 500; });
        return c;
    }();
    if (size == 0 || size > KM_FUZZ_MAX_LEN)
        return 0;
    const std::string sender = kSenders[data[0] % (sizeof kSenders / sizeof *kSenders)];
    sink.vectors = sink.switches = 0;
    channel->ParseBoardMessage(sender, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    if (sink.vectors + sink.switches > 1)
        std::abort();
    if (sink.switches && sender != "100001" && sender != "500")
        std::abort();
    return 0;
}
