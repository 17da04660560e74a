/*
 * Shows a small page whose button opens a web address in the system's browser with the session
 * token attached. A click takes the address from the signal helper and the token from the account
 * helper, and AssistantUrl joins them or returns an empty URL when the address isn't acceptable.
 * An empty result ends in a toast, and the browser isn't started.
 */
#include "mainuicontrolassistant.h"

#include "commonresources.h"
#include "dlgprofileenterprise.h"
#include "toast.h"

#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/kosignalhelper.h>

#include <QDebug>
#include <QDesktopServices>
#include <QHostAddress>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

namespace {

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

MainUiControlAssistant::MainUiControlAssistant(QWidget* parent) : QWidget(parent)
{
    InitCommonResources();
    setObjectName(QStringLiteral("MainUiControlAssistant"));
    setWindowTitle(QStringLiteral("Form"));
    resize(672, 600);
    labelCtrlInfo = new QLabel(tr("通过会控助手可以远程控制您发起的会议"), this);
    labelCtrlInfo->setObjectName(QStringLiteral("labelCtrlInfo"));
    labelCtrlInfo->setGeometry(24, 39, 531, 20);
    labelCtrlInfo->setStyleSheet(QStringLiteral("font-size:14px;color:#87888B;"));
    pushButtonControlAssistant = new QPushButton(tr("打开会控助手"), this);
    pushButtonControlAssistant->setObjectName(QStringLiteral("pushButtonControlAssistant"));
    pushButtonControlAssistant->setGeometry(230, 320, 160, 42);
    pushButtonControlAssistant->setStyleSheet(
        QStringLiteral("background:#5998FF;font-size:14px;border-radius:4px;color:#FFFFFF;"));
    labelCtrl = new QLabel(tr("会控助手"), this);
    labelCtrl->setObjectName(QStringLiteral("labelCtrl"));
    labelCtrl->setGeometry(40, 13, 491, 22);
    labelCtrl->setStyleSheet(QStringLiteral("font-weight:600;font-size:16px;color:#2B2F37;"));
    widgetAssistInfo = new MainUiControlAssistantTip(this);
    widgetAssistInfo->setObjectName(QStringLiteral("widgetAssistInfo"));
    widgetAssistInfo->setGeometry(210, 169, 221, 121);
    connect(pushButtonControlAssistant, &QPushButton::clicked, this,
            &MainUiControlAssistant::on_pushButtonControlAssistant_clicked);
    hide();
    labelCtrlInfo->hide();
}

void MainUiControlAssistant::showEvent(QShowEvent* event)
{
    // Centres both widgets horizontally on each show and keeps their y. At a width of 672, the 160
    // px button goes to x 256.
    for (QWidget* w : {static_cast<QWidget*>(pushButtonControlAssistant), static_cast<QWidget*>(widgetAssistInfo)})
        w->move((width() - w->width()) / 2, w->y());
    QWidget::showEvent(event);
}

QUrl MainUiControlAssistant::AssistantUrl(const QString& address, const std::string& token)
{
    QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const bool secure = scheme == QLatin1String("https");
    // Plain http is accepted only for this machine, because the token is part of the URL and would
    // otherwise cross the network unencrypted.
    const bool local = scheme == QLatin1String("http") && IsLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || (!secure && !local))
        return QUrl();
    // The token goes in percent-encoded, after the address's own query.
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    // Encoding keeps characters such as & and + from splitting or changing the token. With the
    // query "x=1" and the token "a+b&c", the result is "x=1&accessToken=a%2Bb%26c".
    query += QStringLiteral("accessToken=") +
             QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(token)));
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

void MainUiControlAssistant::on_pushButtonControlAssistant_clicked()
{
    const QString address = CKoSignalHelper::GetInstance().GetAssiatantUrl();
    const QUrl url = AssistantUrl(address, CKoAccountHelper::GetInstance().GetAppToken());
    // Logs the address as received and not `url`, which carries the token.
    qDebug() << "[APP]on_pushButtonControlAssistant_clicked, qstrAssUrl:" << address;
    if (url.isEmpty()) {
        qWarning() << "[APP]the control assistant has no usable address; nothing opened";
        Toast::showTipNew(this, tr("会控助手暂不可用"), Toast::POS_BOTTOM_CENTER, 0, -120,
                          QStringLiteral(":/Image/video/tishi_2x.png"), 3000);
        return;
    }
    QDesktopServices::openUrl(url);
}
