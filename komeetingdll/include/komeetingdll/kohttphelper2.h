#pragma once

#include <QObject>
#include <QString>

#include <atomic>

#include "komeetingdll/komeetingdll_global.h"

// Posts one JSON body to the cloud translation service and waits for the
// answer on the calling thread. Each call uses a network manager of its own
// thread, so any thread may call; a reply that does not finish within the
// time-out is aborted.
class KOMEETINGDLL_EXPORT KoHttpHelper2 : public QObject {
    Q_OBJECT

public:
    static KoHttpHelper2* GetInstance();

    // The reply body, or an empty text when nothing was sent or the request
    // failed, timed out or was refused.
    QString sendPostRequest(QString url, QString body);

    static constexpr int kDefaultTimeoutMs = 15000;
    void SetTimeoutMs(int ms) { m_timeoutMs = ms; }
    int TimeoutMs() const { return m_timeoutMs; }

    // The subscription key travels only over https, or to this machine.
    static bool IsAllowedUrl(const QString& url);

private:
    KoHttpHelper2();
    QString m_qstrTranslatorKey;
    QString m_qstrRegion;
    std::atomic<int> m_timeoutMs{kDefaultTimeoutMs};
};
