#pragma once
// This client (account and device) as the signalling names a participant,
// another participant's client, and their records in the client's hub.
#include "qglobaldata.h"
#include "videoctrl.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QString>

#include <cstdlib>
#include <string>

inline CCustomerInfo ThisClient()
{
    CCustomerInfo me;
    me.customer_id = std::atoi(CKoAccountHelper::GetInstance().GetCustomerId().c_str());
    me.device_id = CKoAccountHelper::GetInstance().DeviceId();
    me.device_type = CGlobal::Instance().GetDeviceType();
    return me;
}

// Somebody on a desktop device (type 3).
inline CCustomerInfo DesktopClient(int customerId, const std::string& device)
{
    CCustomerInfo info;
    info.customer_id = customerId;
    info.device_id = device;
    info.device_type = 3;
    return info;
}

// The id the room keys a participant by.
inline std::string MeetingIdOf(const CCustomerInfo& info)
{
    return CKoAccountHelper::GetInstance().GetMeetingUserId(info);
}

inline CCustomerInfo AnotherClient()
{
    return DesktopClient(4711, "dev-other");
}

// This client as a participant record, named "Me".
inline FullCustomerInfo SelfRecord(int role)
{
    FullCustomerInfo p;
    p.customer = ThisClient();
    p.userName = "Me";
    p.identity = 1;
    p.role = role;
    return p;
}

// Somebody else on a desktop device, an attendee (role 3).
inline FullCustomerInfo OtherRecord(int customerId, const std::string& device, const std::string& name,
                                    int identity)
{
    FullCustomerInfo p;
    p.customer = DesktopClient(customerId, device);
    p.userName = name;
    p.identity = identity;
    p.role = 3;
    return p;
}

// The hub's record of the local participant, made if missing, blank.
inline CVideoCtrl& BlankSelf()
{
    QGlobalData* hub = QGlobalData::Instance();
    hub->CreateMyVideoCtrl();
    *hub->GetMyVideoCtrl() = CVideoCtrl();
    return *hub->GetMyVideoCtrl();
}

// ...keyed by this client's id.
inline CVideoCtrl& BlankSelfAsThisClient()
{
    CVideoCtrl& me = BlankSelf();
    me.SetUserId(MeetingIdOf(ThisClient()));
    return me;
}

// Another participant the hub holds, named and in `role`; the hub owns it
// until RemoveFromHub.
inline CVideoCtrl* AddToHub(const CCustomerInfo& info, const QString& name, int role)
{
    auto* ctrl = new CVideoCtrl;
    ctrl->SetUserId(MeetingIdOf(info));
    ctrl->SetName(name);
    ctrl->SetRole(role);
    QGlobalData::Instance()->InsertVideoCtrl(MeetingIdOf(info), ctrl);
    return ctrl;
}

template <typename People>
void RemoveFromHub(const People& people)
{
    for (const CCustomerInfo& info : people)
        QGlobalData::Instance()->DeleteVideoCtrlByUserID(MeetingIdOf(info));
}
