#pragma once
// Wrappers that hold one XData object or one array and forward typed reads and
// writes to the flat functions. A wrapper on the wrong kind of node throws the
// HRESULT E_ACCESSDENIED as a long, before changing anything.

#include <Common/xdata/xdatautil.h>

#include <initializer_list>

namespace Util::XData {

class ValueBase {
public:
    ValueBase();
    ValueBase(IXData* object);      // NOLINT: implicit, as callers pass nodes directly
    ValueBase(IXDataArray* array);  // NOLINT
    ValueBase(const ValueBase& other);
    virtual ~ValueBase();

    void Assign(IXData* object);
    void Assign(IXDataArray* array);
    void Assign(const ValueBase& other);
    ValueBase& operator=(IXData* object);
    ValueBase& operator=(IXDataArray* array);
    ValueBase& operator=(const ValueBase& other);

    int IsNull() const;
    void Reset();
    // An empty wrapper answers 1 to both.
    int IsObject() const;
    int IsArray() const;

    operator IXData*() const;
    operator IXDataArray*() const;
    // The slot itself, for creators and getters that store a pointer with its
    // own reference; only for empty wrappers.
    operator IXData**();
    operator IXDataArray**();

    static ValueBase CreateObject(int threadSafe);
    static ValueBase CreateArray(int threadSafe);

    ValueBase Clone(int* success) const;
    CString Dump(int* success) const;

protected:
    struct Holder;
    Holder* m_holder;
};

class Value : public ValueBase {
public:
    Value();
    Value(IXData* object);          // NOLINT
    Value(IXDataArray* array);      // NOLINT
    Value(const ValueBase& other);  // NOLINT
    Value(const Value& other);
    Value(Value&& other);
    // Builds an empty wrapper; the list is not looked at.
    Value(std::initializer_list<int>);
    ~Value() override;

    Value& operator=(IXData* object);
    Value& operator=(IXDataArray* array);
    Value& operator=(const ValueBase& other);
    Value& operator=(const Value& other);
    Value& operator=(Value&& other);
    // Assigning a brace list empties the wrapper.
    Value& operator=(std::initializer_list<int>);

#define KM_VALUE_FAMILY(Kind, T, Arg)                                                                                \
    T Get##Kind(const wchar_t* name, Arg defaultValue, int convert, int* success) const;                             \
    T Get##Kind(uint32_t index, Arg defaultValue, int convert, int* success) const;                                  \
    int Set##Kind(const wchar_t* name, Arg value);                                                                   \
    int Set##Kind(uint32_t index, Arg value);                                                                        \
    int Append##Kind(Arg value);
    KM_XDATA_KINDS(KM_VALUE_FAMILY)
#undef KM_VALUE_FAMILY

    int GetObjectW(const wchar_t* name, IXData** child) const;
    int GetObjectW(uint32_t index, IXData** child) const;
    int GetArray(const wchar_t* name, IXDataArray** child) const;
    int GetArray(uint32_t index, IXDataArray** child) const;
    int SetObject(const wchar_t* name, IXData* child);
    int SetObject(uint32_t index, IXData* child);
    int AppendObject(IXData* child);
    int SetArray(const wchar_t* name, IXDataArray* child);
    int SetArray(uint32_t index, IXDataArray* child);
    int AppendArray(IXDataArray* child);
    int SetObject(const wchar_t* name, const ValueBase& child);
    int SetObject(uint32_t index, const ValueBase& child);
    int SetArray(const wchar_t* name, const ValueBase& child);
    int SetArray(uint32_t index, const ValueBase& child);

    // Generic forms: conversion on, default 0; the trailing int takes no part.
#define KM_VALUE_GENERIC(T)                                                                                          \
    int GetValue(const wchar_t* name, T& out, int unused) const;                                                     \
    int GetValue(uint32_t index, T& out, int unused) const;                                                          \
    int SetValue(const wchar_t* name, T value);                                                                      \
    int SetValue(uint32_t index, T value);                                                                           \
    int AppendValue(T value);
    KM_VALUE_GENERIC(int8_t)
    KM_VALUE_GENERIC(uint8_t)
    KM_VALUE_GENERIC(int16_t)
    KM_VALUE_GENERIC(uint16_t)
    KM_VALUE_GENERIC(int32_t)
    KM_VALUE_GENERIC(uint32_t)
    KM_VALUE_GENERIC(int64_t)
    KM_VALUE_GENERIC(uint64_t)
    KM_VALUE_GENERIC(float)
    KM_VALUE_GENERIC(double)
#undef KM_VALUE_GENERIC
    int GetValue(const wchar_t* name, CString& out, int unused) const;
    int GetValue(uint32_t index, CString& out, int unused) const;
    int SetValue(const wchar_t* name, const CString& value);
    int SetValue(uint32_t index, const CString& value);
    int AppendValue(const CString& value);
    int GetValue(const wchar_t* name, ValueBase& out, int unused) const;
    int GetValue(uint32_t index, ValueBase& out, int unused) const;
    int SetValue(const wchar_t* name, const ValueBase& value);
    int SetValue(uint32_t index, const ValueBase& value);
    int AppendValue(const ValueBase& value);

    int IsMember(const wchar_t* name) const;
    int IsMember(uint32_t index) const;
    int RemoveMember(const wchar_t* name);
    int RemoveMember(uint32_t index);
    IXDATA_TYPE GetMemberType(const wchar_t* name) const;
    IXDATA_TYPE GetMemberType(uint32_t index) const;
    uint32_t GetMemberCount() const;

private:
    int InitObject();
    int InitArray();
    void NeedObject() const;
    void NeedArray() const;
    IXData* Obj() const { return static_cast<IXData*>(*this); }
    IXDataArray* Arr() const { return static_cast<IXDataArray*>(*this); }
};

} // namespace Util::XData
