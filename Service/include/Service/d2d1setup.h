#pragma once

// Starting the Windows platform update's launcher for Direct2D 1.1. Linux
// has no such launcher: Setup fails (logged) and OnSetupDone is never called.

#include <Service/serviceexport.h>

namespace Aux::D2D1 {

class SERVICE_API CD2D1SetupCallback {
public:
    CD2D1SetupCallback() = default;
    CD2D1SetupCallback(const CD2D1SetupCallback&) {}
    CD2D1SetupCallback& operator=(const CD2D1SetupCallback&) { return *this; }
    // Ends a pending notification of this callback (only of this one).
    virtual ~CD2D1SetupCallback();
    virtual void OnSetupDone() = 0;
};

SERVICE_API void Setup(const wchar_t* path, CD2D1SetupCallback* callback);

} // namespace Aux::D2D1
