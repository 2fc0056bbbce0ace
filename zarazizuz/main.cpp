// zarazizuz: carries the USB traffic of the instruments plugged into this
// machine over TCP, so that the analyzer program reaches them through a
// socket. Runs until SIGTERM or SIGINT.

#include "LibUsbDeviceLayer.h"
#include "ZarAzizuz.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace
{

std::atomic<TZarAzizuz *> gServer{nullptr};

void OnStopSignal(int)
{
    if (TZarAzizuz *server = gServer.load())
        server->RequestStop();
}

void SetStopHandler(void (*handler)(int))
{
    struct sigaction action {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void Report(const std::string &error)
{
    std::fprintf(stderr, "zarazizuz: %s\n", error.c_str());
}

} // namespace

int runListen(const std::string &address, std::uint16_t port)
{
    TLibUsbDeviceLayer layer;
    TZarAzizuz server(layer);
    // Handlers first: a stop asked for while setting up is kept and honoured
    // as soon as the server runs.
    gServer = &server;
    SetStopHandler(OnStopSignal);
    std::string error;
    int status = server.Listen(address, port, error);
    if (status == 0)
        status = server.Run(error);
    SetStopHandler(SIG_DFL);
    gServer = nullptr;
    if (status != 0)
        Report(error);
    return status;
}

int main(int argc, char **argv)
{
    TListenAddress where;
    std::string error;
    if (!ParseCommandLine(argc, argv, where, error)) {
        Report(error);
        std::fprintf(stderr, "%s\n", UsageText);
        return 2;
    }
    // Sends never raise SIGPIPE (they pass MSG_NOSIGNAL); this covers any
    // write that might not.
    std::signal(SIGPIPE, SIG_IGN);
    return runListen(where.Address, where.Port);
}
