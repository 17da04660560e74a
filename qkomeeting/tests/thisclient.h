#pragma once
// This client (account and device) as the signalling names a participant,
// and another participant's client.
#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <cstdlib>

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
