// The wired command families against real channels: whatever a client sends
// to the stimulus, segment, point-data, system and service commands must
// leave the channels valid and the connection answering. Segment lists,
// huge and negative numbers, MINimum/MAXimum and file names all arrive from
// outside.

#include "DeviceDM.h"
#include "DeviceFunctions.h"
#include "FStorage.h"
#include "Range.h"
#include "SynthBoards.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

class TChannels : public TFContainer
{
public:
    TChannels() : TFContainer(nullptr) {}
};

class TFuzzHost : public TScpiHost
{
public:
    TFuzzHost()
    {
        FOwner = TFObject::Create<TChannels>();
        for (int k = 0; k < 2; ++k)
            FRanges.push_back(TFObject::Create<TRange>(FOwner));
    }
    ~TFuzzHost() override { TFObject::Destroy(FOwner); }
    int ChannelCount() const override { return 2; }
    int ActiveChannel() const override { return 0; }
    TRange *GetRange(int channel) const override
    {
        return FRanges.at(static_cast<std::size_t>(channel));
    }
    int TraceCount(int) const override { return 1; }

private:
    TChannels *FOwner = nullptr;
    std::vector<TRange *> FRanges;
};

class TFuzzClient : public TScpiClient
{
public:
    const unsigned char *Data = nullptr;
    std::size_t Size = 0;
    std::size_t Piece = 1;
    long Read(char *buffer, long max) override
    {
        const std::size_t n = std::min<std::size_t>({Size, Piece, static_cast<std::size_t>(max)});
        std::memcpy(buffer, Data, n);
        Data += n;
        Size -= n;
        return static_cast<long>(n);
    }
    long Write(const char *, long length) override { return length; }
};

// A connected model 4 in a home folder of its own (file names from the
// input land there).
struct TSetup {
    TSetup()
    {
        qputenv("XDG_DATA_HOME", Home.path().toUtf8());
        Registry.ModelIndex = 4;
        Registry.MaxPoints = 100001;
        Device = &Registry;
        CreateSynthBoards();
    }
    QTemporaryDir Home;
    TDevice Registry;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    static TSetup setup;
    if (size < 2)
        return 0;
    TFuzzHost host;
    TFuzzClient client;
    client.Piece = 1 + data[0] % 64;
    client.Data = data + 1;
    client.Size = size - 1;
    TDeviceFunctions connection(client, host, 256 + 64 * data[0]);
    connection.DataFormat = data[0] % 3;
    while (client.Size > 0) {
        connection.Receive();
        connection.SendPending();
    }
    // Whatever happened, a refused or cut segment list never leaves a
    // channel without its table.
    for (int c = 0; c < 2; ++c)
        if (host.GetRange(c)->SegmentCount() < 1)
            std::abort();
    return 0;
}
