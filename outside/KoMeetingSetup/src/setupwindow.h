#pragma once

// The setup program's small window and its end of the message link with the
// installer front end.

#include "installjob.h"
#include "payload.h"
#include "setupoptions.h"

#include "platform/types.h"

#include <QLabel>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

namespace setup {

class SetupWindow final : public QWidget {
    Q_OBJECT
public:
    SetupWindow(SetupOptions options, Payload payload, QString version);
    ~SetupWindow() override;

    // Registers the bus window and writes the path file; false on failure.
    bool prepare();
    // The front end's eight values for this run.
    QStringList frontEndValues() const;
    // Starts <own folder>/KoMeetingInst (or the payload's copy); false on failure.
    bool startFrontEnd(QString& error);
    // Shows an error in the window and on standard output.
    void showError(const QString& text);

private:
    LRESULT onMessage(UINT msg, WPARAM wParam, LPARAM lParam);
    void reportFolder(bool readPath);
    void startInstall();
    void installFinished(const InstallResult& result);
    void launchProgram();
    void setInstallFolder(const QString& folder);
    QString replacedVersionFolder() const;
    void post(UINT msg, WPARAM wParam, LPARAM lParam);

    SetupOptions m_options;
    Payload m_payload;
    QString m_version;
    QString m_oldVersion;
    QString m_installFolder;
    QString m_pathFile;
    QString m_frontEndFolder; // a private copy from the payload, removed at the end
    HWND m_window = nullptr;
    HWND m_frontEnd = nullptr;
    QLabel* m_status = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
    bool m_installing = false;
    bool m_folderPicked = false;
    QString m_programFolder;
};

// One line on standard output (the setup's own trace).
void Say(const QString& line);

} // namespace setup
