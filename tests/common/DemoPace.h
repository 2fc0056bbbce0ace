// The emulated analyzer as the tests run it: without its pacing, so that it
// sweeps as fast as the machine allows, but not ahead of the main thread.
// Where the emulation would sleep (after every 20 ms of measuring time it
// owes, and at the end of each item) it waits instead until the main thread
// has taken its turn, that is, has handled everything posted to it before.
// The emulation's two threads hand each packet to each other; on one core
// they would otherwise take nearly all of the processor from the main
// thread, whose replies, pages and sockets would then crawl.
//
// A main thread that does not take its turn within a tenth of a second is
// held elsewhere: it may itself wait on the emulation (a link being closed
// joins its threads) or be busy for a while. The emulation then goes on
// without waiting until that turn is taken, so it never holds up the main
// thread for more than that tenth. Called on the main thread (a transport
// used there), or once the program closes, it returns at once.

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
    if (!app || QThread::currentThread() == app->thread() || ProgramClosing)
        return;
    struct TTurn {
        std::mutex Lock;
        std::condition_variable Taken;
        bool Done = false;
    };
    // The turn asked for last, by whichever emulation thread.
    static std::mutex lastLock;
    static std::shared_ptr<TTurn> last;
    std::shared_ptr<TTurn> turn;
    {
        std::lock_guard<std::mutex> guard(lastLock);
        if (last) {
            std::lock_guard<std::mutex> lock(last->Lock);
            if (!last->Done)
                return; // still not taken: the main thread is held elsewhere
        }
        last = turn = std::make_shared<TTurn>();
    }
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    std::unique_lock<std::mutex> lock(turn->Lock);
    while (!turn->Done && !ProgramClosing && std::chrono::steady_clock::now() < until)
        turn->Taken.wait_for(lock, std::chrono::milliseconds(5));
}
