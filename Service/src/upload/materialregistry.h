#pragma once

// The process-wide registry of material upload tasks: the one task working
// on its upload, the tasks waiting for the server, and the callbacks.

#include <Service/materialuploadapi.h>

namespace MaterialUploadApi {

// The next task id: 1, 2, ... shared by every kind.
uint64_t NextTaskId();
void SetCurrentTask(const std::shared_ptr<IMaterialUploadTask>& task);
void AddActiveTask(const std::shared_ptr<IMaterialUploadTask>& task);
void NotifyTaskStateChanged(const std::shared_ptr<IMaterialUploadTask>& task);
void NotifyTaskProgressChanged(const std::shared_ptr<IMaterialUploadTask>& task);
// Whether a registry exists (tests).
bool HasRegistry();

} // namespace MaterialUploadApi
