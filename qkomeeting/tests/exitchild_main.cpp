// A client core that ends itself by one of the manager's exits: the tests
// run it as a child and read its log lines on standard output.
//   KoMeeting_exitchild <close|status-default|userinfo-failed|forced-upgrade-declined> <program folder>
// The last one expects the local cloud to offer a forced upgrade.
#include "ckosignallistener.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include "testhooks.h"

#include <komeetingdll/cglobal.h>
#include <komeetingdll/koaccounthelper.h>
#include <komeetingdll/komsgids.h>
#include <komeetingdll/sdksignal.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <thread>

namespace {
void ToStdout(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::fprintf(stdout, "%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The exit timer runs now instead of after its 3 s.
void FireExitTimerEarly()
{
    auto* timer = QGlobalData::Instance()->findChild<QTimer*>(QStringLiteral("appExitTimer"));
    if (!timer) {
        qDebug() << "no exit timer";
        return;
    }
    qDebug().noquote() << "exit timer" << timer->interval();
    timer->start(0);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    qInstallMessageHandler(&ToStdout);
    QApplication app(argc, argv);
    komeeting_test::SetProgramPath(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(QString::fromLocal8Bit(argv[2]) + QStringLiteral("/user_data"));
    CGlobal::Instance();
    VelmoraAppManager manager;
    const char* what = argv[1];
    if (std::strcmp(what, "close") == 0) {
        QTimer::singleShot(0, &manager, [&manager] { manager.on_dialogManage(65537); });
    } else if (std::strcmp(what, "status-default") == 0) {
        QTimer::singleShot(0, [] {
            std::thread([] { CKoSignalListener::GetInstance()->Listener()->PostMsg(WM_SIGNAL_STATUS_DEFAULT, 0, 0); })
                .join();
            QTimer::singleShot(50, [] { FireExitTimerEarly(); });
        });
    } else if (std::strcmp(what, "userinfo-failed") == 0) {
        CGlobal::Instance().SetDeviceType(30);
        CGlobal::m_startType = 1;
        QTimer::singleShot(0, [] {
            emit SDKSignal::GetInstance()->sigACCGetUserInfoFailed();
            FireExitTimerEarly();
        });
    } else if (std::strcmp(what, "forced-upgrade-declined") == 0) {
        // Declines the upgrade prompt as soon as it is open.
        auto* decliner = new QTimer(&app);
        QObject::connect(decliner, &QTimer::timeout, [] {
            auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (box && box->objectName() == QStringLiteral("mainui_ForocedUpgradeDlg")) {
                qDebug() << "declining the upgrade";
                box->reject();
            }
        });
        decliner->start(10);
        // Asked by hand, so the prompt comes instead of a background download.
        CGlobal::Instance().SetOpenAutoDownloadUpgrade(false);
        QTimer::singleShot(0, [] {
            CKoAccountHelper& account = CKoAccountHelper::GetInstance();
            if (!account.LoginAnonymousIfNeed(0))
                qDebug() << "no anonymous session";
            account.CheckUpdateVersionV2(VelmoraAppManager::kUpgradeAppId, "3040105");
        });
    } else {
        return 2;
    }
    // Still running after this means the exit did not happen.
    QTimer::singleShot(8000, [] {
        qDebug() << "not ended";
        std::fflush(stdout);
        std::_Exit(3);
    });
    return app.exec();
}
