/*
 * Checks the rules of the bridge protocol without any connection: how a header turns into 16
 * bytes, which request headers are served, refused or end the connection, and how the listen
 * address is read from the command line. The header tests write into a plain byte buffer and
 * compare it byte by byte. The other two walk tables, with H building the headers for one of them,
 * and print a label for the row that fails. No state is shared between the tests.
 */
#include "BridgeProtocol.h"
#include "ZarAzizuz.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(BridgeProtocol, HeaderIsLittleEndianAtFixedOffsets)
{
    TMsgHeader h;
    h.command = 5;
    // Each 16-bit value set here has two different bytes, so a swapped byte order shows: 0x1234
    // must come out as 0x34, 0x12. The magic is left at its default and must give 0x55, 0x54.
    h.param = 0xA0;
    h.handle = -1;
    h.wValue = 0x1234;
    h.wIndex = 0x5678;
    h.inLength = 0x0009;
    h.dataLength = 0xABCD;
    std::uint8_t bytes[16];
    WriteHeader(h, bytes);
    const std::vector<std::uint8_t> expected = {0x55, 0x54, 0x05, 0xA0, 0xFF, 0xFF, 0xFF, 0xFF,
                                                0x34, 0x12, 0x78, 0x56, 0x09, 0x00, 0xCD, 0xAB};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 16), expected);
    const TMsgHeader back = ReadHeader(bytes);
    // The handle is signed: four 0xFF bytes have to come back as -1, the value that a failed open
    // reports.
    EXPECT_EQ(back.handle, -1);
    EXPECT_EQ(back.wValue, 0x1234);
    EXPECT_EQ(back.dataLength, 0xABCD);
}

TEST(BridgeProtocol, NoticesForArrivalAndRemoval)
{
    std::uint8_t bytes[16];
    WriteHeader(NoticeHeader(1), bytes);
    // A notice is command 20 (0x14) with its event in wValue, low byte first at offset 8: 0x8000
    // for an argument of 1, 0x8004 for 0.
    EXPECT_EQ(
        std::vector<std::uint8_t>(bytes, bytes + 16),
        (std::vector<std::uint8_t>{0x55, 0x54, 0x14, 0, 0, 0, 0, 0, 0x00, 0x80, 0, 0, 0, 0, 0, 0}));
    WriteHeader(NoticeHeader(0), bytes);
    EXPECT_EQ(bytes[8], 0x04);
    EXPECT_EQ(bytes[9], 0x80);
}

struct TCheckCase {
    const char *Name;
    TMsgHeader Header;
    TRequestCheck Expected;
};

TMsgHeader H(std::uint8_t command, std::uint8_t param, std::int32_t handle, std::uint16_t wValue,
             std::uint16_t wIndex, std::uint16_t inLength, std::uint16_t dataLength,
             std::uint16_t magic = Bridge::Magic)
{
    // The braces fill the fields by position, so this order has to match the declaration of
    // TMsgHeader.
    return {magic, command, param, handle, wValue, wIndex, inLength, dataLength};
}

