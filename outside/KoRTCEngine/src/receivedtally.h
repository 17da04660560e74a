#pragma once

// What came from each member and what of it was drawn, period by period.
// Only members the room announced are counted: a frame that beats the
// member's announcement, or arrives after it left, is no period's.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace kortc {

class ReceivedTally final {
public:
    enum class Part { Sound, Camera, Share };

    struct Counts {
        // on the wire (headers included), packets, and packets that never came
        uint64_t soundBytes = 0, cameraBytes = 0, shareBytes = 0, packets = 0, lost = 0;
        uint32_t cameraDrawn = 0, shareDrawn = 0;
        int shownWidth = 0, shownHeight = 0; // of the last camera picture drawn
    };

    // A member from its first announcement until it leaves (or the room ends).
    void Admit(const std::string& user);
    void Forget(const std::string& user);
    void Clear();

    void Arrived(const std::string& user, Part part, uint64_t bytes, uint64_t lost);
    void Drawn(const std::string& user, Part part, int width, int height);

    // Each admitted member's counts since the last period; they start again.
    std::map<std::string, Counts> TakePeriod();

private:
    std::mutex m_mu; // never held while calling out
    std::map<std::string, Counts> m_members;
};

} // namespace kortc
