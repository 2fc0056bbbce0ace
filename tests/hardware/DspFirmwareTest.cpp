/*
 * Tests the download of DSP firmware against a recording USB layer. A text image with one hex byte
 * to a line is turned into vendor requests of up to 1024 bytes, and the recorder keeps each
 * request so that its code, offset, length and content can be compared. Refused requests and
 * damaged images must make the download fail. The last test covers the choice of the image name
 * from the model index and the USB ids.
 */
#include "AbstractUsbIO.h"
#include "DspFirmware.h"
#include "ResourceFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Records every vendor request and refuses the one numbered RefuseAt.
class TRecordingIO : public TAbstractUSBIO
{
public:
    struct TRequest
    {
        std::uint8_t Code;
        std::uint16_t Value, Index, Length;
        bool In;
        std::vector<unsigned char> Data;
    };

    bool Open(TUsbHandle &, const char *, bool) override { return Fail("Open"); }
    void Close(TUsbHandle &) override { Fail("Close"); }
    bool CheckDevice(std::int32_t) override { return true; }
    bool BulkWrite(std::int32_t, const void *, std::uint32_t) override { return Fail("BulkWrite"); }
    bool BulkRead(std::int32_t, void *, std::uint32_t, std::uint32_t &) override
    {
        return Fail("BulkRead");
    }
    bool VendorRequest(std::int32_t, std::uint8_t code, std::uint16_t value, std::uint16_t index,
                       bool in, void *buffer, std::uint16_t length, std::uint32_t *) override
    {
        const auto *p = static_cast<const unsigned char *>(buffer);
        // The bytes are copied, as the caller's buffer need not outlive the call. A refused
        // request is recorded too: RefuseAt counts from 1, so with 2 the second call returns false
        // and Requests holds two entries. The default of -1 never matches.
        Requests.push_back({code, value, index, length, in, {p, p + length}});
        return static_cast<int>(Requests.size()) != RefuseAt;
    }
    bool AbortPipe(std::int32_t, int) override { return true; }
    bool ResetPipe(std::int32_t, int) override { return true; }
    bool FlushPipe(std::int32_t, int) override { return true; }
    bool GetDeviceIDs(std::int32_t, std::uint16_t &, std::uint16_t &, std::uint16_t &) override
    {
        return false;
    }
    bool StartWriteStream(std::int32_t, std::int32_t) override { return true; }
    bool StartReadStream(std::int32_t, std::int32_t) override { return true; }
    void SetHandles(std::int32_t, std::int32_t) override {}
    bool DownloadFirmware(std::int32_t, const void *, std::uint32_t, std::uint16_t) override
    {
        return Fail("DownloadFirmware");
    }

    std::vector<TRequest> Requests;
    int RefuseAt = -1;

private:
    // Turns a call that the download must not make into a test failure, and returns false as a
    // refused transfer would.
    bool Fail(const char *what)
    {
        ADD_FAILURE() << what << " must not be called";
        return false;
    }
};

QByteArray Image(int bytes)
{
    QByteArray text;
    for (int i = 0; i < bytes; ++i)
        text += QByteArray("0x") + QByteArray::number((i * 7 + 3) & 0xFF, 16).toUpper().rightJustified(2, '0') + "\r\n";
    return text;
}

} // namespace

TEST(DspFirmware, ChunksOf1024WithTheirOffsets)
{
    struct Case
    {
        int bytes;
        std::size_t requests;
        std::uint16_t lastValue, lastLength;
    };
    // 14496 is 14 * 1024 + 160, so the 15th request starts at 14336 and carries 160 bytes. 32768
    // divides evenly and must not add an empty request.
    const Case cases[] = {{14496, 15, 14336, 160}, {32768, 32, 31744, 1024}, {25604, 26, 25600, 4},
                          {1, 1, 0, 1}};
    for (const Case &c : cases) {
        const QByteArray text = Image(c.bytes);
        TResourceFile image(reinterpret_cast<const unsigned char *>(text.constData()), text.size());
        TRecordingIO io;
        EXPECT_TRUE(DownloadDspFirmwareImage(io, 5, image));
        ASSERT_EQ(io.Requests.size(), c.requests) << c.bytes;
        for (std::size_t i = 0; i < io.Requests.size(); ++i) {
            const auto &r = io.Requests[i];
            EXPECT_EQ(r.Code, 8);
            EXPECT_FALSE(r.In);
            EXPECT_EQ(r.Value, i * 1024);
            // The length travels twice, in the index field and as the transfer length.
            EXPECT_EQ(r.Index, r.Length);
        }
        EXPECT_EQ(io.Requests.back().Value, c.lastValue);
        EXPECT_EQ(io.Requests.back().Length, c.lastLength);
        EXPECT_EQ(io.Requests.back().Data.back(), ((c.bytes - 1) * 7 + 3) & 0xFF)
            << "bytes in line order";
    }
}

TEST(DspFirmware, ARefusedChunkEndsTheDownload)
{
    const QByteArray text = Image(5000);
    TResourceFile image(reinterpret_cast<const unsigned char *>(text.constData()), text.size());
    TRecordingIO io;
    io.RefuseAt = 2;
    EXPECT_FALSE(DownloadDspFirmwareImage(io, 5, image));
    EXPECT_EQ(io.Requests.size(), 2u);
}

TEST(DspFirmware, MissingOrDamagedImagesSendNothingAndFail)
{
    TRecordingIO io;
    EXPECT_FALSE(DownloadDspFirmware(io, 5, QStringLiteral("DSPFirmwareTD10_Ksw")));
    EXPECT_FALSE(DownloadDspFirmware(io, 5, QStringLiteral("DSPFirmwareT20"))); // not shipped
    // The first line is valid and the second is not: one bad line fails the image, and the good
    // byte before it is not sent either.
    const QByteArray text = "0xAD\r\nxyz\r\n0x01\r\n";
    TResourceFile image(reinterpret_cast<const unsigned char *>(text.constData()), text.size());
    EXPECT_FALSE(DownloadDspFirmwareImage(io, 5, image));
    EXPECT_TRUE(io.Requests.empty());
}

TEST(DspFirmware, ImageChoiceByBootIds)
{
    // Vendor 0x36BF selects the _Ksw image for model 2. For model 9 the product id decides: 0x8033
    // gives the partner name, 0x0033 the regular one.
    EXPECT_EQ(ChooseFirmwareName(2, 0x36BF, 0x8030), QStringLiteral("DSPFirmwareTD10_Ksw"));
    EXPECT_EQ(ChooseFirmwareName(2, 0x2226, 0x8030), QStringLiteral("DSPFirmwareTD10"));
    EXPECT_EQ(ChooseFirmwareName(9, 0x2226, 0x8033), QStringLiteral("DSP_T70_Universal"));
    EXPECT_EQ(ChooseFirmwareName(9, 0x2226, 0x0033), QStringLiteral("DSPFirmwareT70"));
}
