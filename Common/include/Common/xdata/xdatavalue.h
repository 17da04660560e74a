/*
 * Splits the work in two: a base class holds the node, converts to and from raw pointers and
 * creates, clones or dumps nodes, and a derived class reads and writes typed content through it.
 * The typed calls come in groups of get, set and append, where a name addresses a member of an
 * object and an index an element of an array. Getters return the value and report through success,
 * while setters report through their int result. Because raw pointers and wrappers convert into
 * each other implicitly, overload choice decides much of what a call does, so adding or removing
 * an overload can silently redirect callers.
 */
#pragma once
// Wrappers that hold one XData object or one array and forward typed reads and
// writes to the flat functions. A wrapper on the wrong kind of node throws the
// HRESULT E_ACCESSDENIED as a long, before changing anything.

#include <Common/xdata/xdatautil.h>

#include <initializer_list>

namespace Util::XData {

// The virtual destructor allows a Value to be deleted through a ValueBase pointer. Declaring the
// copy operations suppresses the implicit moves, so moving a plain ValueBase makes a copy; Value
// declares moves of its own.
class ValueBase {
public:
    ValueBase();
    // Passing a bare nullptr does not compile, since it fits this constructor and the array one
    // equally well. Use the default constructor or a typed null pointer.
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

    // Ask this before IsObject or IsArray when the kind matters, because an answer of 1 from
    // either does not prove that a node is held.
    int IsNull() const;
    void Reset();
    // An empty wrapper answers 1 to both.
    int IsObject() const;
    int IsArray() const;

    // These conversions let a wrapper stand where a raw node pointer is expected. As several
    // pointer conversions exist, a test such as if (value) is ambiguous and does not compile; use
    // IsNull instead.
    operator IXData*() const;
    operator IXDataArray*() const;
    // The slot itself, for creators and getters that store a pointer with its
    // own reference; only for empty wrappers.
    operator IXData**();
    // Not const, unlike the plain pointer conversions, so a const wrapper cannot be used as an
    // output slot.
    operator IXDataArray**();

    // The creators return a ValueBase, which has no typed accessors. Store the result in a Value
    // to read or write members.
    static ValueBase CreateObject(int threadSafe);
    static ValueBase CreateArray(int threadSafe);

    // Also returns the base type, so a clone has to be put into a Value before its content can be
    // read by name or index.
    ValueBase Clone(int* success) const;
    CString Dump(int* success) const;

protected:
    // An incomplete type here, so code that includes this header does not depend on the layout of
    // the holder and need not be rebuilt in step with its fields.
    struct Holder;
    Holder* m_holder;
};

// Adds no data members to ValueBase. Copying a Value into a ValueBase therefore slices off nothing
// but the typed interface, and going back through the ValueBase constructor is equally lossless.
class Value : public ValueBase {
public:
    // Empty braces, as in Value{}, select this constructor and not the one taking a brace list.
    Value();
    Value(IXData* object);          // NOLINT
    Value(IXDataArray* array);      // NOLINT
    // Accepts what CreateObject, CreateArray and Clone return, which makes Value v =
    // Value::CreateObject(1) work.
    Value(const ValueBase& other);  // NOLINT
    Value(const Value& other);
    // Not declared noexcept, so a std::vector of Value copies its elements when it grows instead
    // of moving them.
    Value(Value&& other);
    // Builds an empty wrapper; the list is not looked at.
    Value(std::initializer_list<int>);
    ~Value() override;

    // Assigning nullptr is ambiguous between the two pointer overloads. Writing v = {} compiles,
    // because a conversion to an initializer list ranks ahead of the others, and it ends in the
    // overload that empties the wrapper.
    Value& operator=(IXData* object);
    Value& operator=(IXDataArray* array);
    Value& operator=(const ValueBase& other);
    Value& operator=(const Value& other);
    Value& operator=(Value&& other);
    // Assigning a brace list empties the wrapper.
    Value& operator=(std::initializer_list<int>);

