#pragma once
// The two container classes behind IXData and IXDataArray.

#include "xthunk.h"

#include <Common/xdata/ixdata.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Takes the container's lock only in thread-safe mode; the flag is read once
// at entry.
class CXModeLock {
public:
    CXModeLock(std::recursive_mutex& lock, const std::atomic<int32_t>& safe) : m_lock(safe.load() ? &lock : nullptr)
    {
        if (m_lock)
            m_lock->lock();
    }
    ~CXModeLock()
    {
        if (m_lock)
            m_lock->unlock();
    }
    CXModeLock(const CXModeLock&) = delete;
    CXModeLock& operator=(const CXModeLock&) = delete;

private:
    std::recursive_mutex* m_lock;
};

// Objects alive in this library; the server may unload only at zero.
std::atomic<long>& CommonModuleLockCount();

class CXData final : public platform::com::ObjectImpl<IXData>, public CXAllocPolicy {
public:
    CXData();
    ~CXData() override;

    HRESULT Set_Bool(const wchar_t* pszName, int32_t bValue) override;
    HRESULT Get_Bool(const wchar_t* pszName, int32_t* pbValue) override;
    HRESULT Set_uInt8(const wchar_t* pszName, uint8_t v) override;
    HRESULT Set_Int8(const wchar_t* pszName, int8_t v) override;
    HRESULT Get_uInt8(const wchar_t* pszName, uint8_t* v) override;
    HRESULT Get_Int8(const wchar_t* pszName, int8_t* v) override;
    HRESULT Set_uInt16(const wchar_t* pszName, uint16_t v) override;
    HRESULT Set_Int16(const wchar_t* pszName, int16_t v) override;
    HRESULT Get_uInt16(const wchar_t* pszName, uint16_t* v) override;
    HRESULT Get_Int16(const wchar_t* pszName, int16_t* v) override;
    HRESULT Set_uInt32(const wchar_t* pszName, uint32_t v) override;
    HRESULT Set_Int32(const wchar_t* pszName, int32_t v) override;
    HRESULT Get_uInt32(const wchar_t* pszName, uint32_t* v) override;
    HRESULT Get_Int32(const wchar_t* pszName, int32_t* v) override;
    HRESULT Set_uInt64(const wchar_t* pszName, uint64_t v) override;
    HRESULT Set_Int64(const wchar_t* pszName, int64_t v) override;
    HRESULT Get_uInt64(const wchar_t* pszName, uint64_t* v) override;
    HRESULT Get_Int64(const wchar_t* pszName, int64_t* v) override;
    HRESULT Set_Float(const wchar_t* pszName, float v) override;
    HRESULT Set_Double(const wchar_t* pszName, double v) override;
    HRESULT Get_Float(const wchar_t* pszName, float* v) override;
    HRESULT Get_Double(const wchar_t* pszName, double* v) override;
    HRESULT Set_String(const wchar_t* pszName, BSTR bsValue) override;
    HRESULT Set_Buffer(const wchar_t* pszName, uint32_t len, const uint8_t* bytes) override;
    HRESULT Set_UniqueBuffer(const wchar_t* pszName, uint32_t len, uint8_t* block) override;
    HRESULT Get_String(const wchar_t* pszName, BSTR* pbsValue) override;
    HRESULT Get_BufferLen(const wchar_t* pszName, uint32_t* len) override;
    HRESULT Get_Buffer(const wchar_t* pszName, uint32_t* len, uint8_t* bytes) override;
    HRESULT Get_UniqueBuffer(const wchar_t* pszName, uint32_t* len, uint8_t** block) override;
    HRESULT Set_Interface(const wchar_t* pszName, REFIID riid, IUnknown* pInkValue) override;
    HRESULT Set_IXData(const wchar_t* pszName, IXData* pValue) override;
    HRESULT Set_IXDataArray(const wchar_t* pszName, IXDataArray* pValue) override;
    HRESULT Get_Interface(const wchar_t* pszName, REFIID riid, void** ppvValue) override;
    HRESULT Get_IXData(const wchar_t* pszName, IXData** ppValue) override;
    HRESULT Get_IXDataArray(const wchar_t* pszName, IXDataArray** ppValue) override;
    HRESULT Get_ElementCount(uint32_t* pui32Count) override;
    HRESULT Get_FieldMeta(uint32_t ui32Index, IXDATA_TYPE* eType, BSTR* pbsValue) override;
    HRESULT Get_Type(const wchar_t* pszName, IXDATA_TYPE* eType) override;
    HRESULT Get_ReadTime(uint32_t* pu32Time) override;
    HRESULT Get_WriteTime(uint32_t* pu32Time) override;
    HRESULT Set_ReadTime(uint32_t u32Time) override;
    HRESULT Set_WriteTime(uint32_t u32Time) override;
    HRESULT From_Stream(uint32_t* pui32StreamLen, const uint8_t* pui8Stream) override;
    HRESULT To_Clone(IXData* pIXData) override;
    HRESULT To_StreamLen(uint32_t* pui32StreamLen) override;
    HRESULT To_Stream(uint32_t* pui32StreamLen, uint8_t* pui8Stream) override;
    HRESULT Set_ThreadSafeMode(int32_t bSafe) override;

