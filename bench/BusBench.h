// Calls over a private bus for the benchmarks: the server side runs its
// own thread's event loop, the client makes blocking calls from the
// benchmark's thread.

#pragma once

#include "BenchApp.h"
#include "PrivateBus.h"

#include <QDBusMessage>
#include <QSemaphore>
#include <QThread>
#include <benchmark/benchmark.h>
#include <functional>
#include <string>
#include <utility>

// The server side. Serve runs in the thread with the server's connection:
// it makes what answers there, then calls Loop with whether it started;
// Loop runs the event loop until the benchmark is done, so what Serve made
// lives until then.
class TBusServerThread : public QThread
{
public:
    using TServe = std::function<void(QDBusConnection connection, TBusServerThread &thread)>;
    TBusServerThread(QString address, TServe serve)
        : FAddress(std::move(address)), FServe(std::move(serve))
    {
    }
    void Loop(bool started)
    {
        Started = started;
        Ready.release();
        if (started)
            exec();
    }

    QSemaphore Ready;
    bool Started = false;

protected:
    void run() override
    {
        FServe(QDBusConnection::connectToBus(FAddress, QStringLiteral("server")), *this);
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
    }

private:
    QString FAddress;
    TServe FServe;
};

// Times the call, made again and again, against the server Serve makes on
// a private bus of its own.
inline void RunBusCalls(benchmark::State &state, const TBusServerThread::TServe &serve,
                        const QDBusMessage &call)
{
    BenchApp();
    TPrivateBus bus;
    if (!bus.Ok()) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    TBusServerThread server(bus.Address, serve);
    server.start();
    server.Ready.acquire();
    if (!server.Started) {
        state.SkipWithError("the server did not start");
    } else {
        QDBusConnection client = bus.Connect(QStringLiteral("client"));
        for (auto _ : state) {
            const QDBusMessage reply = client.call(call, QDBus::Block, 10000);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                // The benchmark library keeps the text's address.
                static std::string error;
                error = reply.errorMessage().toStdString();
                state.SkipWithError(error.c_str());
                break;
            }
            benchmark::DoNotOptimize(reply);
        }
    }
    server.quit();
    server.wait();
}