    // The returned value alone cannot tell a stored value from the fallback: with defaultValue 0,
    // a result of 0 may be either. Callers that care have to look at success.
    int GetBOOL(const wchar_t* name, int defaultValue, int convert, int* success) const;
    // A literal 0 as index is ambiguous, since it converts equally well to a null name and to
    // uint32_t. Write 0u; a literal 1 has no such problem because it is not a null pointer
    // constant.
    int GetBOOL(uint32_t index, int defaultValue, int convert, int* success) const;
    int SetBOOL(const wchar_t* name, int value);
    int SetBOOL(uint32_t index, int value);
    int AppendBOOL(int value);
    int8_t GetINT8(const wchar_t* name, int8_t defaultValue, int convert, int* success) const;
    int8_t GetINT8(uint32_t index, int8_t defaultValue, int convert, int* success) const;
    int SetINT8(const wchar_t* name, int8_t value);
    int SetINT8(uint32_t index, int8_t value);
    int AppendINT8(int8_t value);
    uint8_t GetUINT8(const wchar_t* name, uint8_t defaultValue, int convert, int* success) const;
    uint8_t GetUINT8(uint32_t index, uint8_t defaultValue, int convert, int* success) const;
    int SetUINT8(const wchar_t* name, uint8_t value);
    int SetUINT8(uint32_t index, uint8_t value);
    int AppendUINT8(uint8_t value);
    int16_t GetINT16(const wchar_t* name, int16_t defaultValue, int convert, int* success) const;
    int16_t GetINT16(uint32_t index, int16_t defaultValue, int convert, int* success) const;
    int SetINT16(const wchar_t* name, int16_t value);
    int SetINT16(uint32_t index, int16_t value);
    int AppendINT16(int16_t value);
    uint16_t GetUINT16(const wchar_t* name, uint16_t defaultValue, int convert, int* success) const;
    uint16_t GetUINT16(uint32_t index, uint16_t defaultValue, int convert, int* success) const;
    int SetUINT16(const wchar_t* name, uint16_t value);
    int SetUINT16(uint32_t index, uint16_t value);
    int AppendUINT16(uint16_t value);
    int32_t GetINT32(const wchar_t* name, int32_t defaultValue, int convert, int* success) const;
    int32_t GetINT32(uint32_t index, int32_t defaultValue, int convert, int* success) const;
    int SetINT32(const wchar_t* name, int32_t value);
    int SetINT32(uint32_t index, int32_t value);
    int AppendINT32(int32_t value);
    uint32_t GetUINT32(const wchar_t* name, uint32_t defaultValue, int convert, int* success) const;
    uint32_t GetUINT32(uint32_t index, uint32_t defaultValue, int convert, int* success) const;
    int SetUINT32(const wchar_t* name, uint32_t value);
    int SetUINT32(uint32_t index, uint32_t value);
    int AppendUINT32(uint32_t value);
    int64_t GetINT64(const wchar_t* name, int64_t defaultValue, int convert, int* success) const;
    int64_t GetINT64(uint32_t index, int64_t defaultValue, int convert, int* success) const;
    int SetINT64(const wchar_t* name, int64_t value);
    int SetINT64(uint32_t index, int64_t value);
    int AppendINT64(int64_t value);
    uint64_t GetUINT64(const wchar_t* name, uint64_t defaultValue, int convert, int* success) const;
    uint64_t GetUINT64(uint32_t index, uint64_t defaultValue, int convert, int* success) const;
    int SetUINT64(const wchar_t* name, uint64_t value);
    int SetUINT64(uint32_t index, uint64_t value);
    int AppendUINT64(uint64_t value);
    float GetFLOAT(const wchar_t* name, float defaultValue, int convert, int* success) const;
    float GetFLOAT(uint32_t index, float defaultValue, int convert, int* success) const;
    int SetFLOAT(const wchar_t* name, float value);
    int SetFLOAT(uint32_t index, float value);
    int AppendFLOAT(float value);
    double GetDOUBLE(const wchar_t* name, double defaultValue, int convert, int* success) const;
    double GetDOUBLE(uint32_t index, double defaultValue, int convert, int* success) const;
    int SetDOUBLE(const wchar_t* name, double value);
    int SetDOUBLE(uint32_t index, double value);
    int AppendDOUBLE(double value);
    CString GetCString(const wchar_t* name, const CString& defaultValue, int convert, int* success) const;
    CString GetCString(uint32_t index, const CString& defaultValue, int convert, int* success) const;
    int SetCString(const wchar_t* name, const CString& value);
    int SetCString(uint32_t index, const CString& value);
    int AppendCString(const CString& value);

    // The pointer stored in child comes with a reference of its own. A caller using a raw pointer
    // has to release it, whereas an empty wrapper passed as child converts to its slot and takes
    // the reference over.
    int GetObjectW(const wchar_t* name, IXData** child) const;
    int GetObjectW(uint32_t index, IXData** child) const;
    int GetArray(const wchar_t* name, IXDataArray** child) const;
    int GetArray(uint32_t index, IXDataArray** child) const;
    int SetObject(const wchar_t* name, IXData* child);
    int SetObject(uint32_t index, IXData* child);
    // There is no ValueBase form of the append calls for nodes, so a wrapper passed here goes
    // through its conversion to a raw pointer.
    int AppendObject(IXData* child);
    int SetArray(const wchar_t* name, IXDataArray* child);
    int SetArray(uint32_t index, IXDataArray* child);
    int AppendArray(IXDataArray* child);
    // For a Value argument this overload wins over the raw pointer one: binding to a base class
    // reference is a standard conversion and ranks ahead of the user-defined conversion to
    // IXData*.
    int SetObject(const wchar_t* name, const ValueBase& child);
    int SetObject(uint32_t index, const ValueBase& child);
    int SetArray(const wchar_t* name, const ValueBase& child);
    int SetArray(uint32_t index, const ValueBase& child);