    // Replaces every member by cells read from a stream (reader's side).
    void AdoptCells(CXCells& cells);
    // Appends the nested objects and arrays, each with a reference the
    // caller releases.
    void CollectChildren(std::vector<IUnknown*>& out);

private:
    template <class T>
    HRESULT SetScalar(const wchar_t* name, IXDATA_TYPE type, T value);
    template <class T>
    HRESULT GetScalar(const wchar_t* name, IXDATA_TYPE type, T* out);
    template <class Store>
    HRESULT SetWith(const wchar_t* name, Store store);
    // The member cell of that type, or null (E_INVALIDARG); moves the read time.
    CXThunk* FindForRead(const wchar_t* name, IXDATA_TYPE type);
    CXThunk* FindByInterned(const wchar_t* interned);
    HRESULT TimeOf(bool read, uint32_t* out);
    HRESULT SetTime(bool read, uint32_t value);

    CXCells m_cells;
    int64_t m_readTime = 0;
    int64_t m_writeTime = 0;
    std::atomic<int32_t> m_threadSafe{0};
    std::recursive_mutex m_lock;
};

class CXDataArray final : public platform::com::ObjectImpl<IXDataArray>, public CXAllocPolicy {
public:
    CXDataArray();
    ~CXDataArray() override;

    HRESULT Add_Bool(int32_t v) override;
    HRESULT Add_uInt8(uint8_t v) override;
    HRESULT Add_Int8(int8_t v) override;
    HRESULT Add_uInt16(uint16_t v) override;
    HRESULT Add_Int16(int16_t v) override;
    HRESULT Add_uInt32(uint32_t v) override;
    HRESULT Add_Int32(int32_t v) override;
    HRESULT Add_uInt64(uint64_t v) override;
    HRESULT Add_Int64(int64_t v) override;
    HRESULT Add_Float(float v) override;
    HRESULT Add_Double(double v) override;
    HRESULT Add_String(BSTR v) override;
    HRESULT Add_Buffer(uint32_t len, const uint8_t* bytes) override;
    HRESULT Add_Interface(REFIID riid, IUnknown* v) override;
    HRESULT Add_IXData(IXData* v) override;
    HRESULT Add_IXDataArray(IXDataArray* v) override;
    HRESULT Insert_Bool(uint32_t* idx, int32_t v) override;
    HRESULT Insert_uInt8(uint32_t* idx, uint8_t v) override;
    HRESULT Insert_Int8(uint32_t* idx, int8_t v) override;
    HRESULT Insert_uInt16(uint32_t* idx, uint16_t v) override;
    HRESULT Insert_Int16(uint32_t* idx, int16_t v) override;
    HRESULT Insert_uInt32(uint32_t* idx, uint32_t v) override;
    HRESULT Insert_Int32(uint32_t* idx, int32_t v) override;
    HRESULT Insert_uInt64(uint32_t* idx, uint64_t v) override;
    HRESULT Insert_Int64(uint32_t* idx, int64_t v) override;
    HRESULT Insert_Float(uint32_t* idx, float v) override;
    HRESULT Insert_Double(uint32_t* idx, double v) override;
    HRESULT Insert_String(uint32_t* idx, BSTR v) override;
    HRESULT Insert_Buffer(uint32_t* idx, uint32_t len, const uint8_t* bytes) override;
    HRESULT Insert_Interface(uint32_t* idx, REFIID riid, IUnknown* v) override;
    HRESULT Insert_IXData(uint32_t* idx, IXData* v) override;
    HRESULT Insert_IXDataArray(uint32_t* idx, IXDataArray* v) override;
    HRESULT Swap_Element(uint32_t a, uint32_t b) override;
    HRESULT Get_ElementCount(uint32_t* pui32Count) override;
    HRESULT Remove_Element(uint32_t ui32Index) override;
    HRESULT Get_Type(IXDATA_TYPE* eType) override;
    HRESULT Get_ReadTime(uint32_t* pu32Time) override;
    HRESULT Get_WriteTime(uint32_t* pu32Time) override;
    HRESULT Set_ReadTime(uint32_t u32Time) override;
    HRESULT Set_WriteTime(uint32_t u32Time) override;
    HRESULT Get_Bool(uint32_t i, int32_t* v) override;
    HRESULT Get_uInt8(uint32_t i, uint8_t* v) override;
    HRESULT Get_Int8(uint32_t i, int8_t* v) override;
    HRESULT Get_uInt16(uint32_t i, uint16_t* v) override;
    HRESULT Get_Int16(uint32_t i, int16_t* v) override;
    HRESULT Get_uInt32(uint32_t i, uint32_t* v) override;
    HRESULT Get_Int32(uint32_t i, int32_t* v) override;
    HRESULT Get_uInt64(uint32_t i, uint64_t* v) override;
    HRESULT Get_Int64(uint32_t i, int64_t* v) override;
    HRESULT Get_Float(uint32_t i, float* v) override;
    HRESULT Get_Double(uint32_t i, double* v) override;
    HRESULT Get_String(uint32_t i, BSTR* v) override;
    HRESULT Get_BufferLen(uint32_t i, uint32_t* len) override;
    HRESULT Get_Buffer(uint32_t i, uint32_t* len, uint8_t* bytes) override;
    HRESULT Get_Interface(uint32_t i, REFIID riid, void** ppv) override;
    HRESULT Get_IXData(uint32_t i, IXData** ppValue) override;
    HRESULT Get_IXDataArray(uint32_t i, IXDataArray** ppValue) override;
    HRESULT From_Stream(uint32_t* pui32StreamLen, const uint8_t* pui8Stream) override;
    HRESULT To_Clone(IXDataArray* pIXDataArray) override;
    HRESULT To_StreamLen(uint32_t* pui32StreamLen) override;
    HRESULT To_Stream(uint32_t* pui32StreamLen, uint8_t* pui8Stream) override;
    HRESULT Set_ThreadSafeMode(int32_t bSafe) override;

