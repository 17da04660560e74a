/*
 * Converts between IXData trees and JSON objects in both directions. Outgoing trees are dumped to
 * text and parsed again, while incoming objects are built member by member through PutValue, which
 * recurses for nested objects and arrays. A conversion succeeds as a whole or yields null. The
 * caller owns the tree it gets back and must release it.
 */
#include "xdatawire.h"

#include <Common/xdata/xdatautil.h>
#include <wire/jsonread.h>
#include <platform/text.h>

#include <string>

namespace zed {

namespace {

bool PutValue(const Json::Value& v, IXData* obj, const wchar_t* name, IXDataArray* arr);

bool FillArray(const Json::Value& list, IXDataArray* arr)
{
    for (const auto& item : list)
        if (!PutValue(item, nullptr, nullptr, arr))
            return false;
    return true;
}

bool FillObject(const Json::Value& object, IXData* obj)
{
    for (const auto& key : object.getMemberNames()) {
        const std::wstring name = platform::Utf8ToWide(key);
        // A key that is empty after conversion fails the whole object.
        if (name.empty() || !PutValue(object[key], obj, name.c_str(), nullptr))
            return false;
    }
    return true;
}

// Stores one value as member `name` of obj, or appends it to arr.
bool PutValue(const Json::Value& v, IXData* obj, const wchar_t* name, IXDataArray* arr)
{
    using namespace Util::XData;
    switch (v.type()) {
    case Json::nullValue:
        // Nulls are skipped, not stored: [1,null,2] becomes an array of two items, and a null
        // member is simply absent.
        return true;
    case Json::booleanValue:
        // Exactly one target is given: with obj set the value is stored under `name`, otherwise it
        // is appended to arr.
        return obj ? SetBOOL(obj, name, v.asBool()) : AppendBOOL(arr, v.asBool());
    case Json::intValue:
        return obj ? SetINT64(obj, name, v.asInt64()) : AppendINT64(arr, v.asInt64());
    case Json::uintValue:
        return obj ? SetUINT64(obj, name, v.asUInt64()) : AppendUINT64(arr, v.asUInt64());
    case Json::realValue:
        return obj ? SetDOUBLE(obj, name, v.asDouble()) : AppendDOUBLE(arr, v.asDouble());
    case Json::stringValue: {
        const CString text(platform::Utf8ToWide(v.asString()).c_str());
        return obj ? SetCString(obj, name, text) : AppendCString(arr, text);
    }
    case Json::objectValue: {
        IXData* child = JsonToTree(v);
        if (!child)
            return false;
        const int ok = obj ? SetXData(obj, name, child) : AppendXData(arr, child);
        // Drops this function's own reference, whether or not the child was stored.
        child->Release();
        return ok != 0;
    }
    case Json::arrayValue: {
        IXDataArray* child = nullptr;
        if (!CreateIXDataArray(&child, 1) || !child)
            return false;
        bool ok = FillArray(v, child);
        if (ok)
            ok = (obj ? SetXDataArray(obj, name, child) : AppendXDataArray(arr, child)) != 0;
        child->Release();
        return ok;
    }
    }
    return false;
}

} // namespace

Json::Value TreeToJson(IXData* tree)
{
    if (!tree)
        return Json::Value();
    int success = 0;
    const CString text = Util::XData::DumpJson(tree, &success);
    Json::Value out;
    const std::string utf8 = platform::WideToUtf8(text.GetString());
    // The tree may hold what a peer sent: read within the typed reader's bounds.
    if (!success || !localcloud::jsonread::Parse(utf8, out) || !out.isObject())
        return Json::Value();
    return out;
}

IXData* JsonToTree(const Json::Value& object)
{
    if (!object.isObject())
        return nullptr;
    IXData* tree = nullptr;
    if (!Util::XData::CreateIXData(&tree, 1) || !tree)
        return nullptr;
    if (!FillObject(object, tree)) {
        // Members stored before the failure go with the tree, so no partial tree gets out.
        tree->Release();
        return nullptr;
    }
    return tree;
}

} // namespace zed
