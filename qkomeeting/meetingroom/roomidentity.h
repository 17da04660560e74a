#pragma once
// Which meeting the room is in: the number the user knows, the room ids of
// the latest join, the theme, and the devices seen in it. Written by the
// join and the exit; the other concerns read it.
#include <QString>

#include <set>
#include <string>

class RoomIdentity {
public:
    // The meeting number (a group's own inside a discussion) and the text
    // the title and the invitation show; the text follows the number only
    // when the title is set.
    const std::string& MeetingId() const { return m_strMeetingId; }
    const QString& MeetingNumber() const { return m_qstrMeetingId; }
    void SetMeetingId(const std::string& id) { m_strMeetingId = id; }
    void ShowMeetingId() { m_qstrMeetingId = QString::fromStdString(m_strMeetingId); }

    const std::string& Theme() const { return m_strMeetingTheme; }
    void SetTheme(const std::string& theme) { m_strMeetingTheme = theme; }

    // A join (or re-join) into the room `globalId`: the other devices are
    // counted afresh by the join.
    void StartJoin(const std::string& globalId);
    // The room id of the last join or re-join.
    const std::string& GlobalId() const { return m_globalId; }
    void SetGlobalId(const std::string& globalId) { m_globalId = globalId; }
    bool IsCurrentRoom(const std::string& globalId) const { return m_globalId == globalId; }

    void NoteOwnDevice(const std::string& deviceId) { m_ownDeviceId = deviceId; }
    void NoteOtherDevice(const std::string& deviceId) { m_otherDeviceIds.insert(deviceId); }
    // Another participant joined from this computer's device id: the id is
    // made anew when the program exits.
    bool OwnDeviceSeenTwice() const;

private:
    std::string m_strMeetingId;
    QString m_qstrMeetingId;
    std::string m_strMeetingTheme;
    std::string m_globalId;
    std::string m_ownDeviceId;
    std::set<std::string> m_otherDeviceIds;
};
