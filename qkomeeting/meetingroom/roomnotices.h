#pragma once
// The room's notices of a host's or administrator's change of a
// meeting-wide setting (share, join mute, unmuting, cameras, reminders, the
// meeting password): who changed what, over the room, and the settings page
// that shows the option.
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

struct stMsgContent;

// What the notices need of the room around them.
class RoomNoticesHost {
public:
    virtual ~RoomNoticesHost() = default;
    virtual void Notice(const QString& text) = 0;
    // Unmuting is allowed again: the question to ask to speak no longer applies.
    virtual void DropApplySpeechQuestion() = 0;
    // The invitation carries the new password ("" for none).
    virtual void PasswordChanged(const QString& password) = 0;
    // An open settings page shows the option of message `msg` anew.
    virtual void RefreshSettingsPage(int msg) = 0;
};

class RoomNotices : public QObject {
    Q_OBJECT
public:
    RoomNotices(QObject* parent, std::unique_ptr<RoomNoticesHost> host);
    ~RoomNotices() override;

    using Row = std::pair<int, void (*)(RoomNotices&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

    // The setting changes told, one per broadcast of the signalling.
    enum class Notice {
        ForbidShare,
        AllowShare,
        CloseAllowUnmute,
        OpenAllowUnmute,
        CloseTips,
        OpenTips,
        CloseJoinMute,
        OpenJoinMute,
        OpenAutoMute,
        CloseAllowCamera,
        OpenAllowCamera,
        ModifyPassword,
        CancelPassword,
    };
    // Tells who made the change `kind` (the record's actor; a record
    // without a known actor tells nothing) and keeps the state it sets.
    // `password` is the new one of ModifyPassword.
    void Apply(Notice kind, const stMsgContent* record, const QString& password = QString());

private:
    static void Route(RoomNotices& notices, const KoMsgPayload& payload);
    void ChangePassword(bool set, const stMsgContent* record, const QString& password);
    std::unique_ptr<RoomNoticesHost> m_host;
};
