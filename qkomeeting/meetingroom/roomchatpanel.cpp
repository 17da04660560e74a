/*
 * Places a chat widget in its holder and passes messages on to it, from engine records through
 * OnReceivedRecord and from discussion groups through AddMessage. The widget's send and save
 * signals come back here only to be logged, with a repaint of the room after a save.
 */
#include "roomchatpanel.h"

#include "chatwidget.h"
#include "panelparticipants.h"

#include <komeetingdll/kortchelper.h>

#include <QDebug>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWidget>

RoomChatPanel::RoomChatPanel(QWidget* room, QWidget* holder) : QObject(room), m_room(room)
{
    // The layout and the widget belong to the holder, not to this object, so the holder has to
    // live as long as messages are passed on.
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pChatWidget = new ChatWidget(holder);
    // Replaces any window flags the widget set for itself, so that it lies inside the holder
    // instead of opening as a window.
    m_pChatWidget->setWindowFlags(Qt::Widget);
    layout->addWidget(m_pChatWidget);
    connect(m_pChatWidget, &ChatWidget::sendMessage_clicked, this, &RoomChatPanel::OnSendClicked);
    connect(m_pChatWidget, &ChatWidget::sigSaveChat, this, &RoomChatPanel::OnSaveClicked);
}

void RoomChatPanel::RefreshTargets(const std::vector<PanelParticipant>& people)
{
    m_pChatWidget->UpdateCustomersList(people);
}

void RoomChatPanel::OnReceivedRecord(const RTCReceivedMessageRecord* record)
{
    if (!record)
        return;
    // The panel takes its text by reference; the holder's record stays as it is.
    QString message = record->qstrMessage;
    QString sender = record->qstrSender;
    QString receiver = record->qstrReceiver;
    m_pChatWidget->SetReceivedMessage(message, sender, receiver, record->bFlag);
}

void RoomChatPanel::AddMessage(const QString& message, const QString& senderName, const QString& receiver, int kind,
                               bool own)
{
    QString from = senderName;
    QString to = receiver;
    // For an own line the widget emits no signals during the call, and the blocker restores the
    // earlier state on return. With null it does nothing.
    const QSignalBlocker quiet(own ? m_pChatWidget : nullptr);
    m_pChatWidget->SetDiscussAllMessage(message, from, to, kind);
}

void RoomChatPanel::OnSendClicked(const QString& to, const QString& message)
{
    // The text itself is the participants' business, not the log's.
    qInfo() << "[APP]chatSendMessageClicked to:" << to << "length:" << message.size();
}

void RoomChatPanel::OnSaveClicked()
{
    qInfo() << "[APP]chatSaveMessageLogClicked";
    m_room->update();
}
