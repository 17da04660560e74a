#pragma once
// A minimal VARIANT: the value kinds a caller of our COM classes passes.

#include <platform/com_bstr.h>
#include <platform/com_unknown.h>

#include <cstdint>

typedef uint16_t VARTYPE;
enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
};

struct VARIANT {
    VARTYPE vt;
    union {
        int8_t cVal;
        uint8_t bVal;
        int16_t iVal;
        uint16_t uiVal;
        int32_t lVal;
        uint32_t ulVal;
        int64_t llVal;
        uint64_t ullVal;
        float fltVal;
        double dblVal;
        int16_t boolVal; // VARIANT_TRUE is -1
        BSTR bstrVal;
        IUnknown* punkVal;
    };
};

constexpr int16_t VARIANT_TRUE = -1;
constexpr int16_t VARIANT_FALSE = 0;

void VariantInit(VARIANT* v);
// Frees a BSTR, releases an interface; the variant becomes VT_EMPTY.
HRESULT VariantClear(VARIANT* v);
// Deep copy (BSTR copied, interface AddRef'd) after clearing the target.
HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
