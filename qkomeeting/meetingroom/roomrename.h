#pragma once
// Renaming a participant from the more menu: the name dialog, the request
// to the signalling (the own meeting nickname or another participant's), and
// the word that it failed when no nickname broadcast answers in time.
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <string>

class QWidget;
class MeetingModifyNameDlg;
struct CCustomerInfo;

// What the rename needs of the room around it.
class RoomRenameHost {
public:
    virtual ~RoomRenameHost() = default;
    // Kept above a running share, else a tool window of the room.
    virtual void AttachPopupToShare(QWidget* popup) = 0;
};

class RoomRename : public QObject {
    Q_OBJECT
public:
    static constexpr int kAnswerMs = 3000;
    // Names are cut to this many characters in the dialog.
    static constexpr int kNameLimit = 16;

    // The dialog and the failure tip show over `room`, which owns the concern.
    RoomRename(QWidget* room, RoomRenameHost& host, int answerMs = kAnswerMs);
    ~RoomRename() override;

    // The dialog for `who`, filled with the name shown now.
    void Open(const CCustomerInfo& who, const QString& currentName);
    // The more menu's entry: the dialog for the participant `userId` when it is still known.
    void OpenFor(const std::string& userId);
    // Any nickname broadcast answers the pending request.
    void OnNicknameChanged() { m_bRenamePending = false; }
    bool IsPending() const { return m_bRenamePending; }
    // The dialog opened last; null once answered.
    MeetingModifyNameDlg* Dialog() const;

private:
    void Send(const CCustomerInfo& who, const QString& name);

    QWidget* m_room;
    RoomRenameHost* m_host;
    int m_answerMs;
    bool m_bRenamePending = false;
    QPointer<MeetingModifyNameDlg> m_dialog;
};
