#pragma once

// File work off the caller's thread; results arrive as service events.

#include <Service/serviceexport.h>

namespace AsyncApi {

// Copies on a one-shot task of the "imgconv" class. The result is raised as
// ServiceEvent::AsyncCopyFile on the calling task's thread (the caller must
// run a task loop), with the user data passed through untouched. A task that
// cannot be created is dropped without a report.
SERVICE_API void CopyFileW(const wchar_t* existingFileName, const wchar_t* newFileName, const wchar_t* userData,
                           int failIfExists);

} // namespace AsyncApi
