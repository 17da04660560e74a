// The hub's enterprise contacts: the worker's web API record becomes the
// contact list, which the address book lists.
#include "qglobaldata.h"

#include "enterprisecontact.h"
#include "mainuicontactlistfrm.h"

#include <KoMeetingApi/KoMeetingApi.h>
#include <komeetingdll/koaccounthelper.h>

#include <QDebug>
#include <QThread>

#include <cstring>
#include <memory>

namespace {

// A text field of the web API's record: up to its first NUL, at most its size.
QString FieldText(const char* field, size_t size)
{
    return QString::fromUtf8(field, static_cast<int>(strnlen(field, size)));
}

} // namespace

void QGlobalData::InitContacts()
{
    qRegisterMetaType<MeetingContactsInfo*>("MeetingContactsInfo*");
    connect(this, &QGlobalData::sigSDKThreadRespGetContactList, this, &QGlobalData::onHandleContactsInfo);
    connect(this, &QGlobalData::sigUpdateContactList, this, &QGlobalData::onUpdateContactList);
}

MainUIContactListFrm* QGlobalData::GetContactListFrm()
{
    if (!m_pContactListFrm) {
        m_pContactListFrm = new MainUIContactListFrm(nullptr);
        m_pContactListFrm->hide();
        connect(this, &QGlobalData::sigUpdateOneContact, m_pContactListFrm, &MainUIContactListFrm::onAddOneContact);
    }
    return m_pContactListFrm;
}

void QGlobalData::onHandleContactsInfo(MeetingContactsInfo* info)
{
    qDebug() << "onHandleContactsInfo, threadid:" << QThread::currentThreadId();
    if (!info)
        return;
    std::unique_ptr<MeetingContactsInfo> owned(info);
    qDeleteAll(m_listContact);
    m_listContact.clear();
    qDebug() << "onHandleContactsInfo num_members:" << info->num_members;
    const int self = CKoAccountHelper::GetInstance().GetLoginUserIntCustomerID();
    for (int i = 0; info->members && i < info->num_members; ++i) {
        const MeetingContact& m = info->members[i];
        if (static_cast<int>(m.customer_id) == self)
            continue;
        // The customer id is kept in 32 bits, as the web API's ids are.
        m_listContact.append(new EnterpriseContact(m.entry_id, static_cast<int>(m.customer_id),
                                                   FieldText(m.nickname, sizeof(m.nickname)),
                                                   FieldText(m.second_text, sizeof(m.second_text)), QString()));
    }
    // Descending by sort key.
    for (int i = 0; i + 1 < m_listContact.size(); ++i) {
        for (int j = i + 1; j < m_listContact.size(); ++j) {
            if (m_listContact[i]->GetSortKey() < m_listContact[j]->GetSortKey())
                m_listContact.swapItemsAt(i, j);
        }
    }
    emit sigUpdateContactList();
    MeetingApi_ReleaseContactsInfo(info);
}

void QGlobalData::onUpdateContactList()
{
    qDebug() << "onUpdateContactList";
}

void QGlobalData::ClearContactList()
{
    qDeleteAll(m_listContact);
    m_listContact.clear();
    m_bContactListRequested = false;
    GetContactListFrm()->RefreshContactList();
}
