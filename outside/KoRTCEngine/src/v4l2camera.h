#pragma once

// A V4L2 camera read through FFmpeg's libavdevice: its pictures are decoded
// on a thread of its own and kept, scaled to the size asked for, as the
// latest I420 picture. Nothing here waits for the device.

#include <memory>
#include <string>

#include "videocodec.h"

namespace kortc {

class V4l2Camera final {
public:
    V4l2Camera();
    ~V4l2Camera(); // closes the device
    V4l2Camera(const V4l2Camera&) = delete;
    V4l2Camera& operator=(const V4l2Camera&) = delete;

    // Opens `node` (e.g. /dev/video0) asking for width x height at `fps`
    // (the device may give another size; pictures are scaled). False, with
    // the reason, when the device cannot be opened or gives no picture format.
    bool Open(const std::string& node, int width, int height, int fps, std::string* error);
    // The newest picture since the last call; false when none came.
    bool Take(I420Picture& out);
    // True once the device stopped giving pictures (unplugged, failed).
    bool Failed() const;
    void Close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kortc
