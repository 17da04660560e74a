/*
 * Gives typed access to one meeting record and to a record holding an array of them, both kept as
 * named members of a generic value. The field accessors go straight to the base class by member
 * name and keep no state of their own. The list accessors first fetch the array member and then
 * work on the fetched value. Writes of single elements go through ListOf, which makes sure that
 * there is an array to write to.
 */
#include <Service/meetingitem.h>

namespace ProfileField::Datum {

// Every accessor reads or writes one named member; reads convert from
// another stored type.
MeetingItem::~MeetingItem() = default;

int MeetingItem::HasRoomCode() const { return IsMember(L"room_code"); }
int MeetingItem::RemoveRoomCode() { return RemoveMember(L"room_code"); }
CString MeetingItem::GetRoomCode() const
{
    // The result of GetValue is ignored here and in the other field getters, so the preset value
    // is what a caller gets when nothing is read. HasRoomCode tells an absent code from an empty
    // one.
    CString value = CString();
    GetValue(L"room_code", value, 1);
    return value;
}
int MeetingItem::SetRoomCode(const CString& value) { return SetValue(L"room_code", value); }

// The record version lives under "room_version", while the room version further down uses
// "room_version2". The member names are the stored format: changing one would leave values already
// saved under the old name unread.
int MeetingItem::HasRecordVersion() const { return IsMember(L"room_version"); }
int MeetingItem::RemoveRecordVersion() { return RemoveMember(L"room_version"); }
uint64_t MeetingItem::GetRecordVersion() const
{
    uint64_t value = 0;
    GetValue(L"room_version", value, 1);
    return value;
}
int MeetingItem::SetRecordVersion(const uint64_t& value) { return SetValue(L"room_version", value); }

int MeetingItem::HasRoomVersion() const { return IsMember(L"room_version2"); }
int MeetingItem::RemoveRoomVersion() { return RemoveMember(L"room_version2"); }
uint64_t MeetingItem::GetRoomVersion() const
{
    uint64_t value = 0;
    GetValue(L"room_version2", value, 1);
    return value;
}
int MeetingItem::SetRoomVersion(const uint64_t& value) { return SetValue(L"room_version2", value); }

int MeetingItem::HasRoomActiveTime() const { return IsMember(L"room_active_time"); }
int MeetingItem::RemoveRoomActiveTime() { return RemoveMember(L"room_active_time"); }
// Active time and start time are held as text, unlike the versions, so any parsing is up to the
// caller.
CString MeetingItem::GetRoomActiveTime() const
{
    CString value = CString();
    GetValue(L"room_active_time", value, 1);
    return value;
}
int MeetingItem::SetRoomActiveTime(const CString& value) { return SetValue(L"room_active_time", value); }

int MeetingItem::HasRoomStartTime() const { return IsMember(L"room_start_time"); }
int MeetingItem::RemoveRoomStartTime() { return RemoveMember(L"room_start_time"); }
CString MeetingItem::GetRoomStartTime() const
{
    CString value = CString();
    GetValue(L"room_start_time", value, 1);
    return value;
}
int MeetingItem::SetRoomStartTime(const CString& value) { return SetValue(L"room_start_time", value); }

int MeetingItem::HasRoomHost() const { return IsMember(L"room_host"); }
int MeetingItem::RemoveRoomHost() { return RemoveMember(L"room_host"); }
uint64_t MeetingItem::GetRoomHost() const
{
    uint64_t value = 0;
    GetValue(L"room_host", value, 1);
    return value;
}
int MeetingItem::SetRoomHost(const uint64_t& value) { return SetValue(L"room_host", value); }

int MeetingItem::HasRoomTopic() const { return IsMember(L"room_topic"); }
int MeetingItem::RemoveRoomTopic() { return RemoveMember(L"room_topic"); }
CString MeetingItem::GetRoomTopic() const
{
    CString value = CString();
    GetValue(L"room_topic", value, 1);
    return value;
}
int MeetingItem::SetRoomTopic(const CString& value) { return SetValue(L"room_topic", value); }

int MeetingItem::HasLocalRecord() const { return IsMember(L"local_record"); }
int MeetingItem::RemoveLocalRecord() { return RemoveMember(L"local_record"); }
CString MeetingItem::GetLocalRecord() const
{
    CString value = CString();
    GetValue(L"local_record", value, 1);
    return value;
}
int MeetingItem::SetLocalRecord(const CString& value) { return SetValue(L"local_record", value); }

int MeetingItem::HasRecordType() const { return IsMember(L"record_type"); }
int MeetingItem::RemoveRecordType() { return RemoveMember(L"record_type"); }
int MeetingItem::GetRecordType() const
{
    // Reads into a 32-bit integer to match the cast in SetRecordType, so both directions pick the
    // same overload of the base class.
    int32_t value = 0;
    GetValue(L"record_type", value, 1);
    return value;
}
int MeetingItem::SetRecordType(const int& value) { return SetValue(L"record_type", static_cast<int32_t>(value)); }

int MeetingItem::HasRecordMerged() const { return IsMember(L"record_merged"); }
int MeetingItem::RemoveRecordMerged() { return RemoveMember(L"record_merged"); }
uint64_t MeetingItem::GetRecordMerged() const
{
    uint64_t value = 0;
    GetValue(L"record_merged", value, 1);
    return value;
}
int MeetingItem::SetRecordMerged(const uint64_t& value) { return SetValue(L"record_merged", value); }

int MeetingItem::HasRecordFailed() const { return IsMember(L"record_failed"); }
int MeetingItem::RemoveRecordFailed() { return RemoveMember(L"record_failed"); }
uint64_t MeetingItem::GetRecordFailed() const
{
    uint64_t value = 0;
    GetValue(L"record_failed", value, 1);
    return value;
}
int MeetingItem::SetRecordFailed(const uint64_t& value) { return SetValue(L"record_failed", value); }

MeetingItemList::~MeetingItemList() = default;

namespace {
// ListOf spells this name out again, so both places must change together.
constexpr wchar_t kList[] = L"meetingitem_list";
}

int MeetingItemList::HasMeetingItemList() const { return IsMember(kList); }
int MeetingItemList::RemoveMeetingItemList() { return RemoveMember(kList); }

// Returns a default Value when the member is absent; unlike ListOf, it does not create the array.
Util::XData::Value MeetingItemList::GetMeetingItemList()
{
    Util::XData::Value list;
    GetValue(kList, list, 0);
    return list;
}

MeetingItem MeetingItemList::GetMeetingItemList(uint32_t index) const
{
    Util::XData::Value list;
    MeetingItem item;
    // The element is looked up only when the array was found. A missing list therefore gives a
    // default MeetingItem, and so the count should be asked first when that difference matters.
    if (GetValue(kList, list, 0))
        list.GetValue(index, item, 0);
    return item;
}

uint32_t MeetingItemList::GetMeetingItemListCount() const
{
    Util::XData::Value list;
    // Gives 0 both for a missing list and for an empty one; HasMeetingItemList tells them apart.
    return GetValue(kList, list, 0) ? list.GetMemberCount() : 0;
}

// Replaces the whole member, where the overload with an index writes a single element.
int MeetingItemList::SetMeetingItemList(const Util::XData::Value& list) { return SetArray(kList, list); }

namespace {
// The array member, created (and stored as the member itself) when absent.
Util::XData::Value ListOf(MeetingItemList& record)
{
    // Both callers write through the returned value and do not store it back, so it has to refer
    // to the same array as the member. That is why a new array is put into the record before it is
    // returned.
    Util::XData::Value list;
    if (!record.GetValue(L"meetingitem_list", list, 0)) {
        list = Util::XData::ValueBase::CreateArray(0);
        record.SetValue(L"meetingitem_list", list);
    }
    return list;
}
} // namespace

int MeetingItemList::SetMeetingItemList(uint32_t index, const MeetingItem& item)
{
    Util::XData::Value list = ListOf(*this);
    // Setting an element on a record without a list first creates the empty array, so the member
    // exists afterwards.
    return list.SetValue(index, item);
}

int MeetingItemList::AppendMeetingItemList(const MeetingItem& item)
{
    Util::XData::Value list = ListOf(*this);
    return list.AppendValue(item);
}

} // namespace ProfileField::Datum
