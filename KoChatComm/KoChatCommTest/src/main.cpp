// KoChatCommTest: plays the chat application for the chat-app bridge.
#include "kochatcommtestdlg.h"

#include <QApplication>

// The application object: runs the one dialog.
class CKoChatCommTestApp final : public QApplication {
public:
    CKoChatCommTestApp(int& argc, char** argv) : QApplication(argc, argv) {}
    int InitInstance()
    {
        CKoChatCommTestDlg dialog;
        dialog.exec();
        return 0;
    }
};

int main(int argc, char** argv)
{
    CKoChatCommTestApp app(argc, argv);
    return app.InitInstance();
}
