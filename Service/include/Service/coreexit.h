#pragma once

#include <Service/serviceexport.h>

namespace Aux::Core {

// Ends the library's process-wide objects (picture download, image
// conversion, account sink, conference model, head-picture index), each
// created afresh by its next use; picture downloads stay off afterwards.
SERVICE_API void DoExit();

} // namespace Aux::Core
