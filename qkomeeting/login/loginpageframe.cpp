/*
 * Sets up the frameless, translucent 340 by 520 shell of a login page, switches between its two
 * forms by sender, and routes closing into the exit handling of QGlobalData.
 */
#include "loginpageframe.h"

#include "commonresources.h"
#include "common/utility.h"
#include "qglobaldata.h"

#include <QCloseEvent>
#include <QDebug>

LoginPageFrame::LoginPageFrame(const char* name, const QString& styleSheet, QWidget* parent)
    : QDialog(parent), m_name(name)
{
    InitCommonResources();
    setObjectName(QString::fromLatin1(name));
    setFixedSize(340, 520);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    centralFrame = new QFrame(this);
    centralFrame->setObjectName(QStringLiteral("centralFrame"));
    centralFrame->setGeometry(0, 0, 340, 520);
    SetThemeStyleSheet(this, styleSheet);
}

void LoginPageFrame::Swap(QObject* sender, QWidget* first, QWidget* second)
{
    if (sender == first) {
        first->hide();
        second->show();
    } else if (sender == second) {
        first->show();
        second->hide();
    }
}

void LoginPageFrame::CloseClient()
{
    qInfo().noquote() << "[APP]" + QString::fromLatin1(m_name) + "::on_close";
    QGlobalData::AppHandleExit();
}

void LoginPageFrame::closeEvent(QCloseEvent* event)
{
    qInfo() << "[APP]closeEvent ignore";
    CloseClient();
    // Ignoring the event keeps the dialog open, so ending the client is left to AppHandleExit
    // alone.
    event->ignore();
}
