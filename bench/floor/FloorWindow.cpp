// The floor of the start-up benchmark: the least Qt widget program, which
// says "shown" once its window is on the screen and then waits to be ended.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(640, 480);
    window.show();
    QTimer::singleShot(0, [] {
        std::fprintf(stderr, "shown\n");
        std::fflush(stderr);
    });
    return QApplication::exec();
}
