#pragma once

// The task class shared by picture conversion and asynchronous copies.

namespace Service {

inline constexpr wchar_t kImgConvClass[] = L"imgconv";

// Sets the class attributes (5 threads, no unhandled-message time-out) once.
void PrepareImgConvClass();

} // namespace Service
