#pragma once
// The room's chat panel: the chat widget placed in its holder of the side
// panel, the records the engine hands in, the discussion groups' lines, and
// the picker's rows.
#include <QObject>
#include <QString>

#include <vector>

class ChatWidget;
class QWidget;
struct PanelParticipant;
struct RTCReceivedMessageRecord;

class RoomChatPanel : public QObject {
    Q_OBJECT
public:
    // The widget fills `holder`; `room` owns the concern and is repainted
    // after a save.
    RoomChatPanel(QWidget* room, QWidget* holder);

    ChatWidget* Widget() const { return m_pChatWidget; }
    // The picker's rows ("所有人" stays first).
    void RefreshTargets(const std::vector<PanelParticipant>& people);
    // 2190: a record of another participant, read during the call only.
    void OnReceivedRecord(const RTCReceivedMessageRecord* record);
    // A discussion group's line; the user's own line to all groups is no
    // unread message.
    void AddMessage(const QString& message, const QString& senderName, const QString& receiver, int kind, bool own);
    // The panel sends and saves by itself; the room only notes it.
    void OnSendClicked(const QString& to, const QString& message);
    void OnSaveClicked();

private:
    QWidget* m_room;
    ChatWidget* m_pChatWidget = nullptr;
};
