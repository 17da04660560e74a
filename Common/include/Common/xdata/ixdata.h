/*
 * Sets out the abstract COM contract through which callers hold a tree of typed values. One
 * interface reaches its values by name, the other by a 32-bit index, and since each can store
 * objects of either kind, they nest into a tree. Both derive from IUnknown, so an object's life is
 * governed by reference counts; each method answers with an HRESULT and hands results back through
 * pointer arguments. A whole subtree is saved by asking for the stream length, then for the bytes,
 * and is loaded again from those bytes. The specialisations at the end tie each interface type to
 * its IID for the platform's COM templates.
 */
#pragma once
// The typed key/value tree: IXData (named members) and IXDataArray (elements
// of one type). Objects come from Util::XData::CreateIXData/CreateIXDataArray
// or, through the class registry, from CoCreateInstance with CLSID_XData /
// CLSID_XDataArray.

#include <platform/com.h>

#include <cstdint>

// The tag that Get_Type and Get_FieldMeta report. The fixed int32_t base makes the width written
// through an IXDATA_TYPE pointer the same for every compiler. The values are spelled out and leave
// gaps, 12 to 19 and 23 to 29, so a number in range is not necessarily a tag: scalars are 1 to 11,
// text and buffers 20 to 22, object pointers 30 to 32. Keep existing numbers when adding one, as
// built callers have them compiled in.
enum IXDATA_TYPE : int32_t {
    IXDATA_TYPE_NONE = 0,
    // Kept apart from I32 although Set_Bool and Set_Int32 both carry an int32_t; the method called
    // tells them apart, not the C++ type of the argument.
    IXDATA_TYPE_BOOL = 1,
    IXDATA_TYPE_UI8 = 2,
    IXDATA_TYPE_I8 = 3,
    IXDATA_TYPE_UI16 = 4,
    IXDATA_TYPE_I16 = 5,
    IXDATA_TYPE_UI32 = 6,
    IXDATA_TYPE_I32 = 7,
    IXDATA_TYPE_UI64 = 8,
    IXDATA_TYPE_I64 = 9,
    IXDATA_TYPE_FLOAT = 10,
    IXDATA_TYPE_DOUBLE = 11,
    IXDATA_TYPE_STRING = 20,
    IXDATA_TYPE_BUFFER = 21,
    // A tag of its own beside BUFFER. Only the named form has methods for it: IXDataArray declares
    // Add_Buffer and Insert_Buffer but no unique counterpart.
    IXDATA_TYPE_UNIQUEBUFFER = 22,
    IXDATA_TYPE_INTERFACE = 30,
    IXDATA_TYPE_IXDATA = 31,
    IXDATA_TYPE_IXDATAARRAY = 32,
};

// {0DCDAAB7-9477-490C-AFF4-C7065B8DC1A1}
constexpr GUID LIBID_CommonLib = {0x0DCDAAB7, 0x9477, 0x490C, {0xAF, 0xF4, 0xC7, 0x06, 0x5B, 0x8D, 0xC1, 0xA1}};
// {EF4E02F4-5DA9-4570-8784-ECA19671BA04}
constexpr IID IID_IXData = {0xEF4E02F4, 0x5DA9, 0x4570, {0x87, 0x84, 0xEC, 0xA1, 0x96, 0x71, 0xBA, 0x04}};
// {0160126B-9FD0-4F67-B07A-50DCDCA37818}
constexpr IID IID_IXDataArray = {0x0160126B, 0x9FD0, 0x4F67, {0xB0, 0x7A, 0x50, 0xDC, 0xDC, 0xA3, 0x78, 0x18}};
// {2C894334-83B6-4924-8F6A-1B32F2DD68BF}
constexpr CLSID CLSID_XData = {0x2C894334, 0x83B6, 0x4924, {0x8F, 0x6A, 0x1B, 0x32, 0xF2, 0xDD, 0x68, 0xBF}};
// {A7FCCE4B-DC6A-4CB2-8E45-D2B737EFDEFA}
constexpr CLSID CLSID_XDataArray = {0xA7FCCE4B, 0xDC6A, 0x4CB2, {0x8E, 0x45, 0xD2, 0xB7, 0x37, 0xEF, 0xDE, 0xFA}};

// IXData's methods mention this type before its definition; a pointer to an incomplete type is
// enough for them.
struct IXDataArray;

