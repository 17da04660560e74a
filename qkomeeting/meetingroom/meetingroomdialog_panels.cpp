// The side panel's chat tab: the chat panel lives in the room's chat page,
// takes the engine's received records (2190), keeps its target picker in
// step with the participants, and opens or closes from the tool bar.
#include "meetingroomdialog.h"
#include "meetingroomdialog_form.h"

#include "chatwidget.h"
#include "panelparticipants.h"

#include <komeetingdll/kortchelper.h>

#include <QDebug>
#include <QVBoxLayout>

void MeetingRoomDialog::CreateChatPanel()
{
    auto* layout = new QVBoxLayout(ui->chatWidget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pChatWidget = new ChatWidget(ui->chatWidget);
    m_pChatWidget->setWindowFlags(Qt::Widget);
    layout->addWidget(m_pChatWidget);
}

void MeetingRoomDialog::RefreshChatTargets()
{
    if (m_pChatWidget)
        m_pChatWidget->UpdateCustomersList(panelparticipants::FromHub());
}

void MeetingRoomDialog::OnReceivedChatRecord(const RTCReceivedMessageRecord* record)
{
    if (!record || !m_pChatWidget)
        return;
    // The panel reads the record during the call; its holder frees it.
    QString message = record->qstrMessage;
    QString sender = record->qstrSender;
    QString receiver = record->qstrReceiver;
    m_pChatWidget->SetReceivedMessage(message, sender, receiver, record->bFlag);
}

void MeetingRoomDialog::ShowSidePanelTab(int tab, bool open)
{
    ToolBarWidget* bar = ui->toolbarWidget;
    const bool chat = tab == 1;
    if (!open) {
        // Only the tab asked about closes; the other may still be open.
        if ((chat ? m_iChatWidgetStyle : m_emAttendeeStyle) == 0)
            return;
        (chat ? m_iChatWidgetStyle : m_emAttendeeStyle) = 0;
        // The tab buttons are exclusive, which refuses unchecking the last one.
        for (QPushButton* b : {ui->pushButtonAttendee, ui->pushButtonChat}) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
        bar->SetAttendeeChecked(false);
        bar->SetChatChecked(false);
        ui->frameAttendeeAndChat->hide();
        return;
    }
    // One tab at a time, docked at the right of the video area.
    m_emAttendeeStyle = chat ? 0 : 2;
    m_iChatWidgetStyle = chat ? 2 : 0;
    ui->pushButtonAttendee->setChecked(!chat);
    ui->pushButtonChat->setChecked(chat);
    bar->SetAttendeeChecked(!chat);
    bar->SetChatChecked(chat);
    slotAttendeeAndChatTabBtnClick(tab);
    if (chat)
        RefreshChatTargets();
    ui->frameAttendeeAndChat->show();
}

void MeetingRoomDialog::slotToolbarAttendeeclicked(bool checked)
{
    ShowSidePanelTab(0, checked);
}

void MeetingRoomDialog::slotToolbarChatClicked(bool checked)
{
    ShowSidePanelTab(1, checked);
}
