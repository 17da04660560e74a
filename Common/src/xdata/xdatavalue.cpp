/*
 * Wraps reference-counted object and array nodes in a value that normally holds one of the two, or
 * neither when it is null. Copies share the node, while Clone asks for a new one. Reads check the
 * kind and throw when it is the wrong one; writes first turn a null value into the kind they need.
 * Both then pass the raw node to free functions of this namespace, which do the actual work. The
 * kind checks accept a null value as an object and as an array, so the first write decides what it
 * becomes.
 */
#include <Common/xdata/xdatavalue.h>

#include "xdatakinds.h"

namespace Util::XData {

// The constructors, Assign and the Init methods set at most one of the two pointers, and both null
// is the null value. Clone, Dump and GetMemberCount test the object first, so an array stored
// beside an object would go unnoticed there.
struct ValueBase::Holder {
    platform::com::ComPtr<IXData> object;
    platform::com::ComPtr<IXDataArray> array;
};

ValueBase::ValueBase() : m_holder(new Holder) {}

ValueBase::ValueBase(IXData* object) : m_holder(new Holder)
{
    m_holder->object = object;
}

ValueBase::ValueBase(IXDataArray* array) : m_holder(new Holder)
{
    m_holder->array = array;
}

// Copies the two pointers, not the nodes, so a member set through one copy is seen through the
// other. Copies of a null value are not linked in this way: a node that InitObject creates later
// goes into one holder only.
ValueBase::ValueBase(const ValueBase& other) : m_holder(new Holder(*other.m_holder)) {}

ValueBase::~ValueBase()
{
    delete m_holder;
}

void ValueBase::Assign(IXData* object)
{
    // The object is referenced before the array is released, so an object kept alive only by that
    // array survives the switch.
    m_holder->object = object;
    m_holder->array = nullptr;
}

void ValueBase::Assign(IXDataArray* array)
{
    m_holder->object = nullptr;
    m_holder->array = array;
}

// Shares the node of the other value. Both slots are copied, so assigning a null value clears this
// one.
void ValueBase::Assign(const ValueBase& other)
{
    if (this == &other)
        return;
    m_holder->object = other.m_holder->object;
    m_holder->array = other.m_holder->array;
}

ValueBase& ValueBase::operator=(IXData* object)
{
    Assign(object);
    return *this;
}

ValueBase& ValueBase::operator=(IXDataArray* array)
{
    Assign(array);
    return *this;
}

ValueBase& ValueBase::operator=(const ValueBase& other)
{
    Assign(other);
    return *this;
}

int ValueBase::IsNull() const
{
    return !m_holder->object && !m_holder->array ? 1 : 0;
}

void ValueBase::Reset()
{
    m_holder->object = nullptr;
    m_holder->array = nullptr;
}

// Tests for the absence of an array, so a null value answers 1 here and in IsArray too. Testing
// the object pointer instead would make NeedObject throw on a null value.
int ValueBase::IsObject() const
{
    return m_holder->array ? 0 : 1;
}

int ValueBase::IsArray() const
{
    return m_holder->object ? 0 : 1;
}

// The pointer is borrowed: no reference is added for the caller, so it stays good only while
// something else owns the node. An array or a null value gives nullptr.
ValueBase::operator IXData*() const
{
    return m_holder->object.get();
}

ValueBase::operator IXDataArray*() const
{
    return m_holder->array.get();
}

// Exposes the object slot itself, for calls that return a node through an out parameter. The array
// slot is not cleared, so the value must not hold an array at that point, or both slots end up
// set.
ValueBase::operator IXData**()
{
    return &m_holder->object;
}

ValueBase::operator IXDataArray**()
{
    return &m_holder->array;
}

// Here the caller chooses threadSafe, whereas the nodes that InitObject and InitArray create on a
// first write get 0. If p stays null, the result is a null value.
ValueBase ValueBase::CreateObject(int threadSafe)
{
    IXData* p = nullptr;
    CreateXData(&p, threadSafe);
    ValueBase v(p);
    if (p)
        p->Release(); // the wrapper holds its own reference
    return v;
}

ValueBase ValueBase::CreateArray(int threadSafe)
{
    IXDataArray* p = nullptr;
    CreateXDataArray(&p, threadSafe);
    // As in CreateObject, the count goes from 1 to 2 here, and the Release below brings it back to
    // 1.
    ValueBase v(p);
    if (p)
        p->Release();
    return v;
}

// Cloning a null value gives a null value and reports 0, the starting value of ok. A caller that
// must tell this from a failed clone has to ask IsNull first. The success pointer is optional.
ValueBase ValueBase::Clone(int* success) const
{
    ValueBase result;
    int ok = 0;
    if (m_holder->object) {
        IXData* copy = nullptr;
        ok = CloneXData(&copy, m_holder->object);
        // attach takes over the reference that came with the copy. A plain assignment would add a
        // second one and leak the node, since nothing here calls Release.
        result.m_holder->object.attach(copy);
    } else if (m_holder->array) {
        IXDataArray* copy = nullptr;
        ok = CloneXDataArray(&copy, m_holder->array);
        result.m_holder->array.attach(copy);
    }
    if (success)
        *success = ok;
    return result;
}

// A null value has no text: the result is an empty string and success, if given, is set to 0.
CString ValueBase::Dump(int* success) const
{
    if (m_holder->object)
        return DumpJson(m_holder->object.get(), success);
    if (m_holder->array)
        return DumpJson(m_holder->array.get(), success);
    if (success)
        *success = 0;
    return CString();
}

// ---- Value ------------------------------------------------------------------

Value::Value() = default;
Value::Value(IXData* object) : ValueBase(object) {}
Value::Value(IXDataArray* array) : ValueBase(array) {}
Value::Value(const ValueBase& other) : ValueBase(other) {}
Value::Value(const Value& other) : ValueBase(other) {}
// Moving shares like copying: the source keeps its nodes.
Value::Value(Value&& other) : ValueBase(other) {}
// The elements of the list are not read, so any such list builds a null value.
Value::Value(std::initializer_list<int>) {}
Value::~Value() = default;

// The assignment operators are repeated here because those of the base are hidden in a derived
// class and return ValueBase&. With Value& the result can be used directly for further Value
// calls.
Value& Value::operator=(IXData* object)
{
    Assign(object);
    return *this;
}

Value& Value::operator=(IXDataArray* array)
{
    Assign(array);
    return *this;
}

Value& Value::operator=(const ValueBase& other)
{
    Assign(other);
    return *this;
}

Value& Value::operator=(const Value& other)
{
    Assign(other);
    return *this;
}

Value& Value::operator=(Value&& other)
{
    Assign(other);
    return *this;
}

// This overload is the one chosen for v = {}. An empty list would fit both pointer overloads
// equally well, and the language prefers the initializer_list form over them.
Value& Value::operator=(std::initializer_list<int>)
{
    Reset();
    return *this;
}

namespace {
// Throws a plain long, not a std::exception, so a handler has to catch long. The cast fixes the
// thrown type, whatever type the constant has.
[[noreturn]] void AccessDenied()
{
    throw static_cast<long>(E_ACCESSDENIED);
}
} // namespace

// A null value passes, so code after this check may still get a null node from Obj().
void Value::NeedObject() const
{
    if (!IsObject())
        AccessDenied();
}

void Value::NeedArray() const
{
    if (!IsArray())
        AccessDenied();
}

// Returns 0 only when the value holds an array, which is left in place and not replaced. An
// existing object is kept with its members; only a null value asks for a new node.
int Value::InitObject()
{
    if (m_holder->array)
        return 0;
    if (!m_holder->object) {
        IXData* p = nullptr;
        CreateXData(&p, 0);
        m_holder->object.attach(p);
    }
    return 1;
}

// Array counterpart of InitObject. For example, after SetINT32 by name on a null value the value
// holds an object, so a following AppendINT32 gets 0 from here and throws.
int Value::InitArray()
{
    if (m_holder->object)
        return 0;
    if (!m_holder->array) {
        IXDataArray* p = nullptr;
        CreateXDataArray(&p, 0);
        m_holder->array.attach(p);
    }
    return 1;
}

// Defines the accessors of one kind. Reads check with NeedObject or NeedArray and create nothing,
// while writes go through the Init methods and may create the node. The Util::XData:: prefix is
// required: inside a member function the plain name would find the members being defined here,
// which hide the free functions.
#define KM_VALUE_FAMILY(Kind, T, Arg)                                                                                \
    T Value::Get##Kind(const wchar_t* name, Arg def, int convert, int* success) const                                \
    {                                                                                                                \
        NeedObject();                                                                                                \
        return Util::XData::Get##Kind(Obj(), name, def, convert, success);                                           \
    }                                                                                                                \
    T Value::Get##Kind(uint32_t index, Arg def, int convert, int* success) const                                     \
    {                                                                                                                \
        NeedArray();                                                                                                 \
        return Util::XData::Get##Kind(Arr(), index, def, convert, success);                                          \
    }                                                                                                                \
    int Value::Set##Kind(const wchar_t* name, Arg value)                                                             \
    {                                                                                                                \
        if (!InitObject())                                                                                           \
            AccessDenied();                                                                                          \
        return Util::XData::Set##Kind(Obj(), name, value);                                                           \
    }                                                                                                                \
    int Value::Set##Kind(uint32_t index, Arg value)                                                                  \
    {                                                                                                                \
        if (!InitArray())                                                                                            \
            AccessDenied();                                                                                          \
        return Util::XData::Set##Kind(Arr(), index, value);                                                          \
    }                                                                                                                \
    int Value::Append##Kind(Arg value)                                                                               \
    {                                                                                                                \
        if (!InitArray())                                                                                            \
            AccessDenied();                                                                                          \
        return Util::XData::Append##Kind(Arr(), value);                                                              \
    }
// The type of the first argument selects object or array access. Write 0u for the first element,
// because a plain 0 converts equally well to an index and to a null name, and the call would be
// ambiguous.
KM_XDATA_KINDS(KM_VALUE_FAMILY)
#undef KM_VALUE_FAMILY

int Value::GetObjectW(const wchar_t* name, IXData** child) const
{
    NeedObject();
    return GetXData(Obj(), name, child);
}

int Value::GetObjectW(uint32_t index, IXData** child) const
{
    NeedArray();
    return GetXData(Arr(), index, child);
}

int Value::GetArray(const wchar_t* name, IXDataArray** child) const
{
    NeedObject();
    return GetXDataArray(Obj(), name, child);
}

int Value::GetArray(uint32_t index, IXDataArray** child) const
{
    NeedArray();
    return GetXDataArray(Arr(), index, child);
}

int Value::SetObject(const wchar_t* name, IXData* child)
{
    // The setter fails by exception when the value is an array; other failures come back in the
    // return value of SetXData.
    if (!InitObject())
        AccessDenied();
    return SetXData(Obj(), name, child);
}

int Value::SetObject(uint32_t index, IXData* child)
{
    if (!InitArray())
        AccessDenied();
    return SetXData(Arr(), index, child);
}

int Value::AppendObject(IXData* child)
{
    if (!InitArray())
        AccessDenied();
    return AppendXData(Arr(), child);
}

int Value::SetArray(const wchar_t* name, IXDataArray* child)
{
    if (!InitObject())
        AccessDenied();
    return SetXDataArray(Obj(), name, child);
}

int Value::SetArray(uint32_t index, IXDataArray* child)
{
    if (!InitArray())
        AccessDenied();
    return SetXDataArray(Arr(), index, child);
}

int Value::AppendArray(IXDataArray* child)
{
    if (!InitArray())
        AccessDenied();
    return AppendXDataArray(Arr(), child);
}

// The cast picks the object slot. Without it the call would match this same overload and recurse
// without end. A child that holds an array, or nothing, is passed on as nullptr.
int Value::SetObject(const wchar_t* name, const ValueBase& child)
{
    return SetObject(name, static_cast<IXData*>(child));
}

int Value::SetObject(uint32_t index, const ValueBase& child)
{
    return SetObject(index, static_cast<IXData*>(child));
}

// An object child arrives as nullptr here. Use SetValue when the kind of the child is not known
// beforehand.
int Value::SetArray(const wchar_t* name, const ValueBase& child)
{
    return SetArray(name, static_cast<IXDataArray*>(child));
}

int Value::SetArray(uint32_t index, const ValueBase& child)
{
    return SetArray(index, static_cast<IXDataArray*>(child));
}

// The type of out picks the accessor, so an int16_t is read through GetINT16. Conversion is always
// requested, and T{} is only a filler: out is written on success alone, so a caller can preload it
// with its own default and ignore the result.
#define KM_VALUE_GENERIC(T, Kind)                                                                                    \
    int Value::GetValue(const wchar_t* name, T& out, int) const                                                      \
    {                                                                                                                \
        int ok = 0;                                                                                                  \
        const T v = Get##Kind(name, T{}, 1, &ok);                                                                    \
        if (ok)                                                                                                      \
            out = v;                                                                                                 \
        return ok;                                                                                                   \
    }                                                                                                                \
    int Value::GetValue(uint32_t index, T& out, int) const                                                           \
    {                                                                                                                \
        int ok = 0;                                                                                                  \
        const T v = Get##Kind(index, T{}, 1, &ok);                                                                   \
        if (ok)                                                                                                      \
            out = v;                                                                                                 \
        return ok;                                                                                                   \
    }                                                                                                                \
    int Value::SetValue(const wchar_t* name, T value) { return Set##Kind(name, value); }                             \
    int Value::SetValue(uint32_t index, T value) { return Set##Kind(index, value); }                                 \
    int Value::AppendValue(T value) { return Append##Kind(value); }
KM_VALUE_GENERIC(int8_t, INT8)
KM_VALUE_GENERIC(uint8_t, UINT8)
KM_VALUE_GENERIC(int16_t, INT16)
KM_VALUE_GENERIC(uint16_t, UINT16)
KM_VALUE_GENERIC(int32_t, INT32)
KM_VALUE_GENERIC(uint32_t, UINT32)
KM_VALUE_GENERIC(int64_t, INT64)
KM_VALUE_GENERIC(uint64_t, UINT64)
KM_VALUE_GENERIC(float, FLOAT)
KM_VALUE_GENERIC(double, DOUBLE)
#undef KM_VALUE_GENERIC

int Value::GetValue(const wchar_t* name, CString& out, int) const
{
    // As with the numbers, out keeps its old text when the read fails.
    int ok = 0;
    const CString v = GetCString(name, CString(), 1, &ok);
    if (ok)
        out = v;
    return ok;
}

int Value::GetValue(uint32_t index, CString& out, int) const
{
    int ok = 0;
    const CString v = GetCString(index, CString(), 1, &ok);
    if (ok)
        out = v;
    return ok;
}

int Value::SetValue(const wchar_t* name, const CString& value)
{
    return SetCString(name, value);
}

int Value::SetValue(uint32_t index, const CString& value)
{
    return SetCString(index, value);
}

int Value::AppendValue(const CString& value)
{
    return AppendCString(value);
}

// Fetches a child node when the caller does not know which kind it is. Scalar members give 0 and
// leave out untouched. The name is checked before the kind, so a null name returns 0 even on an
// array value, where NeedObject would throw.
int Value::GetValue(const wchar_t* name, ValueBase& out, int) const
{
    if (!name)
        return 0;
    NeedObject();
    IXData* o = Obj();
    if (!o)
        return 0;
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    if (FAILED(o->Get_Type(name, &t)))
        return 0;
    if (t == IXDATA_TYPE_IXDATA) {
        platform::com::ComPtr<IXData> child;
        if (FAILED(o->Get_IXData(name, &child)))
            return 0;
        // The local pointer keeps its own reference during the assignment, so out may be this very
        // value: v.GetValue(name, v) can release the parent without losing the child.
        out.Assign(child.get());
        return 1;
    }
    if (t == IXDATA_TYPE_IXDATAARRAY) {
        platform::com::ComPtr<IXDataArray> child;
        if (FAILED(o->Get_IXDataArray(name, &child)))
            return 0;
        out.Assign(child.get());
        return 1;
    }
    return 0;
}

int Value::GetValue(uint32_t index, ValueBase& out, int) const
{
    NeedArray();
    IXDataArray* a = Arr();
    if (!a)
        return 0;
    IXDATA_TYPE t = IXDATA_TYPE_NONE;
    // The type is asked of the array as a whole, so the index plays no part until the element is
    // fetched.
    if (FAILED(a->Get_Type(&t)))
        return 0;
    if (t == IXDATA_TYPE_IXDATA) {
        platform::com::ComPtr<IXData> child;
        if (FAILED(a->Get_IXData(index, &child)))
            return 0;
        out.Assign(child.get());
        return 1;
    }
    if (t == IXDATA_TYPE_IXDATAARRAY) {
        platform::com::ComPtr<IXDataArray> child;
        if (FAILED(a->Get_IXDataArray(index, &child)))
            return 0;
        out.Assign(child.get());
        return 1;
    }
    return 0;
}

// InitObject runs before the child is looked at. A null value therefore becomes an object even
// when the child is null and the call returns 0.
int Value::SetValue(const wchar_t* name, const ValueBase& value)
{
    if (!InitObject())
        AccessDenied();
    // The child is const, so only the conversions to a borrowed pointer apply, not those that
    // expose a slot. An array gives nullptr here and falls through to the next test.
    if (IXData* o = value)
        return SetXData(Obj(), name, o);
    if (IXDataArray* a = value)
        return SetXDataArray(Obj(), name, a);
    return 0;
}

int Value::SetValue(uint32_t index, const ValueBase& value)
{
    if (!InitArray())
        AccessDenied();
    if (IXData* o = value)
        return SetXData(Arr(), index, o);
    if (IXDataArray* a = value)
        return SetXDataArray(Arr(), index, a);
    return 0;
}

// Appending a null value adds no element and returns 0, so a loop that ignores the result can end
// with fewer elements than it had inputs.
int Value::AppendValue(const ValueBase& value)
{
    if (!InitArray())
        AccessDenied();
    if (IXData* o = value)
        return AppendXData(Arr(), o);
    if (IXDataArray* a = value)
        return AppendXDataArray(Arr(), a);
    return 0;
}

// Asking a null value is allowed, but asking an array by name throws.
int Value::IsMember(const wchar_t* name) const
{
    NeedObject();
    return Util::XData::IsMember(Obj(), name);
}

int Value::IsMember(uint32_t index) const
{
    NeedArray();
    return Util::XData::IsMember(Arr(), index);
}

// Removal checks the kind without calling InitObject, so a null value stays null.
int Value::RemoveMember(const wchar_t* name)
{
    NeedObject();
    return Util::XData::RemoveMember(Obj(), name);
}

int Value::RemoveMember(uint32_t index)
{
    NeedArray();
    return Util::XData::RemoveMember(Arr(), index);
}

IXDATA_TYPE Value::GetMemberType(const wchar_t* name) const
{
    NeedObject();
    return Util::XData::GetMemberType(Obj(), name);
}

IXDATA_TYPE Value::GetMemberType(uint32_t index) const
{
    NeedArray();
    return Util::XData::GetMemberType(Arr(), index);
}

// Serves both kinds and so does not throw for the wrong one. A result of 0 can mean a null value
// or an empty node; IsNull tells them apart.
uint32_t Value::GetMemberCount() const
{
    if (IXData* o = Obj())
        return Util::XData::GetMemberCount(o);
    if (IXDataArray* a = Arr())
        return Util::XData::GetMemberCount(a);
    return 0;
}

} // namespace Util::XData
