#include "devicesharemanager.h"

#include <komeetingdll/cglobal.h>

DeviceShareManager* DeviceShareManager::GetInstance()
{
    static DeviceShareManager instance;
    return &instance;
}

std::string DeviceShareManager::GetVCDDeviceID() const
{
    return CGlobal::Instance().m_qstrVCDShareDevID.toStdString();
}
