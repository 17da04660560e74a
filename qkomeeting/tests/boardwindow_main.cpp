// A top-level Qt window with the title given as the first argument, shown
// by a process of its own as the board host shows its board; it stays until
// the test ends it.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWidget window;
    window.setWindowTitle(QString::fromUtf8(argv[1]));
    window.setGeometry(100, 100, 320, 240);
    window.show();
    return app.exec();
}
