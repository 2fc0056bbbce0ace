// The emulated analyzer as the tests run it: without its pacing, so that it
// sweeps as fast as the machine allows, but never ahead of the main thread.
// Where the emulation would sleep (after every 20 ms of measuring time it
// owes, and at the end of each item) it waits instead until the main thread
// has taken its turn, that is, has handled everything posted to it before.
// The emulation's two threads hand each packet to each other; on one core
// they would otherwise take nearly all of the processor from the main
// thread, whose replies, pages and sockets would then crawl.
//
// Called on the main thread (a transport used there), it returns at once.
// The wait ends when the program closes, and after a second at the latest,
// so that a main thread that itself waits on the emulation (a link being
// closed) is held up briefly, never for good.

#pragma once

#include "ProgramGlobals.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

inline void WaitForTheMainThreadsTurn()
{
    QCoreApplication *const app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        return;
    struct TTurn {
        std::mutex Lock;
        std::condition_variable Taken;
        bool Done = false;
    };
    const auto turn = std::make_shared<TTurn>();
    QMetaObject::invokeMethod(
        app,
        [turn] {
            {
                std::lock_guard<std::mutex> lock(turn->Lock);
                turn->Done = true;
            }
            turn->Taken.notify_all();
        },
        Qt::QueuedConnection);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    std::unique_lock<std::mutex> lock(turn->Lock);
    while (!turn->Done && !ProgramClosing && std::chrono::steady_clock::now() < until)
        turn->Taken.wait_for(lock, std::chrono::milliseconds(10));
}
