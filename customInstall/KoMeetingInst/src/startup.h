#pragma once

// Start-up of the installer front end: display set-up before the application
// object, single instance, command line, windows.

#include <QString>
#include <QStringList>

constexpr const wchar_t* kInstallerMutexName = L"Global\\{C9810FB0-B51D-4513-8B16-57A42F7CF5B5}";

// Registers the style sheets and pictures (the core is a static library).
void InitInstallerResources();
// "1.5;1": each factor in general form with at most 6 significant digits.
QString ScaleFactorsText(float primary, float secondary);
// Runs before the application object: monitor scales into
// QT_SCREEN_SCALE_FACTORS and the attributes Qt reads at creation.
void PrepareDisplay();
// Reads values 1 to 6 (first) or 7 and 8 (second) of the arguments after the
// program name into Global, logging each; clears self test when any is given.
void ReadLeadingValues(const QStringList& args);
void ReadTrailingValues(const QStringList& args);
// The whole program after PrepareDisplay; returns the exit code.
int RunInstaller(int argc, char** argv);
