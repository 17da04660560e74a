#pragma once
// A device list read back as the client reads it.
#include "KoRTCEngine/IKoCloudRTCEngine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline std::vector<std::string> Ids(IKoCloudRTCDeviceCollection* list)
{
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list->GetCount(); ++i)
        out.push_back(list->GetDeviceId(i));
    return out;
}

// The capabilities the list gives for a camera; none for an id it lacks.
inline std::optional<std::vector<KoCloudRTCCameraCapability>> CapsOf(IKoCloudRTCDeviceCollection* list,
                                                                     const char* id)
{
    uint32_t count = 0;
    const KoCloudRTCCameraCapability* entries = nullptr;
    if (!list->GetDeviceCaps(id, count, entries))
        return std::nullopt;
    return std::vector<KoCloudRTCCameraCapability>(entries, entries + count);
}
