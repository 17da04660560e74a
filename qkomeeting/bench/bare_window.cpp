// A bare Qt Widgets window with the client's application style sheet: the
// reference for the client's cold start. Prints "painted" once its first
// paint after mapping has gone to the window system, then ends (or stays
// up with KM_BARE_WINDOW_STAY set, for a memory reading).

#include "../src/appstyle.h"
#include "../src/firstpaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromUtf8(kAppStyleSheet));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("bare"), &window));
    window.resize(380, 520);
    const bool stay = std::getenv("KM_BARE_WINDOW_STAY") != nullptr;
    FirstPaintNotice::Watch(&window, [stay] {
        std::printf("painted\n");
        std::fflush(stdout);
        if (!stay)
            QApplication::quit();
    });
    window.show();
    return app.exec();
}
