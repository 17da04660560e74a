#pragma once
// Inviting others into the meeting: the invitation link and its short form,
// the invitation dialog that shows them, the companion application's contact
// picker, and the meeting password the invitation carries.
#include <komeetingdll/komsgpayload.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class QWidget;
class MainUIMeetingShareDlg;

// The long invitation link: the four values percent-encoded as UTF-8, the
// appointment's id added when there is one (> 0).
QString InviteLongUrl(const QString& base, const QString& number, const QString& name, const QString& password,
                      const QString& title, int appointmentId);
// The companion application's contact-picker request: its own open id, then
// the participants', as a JSON array of strings.
QString ContactPickerMessage(const QString& ownOpenId, const QStringList& openIds);

// What the invitation needs of the room around it.
class RoomInviteHost {
public:
    virtual ~RoomInviteHost() = default;
    // The meeting number as the room holds it.
    virtual QString MeetingNumber() const = 0;
    // The theme after a change in this meeting; empty before any.
    virtual QString ChangedTheme() const = 0;
    // Kept above a running share, else a tool window of the room.
    virtual void AttachPopupToShare(QWidget* popup) = 0;
    virtual void HideToolTip() = 0;
    virtual void UncheckInviteButton() = 0;
    // The picker opens in the companion: the room steps out of its way.
    virtual void MakeRoomForPicker() = 0;
    // The discussion group whose room this client sits in; empty outside one.
    virtual std::string DiscussionGroupId() const = 0;
};

class RoomInvite : public QObject {
    Q_OBJECT
public:
    // The dialog is made over `room`, which owns the concern.
    RoomInvite(QWidget* room, std::unique_ptr<RoomInviteHost> host);
    ~RoomInvite() override;

    // Builds the long link and asks the signalling for its short form.
    void BuildLinks();
    // The short form came (2152).
    void OnShortUrl();
    // The short link once it came, else the long one.
    QString Url() const { return m_qstrShortInviteUrl.isEmpty() ? m_qstrLongInviteUrl : m_qstrShortInviteUrl; }
    QString LongUrl() const { return m_qstrLongInviteUrl; }
    QString ShortUrl() const { return m_qstrShortInviteUrl; }

    // The invitation dialog, made on first use and filled when it opens.
    void ShowDialog();
    MainUIMeetingShareDlg* Dialog() const;
    // The room leaves: the dialog hides, and goes once the RTC room is left.
    void HideDialog();
    void DeleteDialog();

    // The companion's contact picker with the participants already in;
    // refused when the meeting is full.
    void PickContacts();
    // The tool bar's invitation button: the picker (`selectPerson`) or the dialog.
    void Open(bool selectPerson);

    // The help button inside a discussion group: the box inviting the host
    // into the group ("邀请主持人" sends the request), or the pending
    // request withdrawn.
    void AskForHelp(bool askHelp);

    // A new meeting password: the open dialog shows it and the link carries it.
    void ApplyPassword(const QString& password);
    QString Password() const { return m_password; }

    using Row = std::pair<int, void (*)(RoomInvite&, const KoMsgPayload&)>;
    static const std::vector<Row>& MessageRows();

private:
    QWidget* m_room;
    std::unique_ptr<RoomInviteHost> m_host;
    QString m_password;
    QString m_qstrLongInviteUrl;
    QString m_qstrShortInviteUrl;
    QPointer<MainUIMeetingShareDlg> m_pMeetingShareDlg;
};
