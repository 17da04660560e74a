#pragma once
// The rows the painted attendee list draws, read from a source the room can
// feed. The hub's source copies the sorted lists under the hub's mutex, so a
// paint never sees a list the worker is rebuilding, and keeps only user and
// open ids: a press looks the participant up again by id.

#include <QImage>
#include <QString>

#include <memory>
#include <set>
#include <string>
#include <vector>

struct AttendeeRow {
    std::string userId;
    QString name;
    QString shortName;        // the avatar's text
    QImage headSmall;         // null: the coloured circle
    int colorIndex = 0;       // 0..3
    int role = 3;             // 1 host, 2 admin, above 2 attendee
    int identity = 1;         // 1 panelist, other values viewer
    bool self = false;
    bool hasCamera = true;
    bool hasMic = true;
    bool cameraOpen = false;
    bool micOpen = false;
    bool canForbidScreenshot = true; // the participant's client can enforce "禁止截屏"
    bool annotateSelected = false;
};

struct InviteeRow {
    std::string openId;
    QString name;
    QImage head;
    int status = 0;  // 1 joined, 10 calling, 11 timed out, 12 cancelled, 13 rejected, 14 to be removed
};

class IAttendeeRowSource {
public:
    enum class List { Attendees, MicOn };
    virtual ~IAttendeeRowSource() = default;
    // The list's rows in the hub's order; while its search runs, the results.
    virtual std::vector<AttendeeRow> Rows(List list) const = 0;
    virtual bool Searching(List list) const = 0;
    virtual std::vector<InviteeRow> Invitees() const = 0;
    // The open ids of the invitee search's results.
    virtual std::vector<std::string> InviteeSearch() const = 0;
    virtual bool SearchingInvitees() const = 0;
    virtual int LocalRole() const = 0;
    virtual bool HasViewer() const = 0;
    // The host or an admin has forbidden screenshots in this meeting.
    virtual bool ForbidScreenShotOn() const = 0;
    virtual int AnnotatorLimit() const = 0;
    virtual void SetAnnotateSelected(const std::string& userId, bool selected) = 0;
};

// The hub's lists (QGlobalData) and the signalling helper's meeting state.
class HubAttendeeRows : public IAttendeeRowSource {
public:
    std::vector<AttendeeRow> Rows(List list) const override;
    bool Searching(List list) const override;
    std::vector<InviteeRow> Invitees() const override;
    std::vector<std::string> InviteeSearch() const override;
    bool SearchingInvitees() const override;
    int LocalRole() const override;
    bool HasViewer() const override;
    bool ForbidScreenShotOn() const override;
    int AnnotatorLimit() const override { return m_iAnnotatorLimit; }
    void SetAnnotateSelected(const std::string& userId, bool selected) override;

    void SetAnnotatorLimit(int limit) { m_iAnnotatorLimit = limit; }

private:
    std::set<std::string> m_setAnnotators;
    int m_iAnnotatorLimit = 0;
};
