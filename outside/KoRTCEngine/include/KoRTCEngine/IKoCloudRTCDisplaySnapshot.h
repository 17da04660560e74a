#pragma once

// The engine's display snapshot: a region of one display captured into a
// picture file, for the whiteboard's pages.

#include <cstdint>

#include "IKoCloudRTCEngine.h"

class KoCloudRTCDisplaySnapshotCallback {
public:
    // `file` is the UTF-8 path asked for; on failure nothing was written.
    virtual void OnSnapshotResult(bool success, const char* file) = 0;

protected:
    virtual ~KoCloudRTCDisplaySnapshotCallback() = default;
};

class IKoCloudRTCDisplaySnapshot {
public:
    // Windows to leave out of the picture.
    virtual void ClearExcludedWindows() = 0;
    virtual void AddExcludedWindow(uint64_t window) = 0;
    // The region, relative to the display's top-left corner; an empty one
    // takes the whole display.
    virtual void SetRegion(int x, int y, int width, int height) = 0;
    virtual void SetOption(int option) = 0;
    virtual void SetCallback(KoCloudRTCDisplaySnapshotCallback* callback) = 0;
    // Captures display `displayIndex` (0 the primary) into `fileUtf8` (its
    // suffix picks the format; PNG otherwise) and answers through the
    // callback before returning. False when the request could not be made.
    virtual bool Snapshot(int displayIndex, const char* fileUtf8) = 0;

protected:
    virtual ~IKoCloudRTCDisplaySnapshot() = default;
};

extern "C" {
// Null when no display can be read (no X server).
KORTCENGINE_API IKoCloudRTCDisplaySnapshot* CreateKoCloudRTCDisplaySnapshot();
KORTCENGINE_API void ReleaseKoCloudRTCDisplaySnapshot(IKoCloudRTCDisplaySnapshot* snapshot);
}
