/*
 * Turns the setup's arguments into a SetupOptions record, and that record into the ordered list of
 * strings the front end is started with. Parsing stops at the first argument it cannot use and
 * leaves its text in the error field, so that field has to be tested before the others are relied
 * on. The install folder is worked out separately, by cutting a trailing version folder off the
 * path passed in.
 */
#include "setupoptions.h"

#include <QDir>
#include <QRegularExpression>

namespace setup {

namespace {

// toInt() gives 0 for text that is no number, so "1" is on while "0", "true" and an empty value
// are off.
bool flagValue(const QString& v) { return v.toInt() != 0; }

// Options of the upgrade this stand-in has no use for; accepted as given.
const QStringList kIgnoredOptions = {QStringLiteral("-skipKillExeTip"), QStringLiteral("-deviceId"),
                                     QStringLiteral("-sVersion"),       QStringLiteral("-oldVersionName"),
                                     QStringLiteral("-uuid"),           QStringLiteral("-deviceType"),
                                     QStringLiteral("-isTVVersion")};

} // namespace

SetupOptions ParseSetupOptions(const QStringList& args)
{
    SetupOptions o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const int eq = a.indexOf(QLatin1Char('='));
        // Only the first '=' splits: "-oldVersion=a=b" gives the value "a=b". A leading '=' does
        // not split, so "=x" ends up as unknown.
        const QString key = eq > 0 ? a.left(eq) : a;
        const QString value = eq > 0 ? a.mid(eq + 1) : QString();
        if (key == QLatin1String("-installPath") && eq > 0)
            o.installPath = value;
        else if (key == QLatin1String("-disableChoosePath") && eq > 0)
            o.disableChoosePath = flagValue(value);
        else if (key == QLatin1String("-withoutAgreement") && eq > 0)
            o.withoutAgreement = flagValue(value);
        else if (key == QLatin1String("-oldVersion") && eq > 0)
            o.oldVersion = value;
        else if (kIgnoredOptions.contains(key) && eq > 0)
            continue;
        else if ((a == QLatin1String("--payload") || a == QLatin1String("--version")) && i + 1 < args.size())
            (a == QLatin1String("--payload") ? o.payloadPath : o.version) = args[++i];
        else if (a == QLatin1String("--print-values"))
            o.printValues = true;
        else {
            // Also reached by a known option lacking its '=' and by a final "--payload" with no
            // value after it.
            o.error = QStringLiteral("unknown argument: ") + a;
            break;
        }
    }
    return o;
}

QStringList FrontEndValues(qint64 setupWindow, const SetupOptions& options, const QString& newVersion,
                           const QString& oldVersion, qint64 setupPid, const QString& pathFile)
{
    return {QString::number(setupWindow),
            options.disableChoosePath ? QStringLiteral("1") : QStringLiteral("0"),
            options.withoutAgreement ? QStringLiteral("1") : QStringLiteral("0"),
            newVersion,
            oldVersion,
            QString::number(setupPid),
            pathFile,
            QStringLiteral("1")};
}

bool IsVersionFolderName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+(_\\d+)?$"));
    return re.match(name).hasMatch();
}

QString InstallFolderFromProgramPath(const QString& installPath)
{
    if (installPath.isEmpty())
        return {};
    // cleanPath also drops a trailing '/', so that the last part is the version name.
    QString path = QDir::cleanPath(QString(installPath).replace(QLatin1Char('\\'), QLatin1Char('/')));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash > 0 && IsVersionFolderName(path.mid(slash + 1)))
        return path.left(slash);
    return path;
}

} // namespace setup
