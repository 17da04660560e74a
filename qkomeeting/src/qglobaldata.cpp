#include "qglobaldata.h"

#include "ipcthread.h"

#include <komeetingdll/cglobal.h>

#include <QDebug>
#include <QThread>

#include <cstdlib>

QGlobalData* QGlobalData::Instance()
{
    static QGlobalData* instance = new QGlobalData();
    return instance;
}

QGlobalData::QGlobalData()
    : QObject(nullptr)
{
}

QGlobalData::~QGlobalData()
{
    delete m_pIPCThread;
}

void QGlobalData::AppHandleExit()
{
    qDebug() << "[APP]AppHandleExit";
    CGlobal::Instance().SetIsEndingApp(true);
    CGlobal::FlushSettings();
    qInstallMessageHandler(nullptr);
    QThread::msleep(100);
    std::_Exit(0);
}
