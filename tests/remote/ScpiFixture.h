// A connection's surroundings for the SCPI tests: a client that hands over
// scripted segments and collects what is sent, and a host over a demo
// model's channels, each with a channel window's trace list.

#pragma once

#include "ChannelFixture.h"
#include "DeviceFunctions.h"
#include "FreePort.h"
#include "MeasureList.h"
#include "Range.h"
#include "TraceServices.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

class TFakeClient : public TScpiClient
{
public:
    std::deque<std::string> Segments;
    std::string Sent;
    long Accept = -1; // bytes taken per Write; -1 all
    long Room = -1;   // bytes taken in all from now on, as a full socket does; -1 no bound

    long Read(char *buffer, long max) override
    {
        if (Segments.empty())
            return 0;
        std::string &s = Segments.front();
        const long n = std::min<long>(max, static_cast<long>(s.size()));
        std::memcpy(buffer, s.data(), static_cast<std::size_t>(n));
        s.erase(0, static_cast<std::size_t>(n));
        if (s.empty())
            Segments.pop_front();
        return n;
    }
    long Write(const char *data, long length) override
    {
        long n = Accept < 0 ? length : std::min(Accept, length);
        if (Room >= 0) {
            n = std::min(n, Room);
            Room -= n;
        }
        Sent.append(data, static_cast<std::size_t>(n));
        return n;
    }
    // What was sent since the last call.
    std::string Take()
    {
        std::string s;
        s.swap(Sent);
        return s;
    }
};

// The channel window of a fake host's trace list: its channel, nothing else.
class TScpiTestWindow : public TChannelWindowServices
{
public:
    TRange *GetRange() const override { return Range; }
    TRange *Range = nullptr;
};

class TFakeHost : public TScpiHost
{
public:
    explicit TFakeHost(std::vector<int> traces = {1, 2, 3, 4})
        : FModel(4), Traces(std::move(traces))
    {
        for (std::size_t k = 0; k < Traces.size(); ++k) {
            TRange *range = TFObject::Create<TRange>(FModel.Scanner);
            FRanges.push_back(range);
            auto window = std::make_unique<TScpiTestWindow>();
            window->Range = range;
            TMeasureList *list = TFObject::Create<TMeasureList>(nullptr, window.get());
            for (int t = 0; t < Traces[k]; ++t)
                list->AddMeasurement(MeasS11, 0);
            FWindows.push_back(std::move(window));
            FLists.push_back(list);
        }
    }
    ~TFakeHost() override
    {
        for (TMeasureList *list : FLists)
            TFObject::Destroy(list);
    }
    TFakeHost(const TFakeHost &) = delete;
    TFakeHost &operator=(const TFakeHost &) = delete;
    int ChannelCount() const override { return static_cast<int>(Traces.size()); }
    int ActiveChannel() const override { return Active; }
    TRange *GetRange(int channel) const override
    {
        return FRanges.at(static_cast<std::size_t>(channel));
    }
    int TraceCount(int channel) const override
    {
        return Traces.at(static_cast<std::size_t>(channel));
    }
    TMeasureList *GetMeasureList(int channel) const override
    {
        return channel >= 0 && channel < static_cast<int>(FLists.size())
                   ? FLists[static_cast<std::size_t>(channel)]
                   : nullptr;
    }

    std::string Identification() const override { return Idn; }
    int TriggerSource() const override { return Source; }
    void Trigger() override { ++Triggers; }
    void Preset() override { ++Presets; }

    int Active = 0;
    std::string Idn = "VORM,Fake,0,1.0";
    int Source = 0;
    int Triggers = 0;
    int Presets = 0;

private:
    TConnectedModel FModel;
    std::vector<TRange *> FRanges;
    std::vector<std::unique_ptr<TScpiTestWindow>> FWindows;
    std::vector<TMeasureList *> FLists;

public:
    std::vector<int> Traces;
};

// Sends text as one segment and lets the connection read it.
// What an error queue without entries reads.
inline const std::vector<std::string> NoErrors;

inline void Feed(TFakeClient &client, TDeviceFunctions &connection, const std::string &text)
{
    client.Segments.push_back(text);
    connection.Receive();
}

// Reads the whole error queue through "SYSTem:ERRor?", oldest first.
inline std::vector<std::string> DrainErrors(TFakeClient &client, TDeviceFunctions &connection)
{
    std::vector<std::string> out;
    for (int i = 0; i < 200; ++i) {
        client.Take();
        Feed(client, connection, "SYST:ERR?\n");
        std::string line = client.Take();
        if (line == "0,\"No error\"\n")
            break;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// One client's session with a connection: a message in, the reply line out.
struct TScpiSession {
    explicit TScpiSession(TScpiHost &host) : Device(Client, host) {}
    std::string Send(const std::string &message)
    {
        Feed(Client, Device, message + "\n");
        return Client.Take();
    }
    std::vector<std::string> Errors() { return DrainErrors(Client, Device); }

    TFakeClient Client;
    TDeviceFunctions Device;
};

// A real number as the connection writes it.
inline std::string ScpiReal(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%+.9E", value);
    return text;
}

// A setter and the query that reads it back, with the expected answer.
struct TReadBack {
    const char *Set;
    const char *Query;
    const char *Answer;
};

// Each setter, then its query: the answer expected and no error queued.
template <std::size_t N> void ExpectReadBack(TScpiSession &s, const TReadBack (&cases)[N])
{
    for (const TReadBack &k : cases) {
        s.Send(k.Set);
        EXPECT_EQ(s.Send(k.Query), k.Answer) << k.Set;
        EXPECT_EQ(s.Errors(), std::vector<std::string>{}) << k.Set;
    }
}
