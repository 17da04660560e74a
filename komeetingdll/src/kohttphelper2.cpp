/*
 * Sends a text body to a translation service and gives the answer back as a string, so that Qt's
 * asynchronous network call looks synchronous to the caller. The address is checked before the
 * subscription key is attached, then a local event loop runs until the reply finishes or the timer
 * fires. An empty body, a refused address, a network error and a time-out all return a null
 * string, so only the debug log tells them apart.
 */
#include "komeetingdll/kohttphelper2.h"

#include <QDebug>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "komeetingdll/kosignalhelper.h"

KoHttpHelper2* KoHttpHelper2::GetInstance()
{
    static KoHttpHelper2 helper;
    return &helper;
}

// These cached copies are not what goes into a request; sendPostRequest reads both values again on
// each call.
KoHttpHelper2::KoHttpHelper2()
{
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    m_qstrTranslatorKey = QString::fromStdString(signal.GetTranslaterKey());
    m_qstrRegion = QString::fromStdString(signal.GetTranslateRegion());
    qDebug() << "[APP]m_qstrRegion:" << m_qstrRegion;
}

bool KoHttpHelper2::IsAllowedUrl(const QString& url)
{
    const QUrl u(url, QUrl::TolerantMode);
    if (!u.isValid())
        return false;
    const QString scheme = u.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = u.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    // setAddress parses numeric addresses and does no name lookup, so a host name other than
    // localhost fails here even if it resolves to loopback.
    return address.setAddress(host) && address.isLoopback();
}

// The local loop handles all events, user input included, so the caller can be re-entered before
// this returns.
QString KoHttpHelper2::sendPostRequest(QString url, QString body)
{
    if (body.length() < 1)
        return QString();
    if (!IsAllowedUrl(url)) {
        qDebug() << "[APP]translator address refused: only https carries the subscription key";
        return QString();
    }

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    // Key and region as the server configuration has them now: it may have
    // been fetched again since the first translation.
    CKoSignalHelper& signal = CKoSignalHelper::GetInstance();
    request.setRawHeader("Ocp-Apim-Subscription-Key", QByteArray::fromStdString(signal.GetTranslaterKey()));
    request.setRawHeader("Ocp-Apim-Subscription-Region", QByteArray::fromStdString(signal.GetTranslateRegion()));
    request.setRawHeader("Content-Type", "application/json;charset=utf-8");

    // A manager of the calling thread, gone when the call returns.
    QNetworkAccessManager manager;
    // Declared after the manager, so the reply is destroyed first and the manager, its parent,
    // does not delete it again.
    std::unique_ptr<QNetworkReply> reply(manager.post(request, body.toUtf8()));
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the time-out is a promise.
    timer.setTimerType(Qt::PreciseTimer);
    bool timedOut = false;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        // Set before abort(), which itself makes the reply emit finished; the flag is what makes
        // the log say time-out.
        timedOut = true;
        reply->abort();
        loop.quit();
    });
    timer.start(m_timeoutMs.load());
    if (!reply->isFinished())
        loop.exec(QEventLoop::AllEvents);
    timer.stop();

    if (timedOut || reply->error() != QNetworkReply::NoError) {
        // The status is 0 when no HTTP response arrived.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qDebug().noquote() << QString::asprintf("[APP]request protobufHttp found error ....code: %d %d\n", status,
                                                int(reply->error()));
        qDebug() << (timedOut ? QStringLiteral("time-out") : reply->errorString());
        return QString();
    }
    return QString::fromUtf8(reply->readAll());
}
