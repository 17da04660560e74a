/*
 * Both calls ignore their arguments, write no outputs and report ERROR_NOT_SUPPORTED as result and
 * as last error.
 */
#include "platform/display.h"

#include "platform/errors.h"

LONG SetDisplayConfig(UINT32, void*, UINT32, void*, UINT32)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return LONG(ERROR_NOT_SUPPORTED);
}

LONG QueryDisplayConfig(UINT32, UINT32*, void*, UINT32*, void*, DISPLAYCONFIG_TOPOLOGY_ID*)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return LONG(ERROR_NOT_SUPPORTED);
}
