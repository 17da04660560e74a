#pragma once

// The basis's one type that differs by build, chosen here so that every
// header both builds share reads the same: what Size3D's scaling returns
// (the older build's returns nothing).

class Size3D;

namespace basis {

#if defined(KM_WB_V1)
using SizeScaled = void;
#else
using SizeScaled = Size3D&;
#endif

} // namespace basis
