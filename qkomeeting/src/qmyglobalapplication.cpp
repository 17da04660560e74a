#include "qmyglobalapplication.h"

#include "ipcthread.h"
#include "logmask.h"
#include "qglobaldata.h"
#include "velmoraappmanager.h"

#include <komeetingdll/cglobal.h>

#include <QAbstractButton>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileOpenEvent>
#include <QKeyEvent>
#include <QRegularExpression>

#include <exception>

namespace {
const QString kStartScheme = QStringLiteral("zuzurezir:");
QString g_startLink;

QString Capture(const QString& text, const QString& key)
{
    // Greedy lead: the last "<key>=" followed somewhere by ";" counts.
    const QRegularExpression re(QStringLiteral("^.*") + key + QStringLiteral("=(.*?);"),
                                QRegularExpression::CaseInsensitiveOption
                                    | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}
} // namespace

StartUrlValues ParseStartUrl(const QString& arg)
{
    StartUrlValues values;
    for (const QString& scheme : {QStringLiteral("kolo://"), QStringLiteral("torqkomeeting://")})
        if (arg.startsWith(scheme, Qt::CaseInsensitive)) {
            values.link = arg;
            return values;
        }
    if (!arg.startsWith(kStartScheme, Qt::CaseInsensitive))
        return values;
    values.invite = true;
    values.roomId = Capture(arg, QStringLiteral("id"));
    values.password = Capture(arg, QStringLiteral("password"));
    return values;
}

QString StartArgumentsLogLine(int argc, char* argv[], const StartUrlValues& values)
{
    QString line = QStringLiteral("[APP] Application start, argc=%1, ").arg(argc);
    for (int i = 0; i < argc; ++i)
        line += QStringLiteral("arg%1=%2, ").arg(i).arg(MaskCredentials(QString::fromLocal8Bit(argv[i])));
    line += QStringLiteral("isInvate=%1, roomid=%2, roomPwd=%3")
                .arg(values.invite ? 1 : 0)
                .arg(values.roomId, MaskValue(values.password));
    return line;
}

QMyGlobalApplication::QMyGlobalApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

QMyGlobalApplication::~QMyGlobalApplication() = default;

QString QMyGlobalApplication::StartLink()
{
    return g_startLink;
}

void QMyGlobalApplication::parseCmdParam(int argc, char* argv[])
{
    StartUrlValues values;
    if (argc > 1) {
        values = ParseStartUrl(QString::fromLocal8Bit(argv[1]));
        if (!values.link.isEmpty()) {
            g_startLink = values.link;
            qDebug().noquote() << "[APP]start link:" << MaskCredentials(values.link);
        } else if (!values.invite) {
            qDebug() << "[APP]Invalid start app parameters";
        } else {
            CGlobal& global = CGlobal::Instance();
            global.m_bInviteJoin = true;
            global.m_strInviteRoomID = values.roomId.toStdString();
            global.m_qstrInvitePwd = values.password;
        }
    }
    qDebug().noquote() << StartArgumentsLogLine(argc, argv, values);
}

bool QMyGlobalApplication::ConsumesKeyPress(QObject* receiver, int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // These fields never trigger a dialog's default button.
        const QString name = receiver ? receiver->objectName() : QString();
        if (name == QLatin1String("comboBox") || name == QLatin1String("lineEditMeetingName")
            || name == QLatin1String("cbxMeetingNumber"))
            return true;
        // During a meeting Return and Enter are consumed everywhere.
        const QGlobalData* hub = QGlobalData::Instance();
        return hub->m_pAppManager && hub->m_pAppManager->GetMeetingRoomWidget();
    }
    if (key == Qt::Key_Escape) {
        emit QGlobalData::Instance()->sigPressKeyEsc();
        return true;
    }
    return false;
}

bool QMyGlobalApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        switch (event->type()) {
        case QEvent::FileOpen: {
            qDebug() << "[APP]QEvent::FileOpen";
            const QString url = static_cast<QFileOpenEvent*>(event)->url().toString();
            if (!url.isEmpty()) {
                qDebug().noquote() << "[APP]qstrUrl:" << MaskCredentials(url);
                QGlobalData* hub = QGlobalData::Instance();
                if (!hub->m_pIPCThread) {
                    qDebug() << "new IPCThread";
                    hub->m_pIPCThread = new IPCThread();
                }
                hub->m_pIPCThread->SendSchemeStartApp(url);
            }
            return true;
        }
        case QEvent::KeyPress:
            if (ConsumesKeyPress(receiver, static_cast<QKeyEvent*>(event)->key()))
                return true;
            break;
        case QEvent::MouseMove:
            if (qobject_cast<QAbstractButton*>(receiver))
                return true;
            break;
        case QEvent::ApplicationActivate:
            qDebug() << "Application activated via notify!";
            break;
        case QEvent::ApplicationDeactivate:
            qDebug() << "Application deactivated via notify!";
            emit QGlobalData::Instance()->sigMeetingRoomComboxPopupHide();
            break;
        default:
            break;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        qDebug() << "Exception catch:" << e.what();
    } catch (...) {
        qDebug() << "Caught unknown exception.";
    }
    return false;
}

void QMyGlobalApplication::DelCrashFile()
{
    DelCrashFileIn(CGlobal::Instance().GetUserDataPath() + QStringLiteral("/log"));
}

void QMyGlobalApplication::DelCrashFileIn(const QString& dir)
{
    QStringList crashFiles;
    for (const QFileInfo& info : QDir(dir).entryInfoList()) {
        const QString path = info.absoluteFilePath();
        if (path.lastIndexOf(QStringLiteral(".crash")) > 0)
            crashFiles << path;
    }
    crashFiles.sort();
    for (int i = 0; i + 2 < crashFiles.size(); ++i) {
        QFile::remove(crashFiles[i]);
        qDebug() << "[APP]delete crash file:" << crashFiles[i];
    }
}
