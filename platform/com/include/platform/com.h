#pragma once
// Our small COM base: results, ids, IUnknown, BSTR, VARIANT and the class
// registry stand-in. Target KmPlatformCom.
#include <platform/com_bstr.h>
#include <platform/com_registry.h>
#include <platform/com_types.h>
#include <platform/com_unknown.h>
#include <platform/com_variant.h>