// The order of the declarations is the order of the vtable slots. Inserting, removing or
// reordering a method shifts the later ones, so callers and implementers must then be rebuilt
// together. Types are told apart by method name rather than by overloading, which keeps
// near-identical arguments such as bool and int32_t from being confused.
struct IXData : IUnknown {
    virtual HRESULT Set_Bool(const wchar_t* pszName, int32_t bValue) = 0;
    virtual HRESULT Get_Bool(const wchar_t* pszName, int32_t* pbValue) = 0;
    virtual HRESULT Set_uInt8(const wchar_t* pszName, uint8_t ui8Value) = 0;
    virtual HRESULT Set_Int8(const wchar_t* pszName, int8_t i8Value) = 0;
    virtual HRESULT Get_uInt8(const wchar_t* pszName, uint8_t* pui8Value) = 0;
    virtual HRESULT Get_Int8(const wchar_t* pszName, int8_t* pi8Value) = 0;
    virtual HRESULT Set_uInt16(const wchar_t* pszName, uint16_t ui16Value) = 0;
    virtual HRESULT Set_Int16(const wchar_t* pszName, int16_t i16Value) = 0;
    virtual HRESULT Get_uInt16(const wchar_t* pszName, uint16_t* pui16Value) = 0;
    virtual HRESULT Get_Int16(const wchar_t* pszName, int16_t* pi16Value) = 0;
    virtual HRESULT Set_uInt32(const wchar_t* pszName, uint32_t ui32Value) = 0;
    virtual HRESULT Set_Int32(const wchar_t* pszName, int32_t i32Value) = 0;
    virtual HRESULT Get_uInt32(const wchar_t* pszName, uint32_t* pui32Value) = 0;
    virtual HRESULT Get_Int32(const wchar_t* pszName, int32_t* pi32Value) = 0;
    virtual HRESULT Set_uInt64(const wchar_t* pszName, uint64_t ui64Value) = 0;
    virtual HRESULT Set_Int64(const wchar_t* pszName, int64_t i64Value) = 0;
    virtual HRESULT Get_uInt64(const wchar_t* pszName, uint64_t* pui64Value) = 0;
    virtual HRESULT Get_Int64(const wchar_t* pszName, int64_t* pi64Value) = 0;
    virtual HRESULT Set_Float(const wchar_t* pszName, float fValue) = 0;
    virtual HRESULT Set_Double(const wchar_t* pszName, double dValue) = 0;
    virtual HRESULT Get_Float(const wchar_t* pszName, float* pfValue) = 0;
    virtual HRESULT Get_Double(const wchar_t* pszName, double* pdValue) = 0;
    // The value is a BSTR while the name is a plain wide string. By COM convention a BSTR stores
    // its length ahead of the text, so a wide literal must first be turned into one.
    virtual HRESULT Set_String(const wchar_t* pszName, BSTR bsValue) = 0;
    virtual HRESULT Set_Buffer(const wchar_t* pszName, uint32_t ui32ValueLen, const uint8_t* pbyteValue) = 0;
    // Unlike Set_Buffer, this takes a pointer to writable bytes, and Get_UniqueBuffer gives back a
    // pointer where Get_Buffer fills the caller's array. The two pairs are therefore not
    // interchangeable at the call site.
    virtual HRESULT Set_UniqueBuffer(const wchar_t* pszName, uint32_t u32ValueLen, uint8_t* pbyteValue) = 0;
    virtual HRESULT Get_String(const wchar_t* pszName, BSTR* pbsValue) = 0;
    // Lets the caller size its array before Get_Buffer, which writes into memory the caller
    // supplies.
    virtual HRESULT Get_BufferLen(const wchar_t* pszName, uint32_t* pui32ValueLen) = 0;
    virtual HRESULT Get_Buffer(const wchar_t* pszName, uint32_t* pui32ValueLen, uint8_t* pbyteValue) = 0;
    virtual HRESULT Get_UniqueBuffer(const wchar_t* pszName, uint32_t* pui32ValueLen, uint8_t** ppbyteValue) = 0;
    // The riid travels with the pointer because IUnknown alone does not say which interface is
    // meant; Get_Interface likewise names the one wanted and returns it as void**.
    virtual HRESULT Set_Interface(const wchar_t* pszName, REFIID riid, IUnknown* pInkValue) = 0;
    virtual HRESULT Set_IXData(const wchar_t* pszName, IXData* pValue) = 0;
    virtual HRESULT Set_IXDataArray(const wchar_t* pszName, IXDataArray* pValue) = 0;
    virtual HRESULT Get_Interface(const wchar_t* pszName, REFIID riid, void** ppvValue) = 0;
    virtual HRESULT Get_IXData(const wchar_t* pszName, IXData** ppValue) = 0;
    virtual HRESULT Get_IXDataArray(const wchar_t* pszName, IXDataArray** ppValue) = 0;
    virtual HRESULT Get_ElementCount(uint32_t* pui32Count) = 0;
    // The one method here that picks a member by index instead of by name. Together with
    // Get_ElementCount it lets a caller walk members it does not know beforehand.
    virtual HRESULT Get_FieldMeta(uint32_t ui32Index, IXDATA_TYPE* eType, BSTR* pbsValue) = 0;
    virtual HRESULT Get_Type(const wchar_t* pszName, IXDATA_TYPE* eType) = 0;
    virtual HRESULT Get_ReadTime(uint32_t* pu32Time) = 0;
    virtual HRESULT Get_WriteTime(uint32_t* pu32Time) = 0;
    virtual HRESULT Set_ReadTime(uint32_t u32Time) = 0;
    virtual HRESULT Set_WriteTime(uint32_t u32Time) = 0;
    // The bytes are input only, but the length goes by a non-const pointer, so pass a variable and
    // do not count on it keeping its value after the call.
    virtual HRESULT From_Stream(uint32_t* pui32StreamLen, const uint8_t* pui8Stream) = 0;
    // Takes a plain IXData pointer, not a pointer to one, so it cannot hand back a new object: the
    // caller creates the target first.
    virtual HRESULT To_Clone(IXData* pIXData) = 0;
    // Call this first to learn how large a buffer To_Stream needs.
    virtual HRESULT To_StreamLen(uint32_t* pui32StreamLen) = 0;
    virtual HRESULT To_Stream(uint32_t* pui32StreamLen, uint8_t* pui8Stream) = 0;
    virtual HRESULT Set_ThreadSafeMode(int32_t bSafe) = 0;

protected:
    // Protected, so deleting through an interface pointer does not compile and Release stays the
    // way to let go of an object. It is not virtual, which keeps it from adding slots to the
    // vtable.
    ~IXData() = default;
};

