#include <Service/d2d1setup.h>

#include <Common/log.h>
#include <Common/path.h>


namespace Aux::D2D1 {

// No setup can be pending, so a callback has nothing to withdraw.
CD2D1SetupCallback::~CD2D1SetupCallback() = default;

void Setup(const wchar_t* path, CD2D1SetupCallback*)
{
    // The launcher is a Windows program; starting it cannot succeed, so no
    // notification follows.
    const CString launcher = Util::Path::GetExeFolder() + L"/KB2670838_launcher.exe";
    Util::Log::Error(L"CD2D1SetupMgr", L"Setup: the launcher cannot run on this system: %s (path=%s)",
                     launcher.GetString(), path ? path : L"");
}

} // namespace Aux::D2D1
