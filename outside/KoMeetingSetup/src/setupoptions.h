#pragma once

// The setup program's command line: the eleven options the client's upgrade
// passes, plus a few of its own.

#include <QString>
#include <QStringList>

namespace setup {

struct SetupOptions {
    QString installPath;      // -installPath: the running version's folder ('\' or '/')
    bool disableChoosePath = false;
    bool withoutAgreement = false;
    QString oldVersion;       // -oldVersion
    QString payloadPath;      // --payload <zip>; default: this program's own file
    QString version;          // --version <v>; default: the version built in
    bool printValues = false; // --print-values: print the front end's values instead of starting it
    QString error;            // set when the command line cannot be used
};

SetupOptions ParseSetupOptions(const QStringList& args);

// What the front end gets: window handle, choose-path flag, agreement flag,
// new version, old version, setup pid, path file, Unicode flag.
QStringList FrontEndValues(qint64 setupWindow, const SetupOptions& options, const QString& newVersion,
                           const QString& oldVersion, qint64 setupPid, const QString& pathFile);

// The install folder for an -installPath: the parent of a version folder,
// else the path itself; '\' becomes '/'. Empty for an empty path.
QString InstallFolderFromProgramPath(const QString& installPath);
// A name of four decimal numbers joined by dots, optionally "_" and a number.
bool IsVersionFolderName(const QString& name);

} // namespace setup
