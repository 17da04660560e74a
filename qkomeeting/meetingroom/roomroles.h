#pragma once
// Roles and identities of the room's participants: the signalling's role
// broadcasts (host, administrator, guest) applied to the controls and the
// local user, the more menu's role requests, and the role and name lookups
// the room's notices use.
#include <QObject>
#include <QString>

#include <memory>
#include <string>

class CVideoCtrl;
class ChatWidget;
class QWidget;
class ToolBarWidget;
struct CCustomerInfo;

// What the roles need of the room around them.
class RoomRolesHost {
public:
    virtual ~RoomRolesHost() = default;
    // A participant's marks and panels follow its new role or identity
    // (the kinds of the room's participant refresh: 1 marks, 7 panels).
    virtual void ParticipantChanged(CVideoCtrl* ctrl, int kind) = 0;
    // The chat panel the role notices keep clear of; may be null.
    virtual ChatWidget* ChatView() const = 0;
    // Null before the form is built.
    virtual ToolBarWidget* ToolBar() const = 0;
    // The local microphone closed as a manager's request closes it.
    virtual void CloseLocalMic() = 0;
    // A member of a running group discussion cannot be handed the host role.
    virtual bool InRunningDiscussion(const std::string& userId) const = 0;
};

class RoomRoles : public QObject {
    Q_OBJECT
public:
    // Notices and boxes show over `room`, which owns the concern.
    RoomRoles(QWidget* room, std::unique_ptr<RoomRolesHost> host);
    ~RoomRoles() override;

    // 0 unknown, 1 host, 2 administrator, 3 others.
    int RoleOf(const std::string& userId) const;
    // "所有人" for "all", empty for nobody known.
    QString NameOf(const std::string& userId) const;

    // The signalling's broadcasts.
    void OnSetAdmin(const CCustomerInfo& applying, const CCustomerInfo& target);
    // `retrieve`: the creator took the role back.
    void OnSetHost(const CCustomerInfo& applying, const CCustomerInfo& target, bool retrieve);
    void OnSetGuest(const CCustomerInfo& target);
    void OnRemoveGuest(const CCustomerInfo& target);

    // The more menu's requests about `userId`; nothing for an unknown one.
    void TransferHost(const std::string& userId);
    void NameAdministrator(const std::string& userId);
    // identity 0 makes a guest, 1 takes the guest's rights away.
    void ToggleGuest(const std::string& userId, int identity);

private:
    void ApplyLocalRole(int role);
    // Marks and panels, in that order.
    void Refresh(CVideoCtrl* ctrl);
    void Notice(const QString& text, bool besideChat = true);

    QWidget* m_room;
    std::unique_ptr<RoomRolesHost> m_host;
};
