// The application object a benchmark's Qt event loops and bus connections
// need, made once per program.

#pragma once

#include <QCoreApplication>

inline QCoreApplication &BenchApp()
{
    static int argc = 1;
    static char name[] = "vorm_bench";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}
