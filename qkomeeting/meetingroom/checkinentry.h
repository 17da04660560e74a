// One participant's sign-in entry as the server's texts carry it, and its
// reader; apart from the sign-in window so the reader goes without widgets.
#pragma once

#include <QRect>
#include <QString>

struct CheckInItemInfo {
    QString nick;
    QString contact;
    QString time; // "hh:mm:ss"
    QString uuid;
    int deviceType = 0;
    int type = 0; // 1: a screen device
    QRect rect;   // the row at the last paint
};

namespace checkin {

// One entry read from a sign-in text; false for a text that is no JSON.
// Without "device_type" the entry takes `defaultDeviceType`.
bool ParseEntry(const QString& text, CheckInItemInfo& item, int defaultDeviceType);

} // namespace checkin
