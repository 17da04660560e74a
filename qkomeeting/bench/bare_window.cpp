// A bare Qt Widgets window with the client's application style sheet: the
// reference for the client's cold start. Prints "painted" once its first
// paint after mapping has gone to the window system, then ends.

#include "../src/appstyle.h"
#include "../src/firstpaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(kAppStyleSheet));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("bare"), &window));
    window.resize(380, 520);
    FirstPaintNotice::Watch(&window, [] {
        std::printf("painted\n");
        std::fflush(stdout);
        QApplication::quit();
    });
    window.show();
    return app.exec();
}
