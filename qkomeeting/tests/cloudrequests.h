#pragma once
// Waits until the local cloud received a signalling request that mentions
// `code` (an event code such as "031601") after sequence number `since`.

#include "testenv.h"

#include <localcloud/localcloudscript.h>

#include <string>

inline bool CloudReceivedSignal(localcloud::LocalCloudScript& script, const char* code, long long since)
{
    return SpinUntil([&] {
        for (const Json::Value& r : script.requests("signal:", since))
            if (r.toStyledString().find(code) != std::string::npos)
                return true;
        return false;
    });
}
