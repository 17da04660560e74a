/*
 * Declares the snapshot object, which keeps its settings between calls and shares one grabber
 * among all its pictures.
 */
#pragma once

#include <KoRTCEngine/IKoCloudRTCDisplaySnapshot.h>

#include <platform/x11grab.h>

#include <memory>
#include <mutex>
#include <vector>

namespace kortc {

class DisplaySnapshot : public IKoCloudRTCDisplaySnapshot {
public:
    // The grabber is used without a null check, so it must be valid; Create() sees to that.
    explicit DisplaySnapshot(std::unique_ptr<platform::x11::Grabber> grabber);
    static DisplaySnapshot* Create();

    void ClearExcludedWindows() override;
    void AddExcludedWindow(uint64_t window) override;
    void SetRegion(int x, int y, int width, int height) override;
    void SetOption(int option) override;
    void SetCallback(KoCloudRTCDisplaySnapshotCallback* callback) override;
    bool Snapshot(int displayIndex, const char* fileUtf8) override;

    std::vector<uint64_t> ExcludedWindows() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<platform::x11::Grabber> m_grabber;
    std::vector<uint64_t> m_excluded;
    // All zero until SetRegion(), which selects the whole display.
    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    int m_option = 0;
    // Not owned: it must stay valid until replaced and until a running Snapshot() has returned.
    KoCloudRTCDisplaySnapshotCallback* m_callback = nullptr;
};

} // namespace kortc