    // Generic forms: conversion on, default 0; the trailing int takes no part.
    int GetValue(const wchar_t* name, int8_t& out, int unused) const;
    // The type of out selects the read and has to match exactly, because a non-const reference
    // does not bind through a conversion. An int variable thus goes to the int32_t form.
    int GetValue(uint32_t index, int8_t& out, int unused) const;
    // The type of the argument selects the overload: 5 goes to int32_t, 5.0 to double, and true is
    // promoted to int and also goes to int32_t, so a flag needs SetBOOL. A type that matches none
    // exactly, such as long long where int64_t is long, is ambiguous.
    int SetValue(const wchar_t* name, int8_t value);
    int SetValue(uint32_t index, int8_t value);
    int AppendValue(int8_t value);
    int GetValue(const wchar_t* name, uint8_t& out, int unused) const;
    int GetValue(uint32_t index, uint8_t& out, int unused) const;
    int SetValue(const wchar_t* name, uint8_t value);
    int SetValue(uint32_t index, uint8_t value);
    int AppendValue(uint8_t value);
    int GetValue(const wchar_t* name, int16_t& out, int unused) const;
    int GetValue(uint32_t index, int16_t& out, int unused) const;
    int SetValue(const wchar_t* name, int16_t value);
    int SetValue(uint32_t index, int16_t value);
    int AppendValue(int16_t value);
    int GetValue(const wchar_t* name, uint16_t& out, int unused) const;
    int GetValue(uint32_t index, uint16_t& out, int unused) const;
    int SetValue(const wchar_t* name, uint16_t value);
    int SetValue(uint32_t index, uint16_t value);
    int AppendValue(uint16_t value);
    int GetValue(const wchar_t* name, int32_t& out, int unused) const;
    int GetValue(uint32_t index, int32_t& out, int unused) const;
    int SetValue(const wchar_t* name, int32_t value);
    int SetValue(uint32_t index, int32_t value);
    int AppendValue(int32_t value);
    int GetValue(const wchar_t* name, uint32_t& out, int unused) const;
    int GetValue(uint32_t index, uint32_t& out, int unused) const;
    int SetValue(const wchar_t* name, uint32_t value);
    int SetValue(uint32_t index, uint32_t value);
    int AppendValue(uint32_t value);
    int GetValue(const wchar_t* name, int64_t& out, int unused) const;
    int GetValue(uint32_t index, int64_t& out, int unused) const;
    int SetValue(const wchar_t* name, int64_t value);
    int SetValue(uint32_t index, int64_t value);
    int AppendValue(int64_t value);
    int GetValue(const wchar_t* name, uint64_t& out, int unused) const;
    int GetValue(uint32_t index, uint64_t& out, int unused) const;
    int SetValue(const wchar_t* name, uint64_t value);
    int SetValue(uint32_t index, uint64_t value);
    int AppendValue(uint64_t value);
    int GetValue(const wchar_t* name, float& out, int unused) const;
    int GetValue(uint32_t index, float& out, int unused) const;
    int SetValue(const wchar_t* name, float value);
    int SetValue(uint32_t index, float value);
    int AppendValue(float value);
    int GetValue(const wchar_t* name, double& out, int unused) const;
    int GetValue(uint32_t index, double& out, int unused) const;
    int SetValue(const wchar_t* name, double value);
    int SetValue(uint32_t index, double value);
    int AppendValue(double value);
    int GetValue(const wchar_t* name, CString& out, int unused) const;
    int GetValue(uint32_t index, CString& out, int unused) const;
    int SetValue(const wchar_t* name, const CString& value);
    int SetValue(uint32_t index, const CString& value);
    int AppendValue(const CString& value);
    // Takes a child of either kind, and a Value can be passed since it derives from ValueBase.
    // Check the kind afterwards with IsObject or IsArray.
    int GetValue(const wchar_t* name, ValueBase& out, int unused) const;
    int GetValue(uint32_t index, ValueBase& out, int unused) const;
    // Raw node pointers can reach this overload too, through the implicit constructors of
    // ValueBase.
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
    // Not const, so the const readers cannot call this pair; they are left with NeedObject and
    // NeedArray.
    int InitObject();
    int InitArray();
    // Returns nothing, so a failed check can show itself only as an exception. Code after the call
    // may rely on the kind of the node.
    void NeedObject() const;
    void NeedArray() const;
    // The cast names the target type to pick one conversion operator out of the four; inside a
    // const method the two slot conversions are not candidates at all.
    IXData* Obj() const { return static_cast<IXData*>(*this); }
    IXDataArray* Arr() const { return static_cast<IXDataArray*>(*this); }
};

} // namespace Util::XData
