#pragma once
// Flat functions over IXData / IXDataArray: creation without activation,
// plain and converting reads, typed writes, copies, streams and the JSON dump.
// Results are 1 / 0 unless noted; out arguments are written on success only.

#include <Common/xdata/ixdata.h>

#include <platform/cstring.h>

#include <cstdint>

namespace Util::XData {

// Stores a new object (one reference for the caller) in *ppXData, null when
// none could be made; threadSafe non-zero switches its thread-safe mode on.
int CreateIXData(IXData** ppXData, int threadSafe);
int CreateIXDataArray(IXDataArray** ppXDataArray, int threadSafe);
// As above, but a null out pointer returns 0.
int CreateXData(IXData** ppXData, int threadSafe);
int CreateXDataArray(IXDataArray** ppXDataArray, int threadSafe);

// Plain reads and writes by name, no conversion.
int GetIXDataBool(IXData* p, const wchar_t* name, int& value);
int SetIXDataBool(IXData* p, const wchar_t* name, int value);
int GetIXDataI8(IXData* p, const wchar_t* name, int8_t& value);
int SetIXDataI8(IXData* p, const wchar_t* name, int8_t value);
int GetIXDataU8(IXData* p, const wchar_t* name, uint8_t& value);
int SetIXDataU8(IXData* p, const wchar_t* name, uint8_t value);
int GetIXDataI16(IXData* p, const wchar_t* name, int16_t& value);
int SetIXDataI16(IXData* p, const wchar_t* name, int16_t value);
int GetIXDataU16(IXData* p, const wchar_t* name, uint16_t& value);
int SetIXDataU16(IXData* p, const wchar_t* name, uint16_t value);
int GetIXDataI32(IXData* p, const wchar_t* name, int32_t& value);
int SetIXDataI32(IXData* p, const wchar_t* name, int32_t value);
int GetIXDataU32(IXData* p, const wchar_t* name, uint32_t& value);
int SetIXDataU32(IXData* p, const wchar_t* name, uint32_t value);
int GetIXDataI64(IXData* p, const wchar_t* name, int64_t& value);
int SetIXDataI64(IXData* p, const wchar_t* name, int64_t value);
int GetIXDataU64(IXData* p, const wchar_t* name, uint64_t& value);
int SetIXDataU64(IXData* p, const wchar_t* name, uint64_t value);
int GetIXDataStr(IXData* p, const wchar_t* name, CString& value);
int SetIXDataStr(IXData* p, const wchar_t* name, CString value);
// The bytes of a BUFFER member as a counted byte string.
int GetIXDataBuf(IXData* p, const wchar_t* name, CStringA& value);
int SetIXDataBuf(IXData* p, const wchar_t* name, const uint8_t* bytes, uint32_t length);
// The block the member holds (not a copy) and its length.
int GetIXDataUniqueBuf(IXData* p, const wchar_t* name, uint8_t*& block, uint32_t& length);
// block comes from CoTaskMemAlloc and passes to the object.
int SetIXDataUniqueBuf(IXData* p, const wchar_t* name, uint8_t* block, uint32_t length);
int GetIXDataArray(IXData* p, const wchar_t* name, IXDataArray** ppArray);

// Typed writes: by name on an object, by index on an array (an index below
// the count replaces, any other appends), and appends.
int SetBOOL(IXData* p, const wchar_t* name, int value);
int SetBOOL(IXDataArray* p, uint32_t index, int value);
int AppendBOOL(IXDataArray* p, int value);
int SetINT8(IXData* p, const wchar_t* name, int8_t value);
int SetINT8(IXDataArray* p, uint32_t index, int8_t value);
int AppendINT8(IXDataArray* p, int8_t value);
int SetUINT8(IXData* p, const wchar_t* name, uint8_t value);
int SetUINT8(IXDataArray* p, uint32_t index, uint8_t value);
int AppendUINT8(IXDataArray* p, uint8_t value);
int SetINT16(IXData* p, const wchar_t* name, int16_t value);
int SetINT16(IXDataArray* p, uint32_t index, int16_t value);
int AppendINT16(IXDataArray* p, int16_t value);
int SetUINT16(IXData* p, const wchar_t* name, uint16_t value);
int SetUINT16(IXDataArray* p, uint32_t index, uint16_t value);
int AppendUINT16(IXDataArray* p, uint16_t value);
int SetINT32(IXData* p, const wchar_t* name, int32_t value);
int SetINT32(IXDataArray* p, uint32_t index, int32_t value);
int AppendINT32(IXDataArray* p, int32_t value);
int SetUINT32(IXData* p, const wchar_t* name, uint32_t value);
int SetUINT32(IXDataArray* p, uint32_t index, uint32_t value);
int AppendUINT32(IXDataArray* p, uint32_t value);
int SetINT64(IXData* p, const wchar_t* name, int64_t value);
int SetINT64(IXDataArray* p, uint32_t index, int64_t value);
int AppendINT64(IXDataArray* p, int64_t value);
int SetUINT64(IXData* p, const wchar_t* name, uint64_t value);
int SetUINT64(IXDataArray* p, uint32_t index, uint64_t value);
int AppendUINT64(IXDataArray* p, uint64_t value);
int SetFLOAT(IXData* p, const wchar_t* name, float value);
int SetFLOAT(IXDataArray* p, uint32_t index, float value);
int AppendFLOAT(IXDataArray* p, float value);
int SetDOUBLE(IXData* p, const wchar_t* name, double value);
int SetDOUBLE(IXDataArray* p, uint32_t index, double value);
int AppendDOUBLE(IXDataArray* p, double value);
int SetCString(IXData* p, const wchar_t* name, const CString& value);
int SetCString(IXDataArray* p, uint32_t index, const CString& value);
int AppendCString(IXDataArray* p, const CString& value);
// Node kinds check the child instead of the name; the parent holds its own reference.
int SetXData(IXData* p, const wchar_t* name, IXData* child);
int SetXData(IXDataArray* p, uint32_t index, IXData* child);
int AppendXData(IXDataArray* p, IXData* child);
int SetXDataArray(IXData* p, const wchar_t* name, IXDataArray* child);
int SetXDataArray(IXDataArray* p, uint32_t index, IXDataArray* child);
int AppendXDataArray(IXDataArray* p, IXDataArray* child);

// Child reads; the child comes with a reference for the caller.
int GetXData(IXData* p, const wchar_t* name, IXData** ppChild);
int GetXData(IXDataArray* p, uint32_t index, IXData** ppChild);
int GetXDataArray(IXData* p, const wchar_t* name, IXDataArray** ppChild);
int GetXDataArray(IXDataArray* p, uint32_t index, IXDataArray** ppChild);

// Converting reads: the member's own type is read as is, other types only
// with convert non-zero; otherwise (and on any failure) the default with the
// success flag 0. GetBOOL by name on a null object gives 0, not the default.
int GetBOOL(IXData* p, const wchar_t* name, int defaultValue, int convert, int* success);
int GetBOOL(IXDataArray* p, uint32_t index, int defaultValue, int convert, int* success);
int8_t GetINT8(IXData* p, const wchar_t* name, int8_t defaultValue, int convert, int* success);
int8_t GetINT8(IXDataArray* p, uint32_t index, int8_t defaultValue, int convert, int* success);
uint8_t GetUINT8(IXData* p, const wchar_t* name, uint8_t defaultValue, int convert, int* success);
uint8_t GetUINT8(IXDataArray* p, uint32_t index, uint8_t defaultValue, int convert, int* success);
int16_t GetINT16(IXData* p, const wchar_t* name, int16_t defaultValue, int convert, int* success);
int16_t GetINT16(IXDataArray* p, uint32_t index, int16_t defaultValue, int convert, int* success);
uint16_t GetUINT16(IXData* p, const wchar_t* name, uint16_t defaultValue, int convert, int* success);
uint16_t GetUINT16(IXDataArray* p, uint32_t index, uint16_t defaultValue, int convert, int* success);
int32_t GetINT32(IXData* p, const wchar_t* name, int32_t defaultValue, int convert, int* success);
int32_t GetINT32(IXDataArray* p, uint32_t index, int32_t defaultValue, int convert, int* success);
uint32_t GetUINT32(IXData* p, const wchar_t* name, uint32_t defaultValue, int convert, int* success);
uint32_t GetUINT32(IXDataArray* p, uint32_t index, uint32_t defaultValue, int convert, int* success);
int64_t GetINT64(IXData* p, const wchar_t* name, int64_t defaultValue, int convert, int* success);
int64_t GetINT64(IXDataArray* p, uint32_t index, int64_t defaultValue, int convert, int* success);
uint64_t GetUINT64(IXData* p, const wchar_t* name, uint64_t defaultValue, int convert, int* success);
uint64_t GetUINT64(IXDataArray* p, uint32_t index, uint64_t defaultValue, int convert, int* success);
float GetFLOAT(IXData* p, const wchar_t* name, float defaultValue, int convert, int* success);
float GetFLOAT(IXDataArray* p, uint32_t index, float defaultValue, int convert, int* success);
double GetDOUBLE(IXData* p, const wchar_t* name, double defaultValue, int convert, int* success);
double GetDOUBLE(IXDataArray* p, uint32_t index, double defaultValue, int convert, int* success);
CString GetCString(IXData* p, const wchar_t* name, const CString& defaultValue, int convert, int* success);
CString GetCString(IXDataArray* p, uint32_t index, const CString& defaultValue, int convert, int* success);

int IsMember(IXData* p, const wchar_t* name);
int IsMember(IXDataArray* p, uint32_t index);
// Objects have no removal: always 0, nothing changes.
int RemoveMember(IXData* p, const wchar_t* name);
int RemoveMember(IXDataArray* p, uint32_t index);
IXDATA_TYPE GetMemberType(IXData* p, const wchar_t* name);
// An array has one element type; the index is not used.
IXDATA_TYPE GetMemberType(IXDataArray* p, uint32_t index);
uint32_t GetMemberCount(IXData* p);
uint32_t GetMemberCount(IXDataArray* p);
// 1 when the tree's write time is non-zero; p must not be null.
int Is_Dirty(IXData* p);

// Deep copies; a copy that fails part-way returns 0 and leaves the partial
// copy in *ppCopy for the caller to release.
int CloneXData(IXData** ppCopy, IXData* source);
int CloneXDataArray(IXDataArray** ppCopy, IXDataArray* source);

int IXData2Stream(IXData* p, CStringA& stream);
int IXDataArray2Stream(IXDataArray* p, CStringA& stream);
int Stream2IXData(CStringA& stream, IXData* p);
int Stream2IXDataArray(uint32_t length, const uint8_t* bytes, IXDataArray* p);

// Indented JSON text of the tree; *success (may be null) is 1 when every
// member was converted. The text is returned in every case.
CString DumpJson(IXData* p, int* success);
CString DumpJson(IXDataArray* p, int* success);

} // namespace Util::XData