// The indexed counterpart of IXData. Its slot order differs from that of IXData even where method
// names match, so a pointer to one must never be cast to the other; use QueryInterface.
struct IXDataArray : IUnknown {
    virtual HRESULT Add_Bool(int32_t bValue) = 0;
    virtual HRESULT Add_uInt8(uint8_t ui8Value) = 0;
    virtual HRESULT Add_Int8(int8_t i8Value) = 0;
    virtual HRESULT Add_uInt16(uint16_t ui16Value) = 0;
    virtual HRESULT Add_Int16(int16_t i16Value) = 0;
    virtual HRESULT Add_uInt32(uint32_t ui32Value) = 0;
    virtual HRESULT Add_Int32(int32_t i32Value) = 0;
    virtual HRESULT Add_uInt64(uint64_t ui64Value) = 0;
    virtual HRESULT Add_Int64(int64_t i64Value) = 0;
    virtual HRESULT Add_Float(float fValue) = 0;
    virtual HRESULT Add_Double(double dValue) = 0;
    virtual HRESULT Add_String(BSTR bsValue) = 0;
    virtual HRESULT Add_Buffer(uint32_t ui32ValueLen, const uint8_t* pbyteValue) = 0;
    virtual HRESULT Add_Interface(REFIID riid, IUnknown* pInkValue) = 0;
    virtual HRESULT Add_IXData(IXData* pValue) = 0;
    virtual HRESULT Add_IXDataArray(IXDataArray* pValue) = 0;
    // The Insert methods take the index by pointer, whereas the getters, Swap_Element and
    // Remove_Element take it by value. Give each call its own variable, and do not assume a loop
    // counter passed here comes back unchanged.
    virtual HRESULT Insert_Bool(uint32_t* pui32Index, int32_t bValue) = 0;
    virtual HRESULT Insert_uInt8(uint32_t* pui32Index, uint8_t ui8Value) = 0;
    virtual HRESULT Insert_Int8(uint32_t* pui32Index, int8_t i8Value) = 0;
    virtual HRESULT Insert_uInt16(uint32_t* pui32Index, uint16_t ui16Value) = 0;
    virtual HRESULT Insert_Int16(uint32_t* pui32Index, int16_t i16Value) = 0;
    virtual HRESULT Insert_uInt32(uint32_t* pui32Index, uint32_t ui32Value) = 0;
    virtual HRESULT Insert_Int32(uint32_t* pui32Index, int32_t i32Value) = 0;
    virtual HRESULT Insert_uInt64(uint32_t* pui32Index, uint64_t ui64Value) = 0;
    virtual HRESULT Insert_Int64(uint32_t* pui32Index, int64_t i64Value) = 0;
    virtual HRESULT Insert_Float(uint32_t* pui32Index, float fValue) = 0;
    virtual HRESULT Insert_Double(uint32_t* pui32Index, double dValue) = 0;
    virtual HRESULT Insert_String(uint32_t* pui32Index, BSTR bsValue) = 0;
    virtual HRESULT Insert_Buffer(uint32_t* pui32Index, uint32_t ui32ValueLen, const uint8_t* pbyteValue) = 0;
    virtual HRESULT Insert_Interface(uint32_t* pui32Index, REFIID riid, IUnknown* pInkValue) = 0;
    virtual HRESULT Insert_IXData(uint32_t* pui32Index, IXData* pValue) = 0;
    virtual HRESULT Insert_IXDataArray(uint32_t* pui32Index, IXDataArray* pValue) = 0;
    virtual HRESULT Swap_Element(uint32_t ui32Index1, uint32_t ui32Index2) = 0;
    virtual HRESULT Get_ElementCount(uint32_t* pui32Count) = 0;
    virtual HRESULT Remove_Element(uint32_t ui32Index) = 0;
    // Takes no index: one tag answers for the whole array, since its elements share a type.
    virtual HRESULT Get_Type(IXDATA_TYPE* eType) = 0;
    virtual HRESULT Get_ReadTime(uint32_t* pu32Time) = 0;
    virtual HRESULT Get_WriteTime(uint32_t* pu32Time) = 0;
    virtual HRESULT Set_ReadTime(uint32_t u32Time) = 0;
    virtual HRESULT Set_WriteTime(uint32_t u32Time) = 0;
    virtual HRESULT Get_Bool(uint32_t ui32Index, int32_t* pbValue) = 0;
    virtual HRESULT Get_uInt8(uint32_t ui32Index, uint8_t* pui8Value) = 0;
    virtual HRESULT Get_Int8(uint32_t ui32Index, int8_t* pi8Value) = 0;
    virtual HRESULT Get_uInt16(uint32_t ui32Index, uint16_t* pui16Value) = 0;
    virtual HRESULT Get_Int16(uint32_t ui32Index, int16_t* pi16Value) = 0;
    virtual HRESULT Get_uInt32(uint32_t ui32Index, uint32_t* pui32Value) = 0;
    virtual HRESULT Get_Int32(uint32_t ui32Index, int32_t* pi32Value) = 0;
    virtual HRESULT Get_uInt64(uint32_t ui32Index, uint64_t* pui64Value) = 0;
    virtual HRESULT Get_Int64(uint32_t ui32Index, int64_t* pi64Value) = 0;
    virtual HRESULT Get_Float(uint32_t ui32Index, float* pfValue) = 0;
    virtual HRESULT Get_Double(uint32_t ui32Index, double* pdValue) = 0;
    virtual HRESULT Get_String(uint32_t ui32Index, BSTR* pbsValue) = 0;
    virtual HRESULT Get_BufferLen(uint32_t ui32Index, uint32_t* pui32ValueLen) = 0;
    virtual HRESULT Get_Buffer(uint32_t ui32Index, uint32_t* pui32ValueLen, uint8_t* pbyteValue) = 0;
    virtual HRESULT Get_Interface(uint32_t ui32Index, REFIID riid, void** ppvValue) = 0;
    virtual HRESULT Get_IXData(uint32_t ui32Index, IXData** ppValue) = 0;
    virtual HRESULT Get_IXDataArray(uint32_t ui32Index, IXDataArray** ppValue) = 0;
    virtual HRESULT From_Stream(uint32_t* pui32StreamLen, const uint8_t* pui8Stream) = 0;
    // As with IXData, the target array has to exist before the call.
    virtual HRESULT To_Clone(IXDataArray* pIXDataArray) = 0;
    virtual HRESULT To_StreamLen(uint32_t* pui32StreamLen) = 0;
    virtual HRESULT To_Stream(uint32_t* pui32StreamLen, uint8_t* pui8Stream) = 0;
    virtual HRESULT Set_ThreadSafeMode(int32_t bSafe) = 0;

protected:
    ~IXDataArray() = default;
};

// Placed beside the interface so that whoever sees IXData also sees its IID; a specialisation must
// be declared before anything instantiates the template for that type.
template <>
struct platform::com::InterfaceId<IXData> {
    // The constant has internal linkage, so its address can differ between source files. Compare
    // IIDs by value, not by address.
    static const IID& get() { return IID_IXData; }
};
template <>
struct platform::com::InterfaceId<IXDataArray> {
    static const IID& get() { return IID_IXDataArray; }
};
