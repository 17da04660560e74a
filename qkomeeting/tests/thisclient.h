#pragma once
// This client (account and device) as the signalling names a participant,
// and another participant's client.
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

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

inline CCustomerInfo AnotherClient()
{
    CCustomerInfo other;
    other.customer_id = 4711;
    other.device_id = "dev-other";
    other.device_type = 3;
    return other;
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
    p.customer.customer_id = customerId;
    p.customer.device_id = device;
    p.customer.device_type = 3;
    p.userName = name;
    p.identity = identity;
    p.role = 3;
    return p;
}
