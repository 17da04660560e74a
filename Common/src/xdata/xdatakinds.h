#pragma once
// The typed value kinds, X(Kind, T, Arg): T is the value type and Arg how a
// value is passed in. Only the sources that define the typed families use
// it; the public headers declare each function by name. BOOL stands first
// and apart: a read by name keeps its own rule for a missing object.

#define KM_XDATA_KINDS_BUT_BOOL(X)                                                                                   \
    X(INT8, int8_t, int8_t)                                                                                          \
    X(UINT8, uint8_t, uint8_t)                                                                                       \
    X(INT16, int16_t, int16_t)                                                                                       \
    X(UINT16, uint16_t, uint16_t)                                                                                    \
    X(INT32, int32_t, int32_t)                                                                                       \
    X(UINT32, uint32_t, uint32_t)                                                                                    \
    X(INT64, int64_t, int64_t)                                                                                       \
    X(UINT64, uint64_t, uint64_t)                                                                                    \
    X(FLOAT, float, float)                                                                                           \
    X(DOUBLE, double, double)                                                                                        \
    X(CString, CString, const CString&)
#define KM_XDATA_KINDS(X) X(BOOL, int, int) KM_XDATA_KINDS_BUT_BOOL(X)