TEST(BridgeProtocol, RequestRules)
{
    using enum TRequestCheck;
    // Where a limit applies, rows sit on both sides of it: 4096 bytes of control data are served,
    // 4097 disconnect. Refuse occurs just for firmware requests with a stray param, wIndex or
    // inLength; such a request still gets a reply, with param 0. Firmware data above 4096 bytes
    // disconnects instead.
    const TCheckCase cases[] = {
        {"open", H(1, 3, 0, 1, 0, 0, 0), Serve},
        {"open with a handle", H(1, 0, 2, 0, 0, 0, 0), Disconnect},
        {"wrong magic", H(1, 0, 0, 0, 0, 0, 0, 0x5454), Disconnect},
        {"command above 20", H(21, 0, 0, 0, 0, 0, 0), Disconnect},
        {"reply command", H(2, 0, 0, 0, 0, 0, 0), Disconnect},
        {"notice command", H(20, 0, 0, 0, 0, 0, 0), Disconnect},
        {"command 0", H(0, 0, 0, 0, 0, 0, 0), Disconnect},
        {"close", H(3, 0, 4, 0, 0, 0, 0), Serve},
        {"close with wValue", H(3, 0, 4, 1, 0, 0, 0), Disconnect},
        {"control in", H(5, 3, 0, 1, 2, 4096, 0), Serve},
        {"control out", H(5, 5, 0, 1, 2, 0, 4096), Serve},
        {"control in and out", H(5, 5, 0, 1, 2, 1, 1), Disconnect},
        {"control in above 4096", H(5, 3, 0, 0, 0, 4097, 0), Disconnect},
        {"control out above 4096", H(5, 5, 0, 0, 0, 0, 4097), Disconnect},
        {"request data above 0x3FF0", H(5, 5, 0, 0, 0, 0, 0x3FF1), Disconnect},
        {"identity", H(8, 0, 0, 0, 0, 6, 0), Serve},
        {"identity for 5 bytes", H(8, 0, 0, 0, 0, 5, 0), Disconnect},
        {"firmware", H(10, 0, 0, 0xE600, 0, 0, 1024), Serve},
        {"firmware with param", H(10, 1, 0, 0, 0, 0, 16), Refuse},
        {"firmware with wIndex", H(10, 0, 0, 0, 1, 0, 16), Refuse},
        {"firmware asking for data", H(10, 0, 0, 0, 0, 1, 0), Refuse},
        {"firmware above 4096", H(10, 0, 0, 0, 0, 0, 4097), Disconnect},
        {"cancel", H(12, 0, 0, 1, 0, 0, 0), Serve},
        {"cancel with data", H(12, 0, 0, 1, 0, 0, 1), Disconnect},
        {"out stream", H(14, 0, 0, 32, 0, 0, 0), Serve},
        {"in stream", H(16, 0, 0, 32, 0, 0, 0), Serve},
        {"in stream of empty reads", H(16, 0, 0, 0, 0, 0, 0), Disconnect},
        {"subscribe", H(18, 0, 0, 0, 0, 0, 0), Serve},
        {"subscribe with a handle", H(18, 0, 1, 0, 0, 0, 0), Disconnect},
    };
    for (const TCheckCase &c : cases)
        EXPECT_EQ(CheckRequest(c.Header), c.Expected) << c.Name;
}

struct TArgsCase {
    std::vector<const char *> Args;
    bool Ok;
    // Address and Port are compared when parsing is meant to succeed; rows that must fail leave
    // them blank.
    const char *Address;
    std::uint16_t Port;
};

TEST(BridgeCommandLine, ListenAddress)
{
    const TArgsCase cases[] = {
        {{"zarazizuz"}, true, "127.0.0.1", 3315},
        {{"zarazizuz", "-ip", "0.0.0.0:4000"}, true, "0.0.0.0", 4000},
        {{"zarazizuz", "-ip", "192.168.1.5"}, true, "192.168.1.5", 3315},
        {{"zarazizuz", "-ip", "10.0.0.1", "-ip", "127.0.0.2:99"}, true, "127.0.0.2", 99},
        {{"zarazizuz", "--other", "x"}, true, "127.0.0.1", 3315},
        {{"zarazizuz", "-ip"}, false, "", 0},
        {{"zarazizuz", "-ip", "localhost"}, false, "", 0},
        {{"zarazizuz", "-ip", "1.2.3"}, false, "", 0},
        {{"zarazizuz", "-ip", "256.1.1.1"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:0"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:65536"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:80x"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:-1"}, false, "", 0},
        {{"zarazizuz", "-ip", "127.0.0.1:1:2"}, false, "", 0},
        {{"zarazizuz", "-ip", "1234567890123456789012.1"}, false, "", 0},
    };
    for (const TArgsCase &c : cases) {
        // Each row starts with a fresh address and error text, so nothing carries over from the
        // row before.
        TListenAddress where;
        std::string error;
        const bool ok = ParseCommandLine(int(c.Args.size()), c.Args.data(), where, error);
        // The label is the argument after the option, and rows too short to have one print
        // "(none)".
        const std::string text = c.Args.size() > 2 ? c.Args[2] : "(none)";
        EXPECT_EQ(ok, c.Ok) << text;
        // If the outcome itself was wrong, the check above has reported it, and comparing the
        // address would add nothing.
        if (ok && c.Ok) {
            EXPECT_EQ(where.Address, c.Address) << text;
            EXPECT_EQ(where.Port, c.Port) << text;
        } else if (!ok) {
            EXPECT_FALSE(error.empty()) << text;
        }
    }
}

} // namespace
