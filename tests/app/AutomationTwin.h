// An SCPI connection of its own on the program's host, for comparing an
// automation get with the SCPI query it twins.

#pragma once

#include "DeviceFunctions.h"
#include "ScpiHost.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

class TAutomationTwin
{
public:
    explicit TAutomationTwin(TScpiHost &host) : FConnection(FClient, host) {}

    // The answer to one message, its line end removed.
    std::string Query(const std::string &message)
    {
        FClient.Out.clear();
        FClient.In = message + "\n";
        FConnection.Receive();
        std::string answer = FClient.Out;
        if (!answer.empty() && answer.back() == '\n')
            answer.pop_back();
        return answer;
    }

private:
    class TClient : public TScpiClient
    {
    public:
        long Read(char *buffer, long max) override
        {
            const long n = std::min<long>(max, static_cast<long>(In.size()));
            std::memcpy(buffer, In.data(), static_cast<std::size_t>(n));
            In.erase(0, static_cast<std::size_t>(n));
            return n;
        }
        long Write(const char *data, long length) override
        {
            Out.append(data, static_cast<std::size_t>(length));
            return length;
        }
        std::string In, Out;
    };

    TClient FClient;
    TDeviceFunctions FConnection;
};
