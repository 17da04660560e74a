// KoChatCommTest: plays the chat application for the chat-app bridge.
#include "kochatcommtestdlg.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    CKoChatCommTestDlg dialog;
    dialog.exec();
    return 0;
}
