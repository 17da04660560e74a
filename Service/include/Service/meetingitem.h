#pragma once

// Typed views of meeting records (a room and its recording) and of lists of
// them, over the common data container; copies share the object.

#include <Common/xdata/xdatavalue.h>
#include <Service/serviceexport.h>

#include <cstdint>
#include <initializer_list>

namespace ProfileField::Datum {

class SERVICE_API MeetingItem : public Util::XData::Value {
public:
    MeetingItem() = default;
    MeetingItem(const MeetingItem& other) : Util::XData::Value(other) {}
    MeetingItem(const std::initializer_list<int>& list) : Util::XData::Value(list) {}
    MeetingItem(const Util::XData::ValueBase& value) : Util::XData::Value(value) {} // NOLINT
    MeetingItem(IXDataArray* array) : Util::XData::Value(array) {}                  // NOLINT
    MeetingItem(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    MeetingItem& operator=(const MeetingItem& other) = default;
    ~MeetingItem() override;

    int HasRoomCode() const;
    int RemoveRoomCode();
    CString GetRoomCode() const;
    int SetRoomCode(const CString& value);
    int HasRecordVersion() const;
    int RemoveRecordVersion();
    uint64_t GetRecordVersion() const;
    int SetRecordVersion(const uint64_t& value);
    int HasRoomVersion() const;
    int RemoveRoomVersion();
    uint64_t GetRoomVersion() const;
    int SetRoomVersion(const uint64_t& value);
    int HasRoomActiveTime() const;
    int RemoveRoomActiveTime();
    CString GetRoomActiveTime() const;
    int SetRoomActiveTime(const CString& value);
    int HasRoomStartTime() const;
    int RemoveRoomStartTime();
    CString GetRoomStartTime() const;
    int SetRoomStartTime(const CString& value);
    int HasRoomHost() const;
    int RemoveRoomHost();
    uint64_t GetRoomHost() const;
    int SetRoomHost(const uint64_t& value);
    int HasRoomTopic() const;
    int RemoveRoomTopic();
    CString GetRoomTopic() const;
    int SetRoomTopic(const CString& value);
    int HasLocalRecord() const;
    int RemoveLocalRecord();
    CString GetLocalRecord() const;
    int SetLocalRecord(const CString& value);
    int HasRecordType() const;
    int RemoveRecordType();
    int GetRecordType() const;
    int SetRecordType(const int& value);
    int HasRecordMerged() const;
    int RemoveRecordMerged();
    uint64_t GetRecordMerged() const;
    int SetRecordMerged(const uint64_t& value);
    int HasRecordFailed() const;
    int RemoveRecordFailed();
    uint64_t GetRecordFailed() const;
    int SetRecordFailed(const uint64_t& value);
};

class SERVICE_API MeetingItemList : public Util::XData::Value {
public:
    MeetingItemList() = default;
    MeetingItemList(const MeetingItemList& other) : Util::XData::Value(other) {}
    MeetingItemList(const std::initializer_list<int>& list) : Util::XData::Value(list) {}
    MeetingItemList(const Util::XData::ValueBase& value) : Util::XData::Value(value) {} // NOLINT
    MeetingItemList(IXDataArray* array) : Util::XData::Value(array) {}                  // NOLINT
    MeetingItemList(IXData* object) : Util::XData::Value(object) {}                     // NOLINT
    MeetingItemList& operator=(const MeetingItemList& other) = default;
    ~MeetingItemList() override;

    int HasMeetingItemList() const;
    int RemoveMeetingItemList();
    Util::XData::Value GetMeetingItemList();
    MeetingItem GetMeetingItemList(uint32_t index) const;
    uint32_t GetMeetingItemListCount() const;
    int SetMeetingItemList(const Util::XData::Value& list);
    int SetMeetingItemList(uint32_t index, const MeetingItem& item);
    int AppendMeetingItemList(const MeetingItem& item);
};

} // namespace ProfileField::Datum