    // Replaces every element by cells read from a stream (reader's side).
    void AdoptCells(CXCells& cells);
    void CollectChildren(std::vector<IUnknown*>& out);

private:
    template <class Store>
    HRESULT InsertWith(uint32_t* index, IXDATA_TYPE type, Store store);
    template <class T>
    HRESULT InsertScalar(uint32_t* index, IXDATA_TYPE type, T value);
    template <class T>
    HRESULT GetScalar(uint32_t index, IXDATA_TYPE type, T* out);
    CXThunk* FindForRead(uint32_t index, IXDATA_TYPE type);
    HRESULT TimeOf(bool read, uint32_t* out);
    HRESULT SetTime(bool read, uint32_t value);

    IXDATA_TYPE m_type = IXDATA_TYPE_NONE;
    int64_t m_readTime = 0;
    int64_t m_writeTime = 0;
    CXCells m_cells;
    std::atomic<int32_t> m_threadSafe{0};
    std::recursive_mutex m_lock;
};

// True when storing child into container would make a cycle: child is the
// container or holds it somewhere below. Looks into one container at a time,
// so no two containers' locks are ever held together.
bool XWouldCycle(const IUnknown* container, IUnknown* child);

// Creation without activation; the result carries one reference.
IXData* NewXData();
IXDataArray* NewXDataArray();
