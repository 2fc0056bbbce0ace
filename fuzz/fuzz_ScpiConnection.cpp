// Whatever a remote client sends, in whatever pieces, the connection must
// neither crash nor overrun its buffers: every message is parsed, every
// parameter read by every reader, and replies go back through a client that
// takes them only in part.

#include "DeviceFunctions.h"

#include <cstring>
#include <vector>

namespace
{

class TFuzzHost : public TScpiHost
{
public:
    int ChannelCount() const override { return 2; }
    int ActiveChannel() const override { return 1; }
    TRange *GetRange(int) const override { return nullptr; }
    int TraceCount(int channel) const override { return channel + 1; }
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
    long Write(const char *, long length) override { return length > 5 ? length / 2 : length; }
};

// Reads every parameter by every reader, selects the suffixes, answers.
void ReadEverything(TDeviceFunctions &d, const TScpiRow &row, const TScpiCommand &command)
{
    std::vector<double> list;
    for (const ScpiParam &p : command.Params) {
        std::uint32_t u;
        std::int32_t i;
        double x, e;
        bool b, range;
        int index;
        std::string text;
        ScpiGetUnsigned(p, u);
        ScpiGetInteger(p, i);
        ScpiNumberToDouble(p, x);
        ScpiGetBoolean(p, b);
        ScpiGetChoiceIndex(p, index);
        ScpiGetChoiceText(p, text, 999);
        for (int n = 0; n < 4; ++n)
            ScpiGetListItem(p, n, x, e, range);
        GetNumberListParameter(p, list);
        (void)GetNumberParameter(p);
        if (d.ReadRealList(p, list))
            d.AppendRealList(list);
        if (d.ReadString(p, text))
            d.AppendString(text);
    }
    if (d.SelectSuffixes(row, command.Suffixes))
        d.AppendDataBlock({1.0, 2.0});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, std::size_t size)
{
    if (size < 2)
        return 0;
    TDeviceFunctions::SetRowHandler(nullptr, ReadEverything);
    TFuzzHost host;
    TFuzzClient client;
    client.Piece = 1 + data[0] % 64;
    client.Data = data + 1;
    client.Size = size - 1;
    TDeviceFunctions connection(client, host, 64 + 16 * data[0]);
    connection.DataFormat = data[0] % 3;
    while (client.Size > 0) {
        connection.Receive();
        connection.SendPending();
        if (data[0] & 0x80)
            connection.SetOperationPending();
        else
            connection.OnSweepEnd();
    }
    connection.OnSweepEnd();
    return 0;
}
