#pragma once

// Pictures of owners (head pictures, enterprise logos) fetched into the
// user's picture folders; each finished one is announced through
// ServiceEvent::UpdatePicture (0, or 10000001 after four failed tries or a
// refused start).

#include <Service/serviceexport.h>
#include <Service/unikey.h>

namespace PicDownloadApi {

// Ignored after DoExit and while the owner's picture is still wanted. Only
// URLs of the configured board-service hosts or of the local cloud are
// fetched; others end at once with 10000001.
SERVICE_API void AppendTask(UniKey owner, const wchar_t* url);
SERVICE_API void DoExit();

} // namespace PicDownloadApi
