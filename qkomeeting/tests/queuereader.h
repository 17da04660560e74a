#pragma once
// Takes every item of the report queue with the upload program's own reader.

#include "ipchelper.h"

// The upload program's reader.
#include "../../KoMeetingSvc/src/ipchelper.h"

#include <vector>

inline std::vector<komeetingsvc::IPCReportItem> ReadAllReports(komeetingsvc::IPCHelper& reader)
{
    std::vector<komeetingsvc::IPCReportItem> items;
    std::vector<unsigned char> buffer(reportqueue::kItemSize);
    while (reader.ReadItem(buffer.data()))
        items.push_back(komeetingsvc::ParseReportItem(buffer.data()));
    return items;
}
