#pragma once

#include "cprocesshelper.h"

struct CProcessHelperTestAccess {
    // Deletes the process-wide helper: a test that runs after another in one
    // process gets a new one, its segments and event in that test's folders.
    static void DropInstance()
    {
        CProcessHelper* instance = nullptr;
        {
            std::lock_guard<std::mutex> lock(CProcessHelper::s_instanceLock);
            std::swap(instance, CProcessHelper::s_instance);
        }
        // Its listener stops within one wait step; a text it queued goes with it.
        delete instance;
    }
};
