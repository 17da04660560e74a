// A bare Qt Widgets window: the reference for the client's cold start.
// Prints "shown" once show() has returned, as the client logs its window.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("bare"), &window));
    window.resize(380, 520);
    window.show();
    std::printf("shown\n");
    std::fflush(stdout);
    return 0;
}
