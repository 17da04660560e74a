#pragma once

// Preparing a picture for upload: a baseline or progressive JPEG is encoded
// again at quality 70, anything else is copied. Each conversion runs on its
// own task of the "imgconv" class; the result reaches the callback on the
// thread that owns the converter (the one that called Start first; it needs
// a task loop).

#include <Service/serviceexport.h>

#include <cstdint>

namespace Aux::ImgConv {

class SERVICE_API CImgConvCallback {
public:
    CImgConvCallback() = default;
    CImgConvCallback(const CImgConvCallback&) {}
    CImgConvCallback& operator=(const CImgConvCallback&) { return *this; }
    // Stops every conversion of this callback.
    virtual ~CImgConvCallback();
    // result: 0 or E_FAIL (0x80004005).
    virtual void OnImgConvResult(const int32_t& result, const wchar_t* src_file, const wchar_t* dst_file, int width,
                                 int height) = 0;
};

// 0 when started (task ids count from 1), E_FAIL otherwise.
SERVICE_API int32_t Start(const wchar_t* src_file, const wchar_t* dst_file, CImgConvCallback* callback,
                          uint64_t* task_id);
// 0 when found and stopped, 1 when there is none; no callback follows.
SERVICE_API int32_t Stop(const uint64_t& task_id);
SERVICE_API int32_t Stop(CImgConvCallback* callback);
SERVICE_API void Exit();

} // namespace Aux::ImgConv
