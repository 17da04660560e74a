#pragma once

#include "captionfloatbar.h"
#include "qglobaldata.h"

#include <QPointer>

struct DlgV2SubtitleTestAccess {
    // Empty brings back the real clock.
    static void SetClock(std::function<qint64()> clock) { DlgV2Subtitle::s_clock = std::move(clock); }
    // The bar owning the subscription (the second screen's, made once for
    // the program) lets it go, so that a test's bars start as the first;
    // false gives it back if no other bar took it meanwhile.
    static void SetOwnerAside(bool aside)
    {
        static QPointer<DlgV2Subtitle> set;
        QGlobalData* hub = QGlobalData::Instance();
        if (aside && DlgV2Subtitle::s_subscriptionOwner) {
            set = const_cast<DlgV2Subtitle*>(DlgV2Subtitle::s_subscriptionOwner);
            QObject::disconnect(hub, &QGlobalData::sigShowSubtitleMsg, set.data(), &DlgV2Subtitle::AddMessage);
            DlgV2Subtitle::s_subscriptionOwner = nullptr;
            DlgV2Subtitle::s_ageTimerId = 0;
        } else if (!aside && set && !DlgV2Subtitle::s_subscriptionOwner) {
            DlgV2Subtitle::s_subscriptionOwner = set.data();
            DlgV2Subtitle::s_ageTimerId = set->m_iAgeTimer;
            QObject::connect(hub, &QGlobalData::sigShowSubtitleMsg, set.data(), &DlgV2Subtitle::AddMessage);
            set.clear();
        }
    }
};
