#include "velmoraappmanager.h"

#include "logmask.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

QString VelmoraAppManager::s_qstrMeetingID;
QString VelmoraAppManager::s_qstrMeetingPwd;
bool VelmoraAppManager::s_bIgnoreInstallToday = false;

VelmoraAppManager::VelmoraAppManager()
    : QObject(nullptr)
{
}

VelmoraAppManager::~VelmoraAppManager()
{
    delete m_startWindow;
}

void VelmoraAppManager::velmoraInitialize()
{
    // Least start-up window: the login and home windows replace it.
    auto* window = new QWidget();
    window->setObjectName(QStringLiteral("startupWindow"));
    window->setWindowTitle(CGlobal::Instance().GetAppName());
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel(CGlobal::Instance().GetAppName(), window));
    window->resize(380, 520);
    m_startWindow = window;
    window->show();
    qDebug() << "[APP]start-up window shown";
}

void VelmoraAppManager::OnInvite(QString meetingId, QString pwd)
{
    qDebug() << "[APP]OnInvite, meetingId:" << meetingId << ",pwd:" << MaskValue(pwd);
    OnRaiseApp();
}

void VelmoraAppManager::OnRaiseApp()
{
    qDebug() << "[APP]OnRaiseApp";
    if (m_startWindow) {
        m_startWindow->showNormal();
        m_startWindow->raise();
        m_startWindow->activateWindow();
    }
}

void VelmoraAppManager::slotLCStartApp()
{
    CGlobal& global = CGlobal::Instance();
    qDebug() << "[APP]slotLCStartApp, type:" << global.m_qstrLaunchType << ",platform:" << global.m_qstrThirdPlatformID
             << ",meetingId:" << QString::fromStdString(global.m_strInviteRoomID);
    OnRaiseApp();
}
