// KoMeetingSetup: plays the setup program that starts the installer front end
// and does the file work it asks for.

#include "payload.h"
#include "setupoptions.h"
#include "setupwindow.h"

#include "platform/process.h"
#include "platform/qt/qtmessagepump.h"
#include "platform/text.h"

#include <QApplication>

#ifndef KM_SETUP_VERSION
// Used when the build defines no version; one given in the options takes precedence over both.
#define KM_SETUP_VERSION "3.0.0.5"
#endif

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The arguments come from QApplication, which has already taken out Qt's own options; mid(1)
    // drops the program name.
    setup::SetupOptions options = setup::ParseSetupOptions(app.arguments().mid(1));
    if (!options.error.isEmpty()) {
        setup::Say(QStringLiteral("error ") + options.error);
        return 2;
    }
    setup::Payload payload;
    // Without a given path the running program opens itself as the archive, because the packer
    // appends the payload to the setup program.
    const std::string payloadPath = options.payloadPath.isEmpty() ? platform::WideToUtf8(platform::CurrentImagePath())
                                                                  : options.payloadPath.toStdString();
    if (!payload.open(payloadPath)) {
        setup::Say(QStringLiteral("error ") + QString::fromStdString(payload.error()));
        return 2;
    }
    if (!platform::InstallQtMessagePump(&app)) {
        setup::Say(QStringLiteral("error no message bus"));
        return 2;
    }
    const QString version = options.version.isEmpty() ? QStringLiteral(KM_SETUP_VERSION) : options.version;
    // The payload is moved into the window and must not be used here afterwards.
    setup::SetupWindow window(options, std::move(payload), version);
    if (!window.prepare()) {
        setup::Say(QStringLiteral("error no message window"));
        return 2;
    }
    window.show();
    // Printing the values replaces starting the front end, but the event loop runs in both cases.
    if (options.printValues) {
        setup::Say(QStringLiteral("values\t") + window.frontEndValues().join(QLatin1Char('\t')));
    } else {
        QString error;
        if (!window.startFrontEnd(error))
            window.showError(error); // stays until the user closes it
    }
    return app.exec();
}
