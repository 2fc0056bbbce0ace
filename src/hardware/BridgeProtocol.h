// The messages of the USB-over-TCP bridge as its client speaks them: a
// 16-byte little-endian header, then dataLength bytes. A reply carries the
// request's number plus one and its status (1 = success) in param.

#pragma once

#include <cstdint>
#include <cstring>

constexpr std::uint16_t BridgeMagic = 0x5455;
constexpr int BridgeHeaderSize = 16;
constexpr std::uint8_t BridgeMaxCommand = 20;

enum TBridgeCommand : std::uint8_t {
    MsgOpen = 1,
    MsgOpenReply = 2,
    MsgClose = 3,
    MsgCloseReply = 4,
    MsgControl = 5,
    MsgControlReply = 6,
    MsgDeviceId = 8,
    MsgDeviceIdReply = 9,
    MsgFirmware = 10,
    MsgFirmwareReply = 11,
    MsgCancel = 12,
    MsgCancelReply = 13,
    MsgOutPipe = 14,
    MsgOutPipeReply = 15,
    MsgInPipe = 16,
    MsgInPipeReply = 17,
    MsgNotify = 18,
    MsgNotifyReply = 19,
    MsgConnectionChanged = 20,
};

// Hot-plug notice values.
constexpr std::uint16_t BridgeDeviceArrived = 0x8000;
constexpr std::uint16_t BridgeDeviceRemoved = 0x8004;

struct MsgHeader
{
    std::uint16_t magic = BridgeMagic;
    std::uint8_t command = 0;
    std::uint8_t param = 0;
    std::int32_t handle = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t inLength = 0;
    std::uint16_t dataLength = 0;

    // Byte order on the wire is little endian, as on every machine this
    // program runs on; these keep the layout explicit all the same.
    void Encode(unsigned char *out) const;
    static MsgHeader Decode(const unsigned char *in);
};

inline void PutU16(unsigned char *p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline std::uint16_t GetU16(const unsigned char *p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline void MsgHeader::Encode(unsigned char *out) const
{
    PutU16(out, magic);
    out[2] = command;
    out[3] = param;
    const auto h = static_cast<std::uint32_t>(handle);
    for (int k = 0; k < 4; ++k)
        out[4 + k] = static_cast<unsigned char>(h >> (8 * k));
    PutU16(out + 8, wValue);
    PutU16(out + 10, wIndex);
    PutU16(out + 12, inLength);
    PutU16(out + 14, dataLength);
}

inline MsgHeader MsgHeader::Decode(const unsigned char *in)
{
    MsgHeader h;
    h.magic = GetU16(in);
    h.command = in[2];
    h.param = in[3];
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v |= std::uint32_t(in[4 + k]) << (8 * k);
    h.handle = static_cast<std::int32_t>(v);
    h.wValue = GetU16(in + 8);
    h.wIndex = GetU16(in + 10);
    h.inLength = GetU16(in + 12);
    h.dataLength = GetU16(in + 14);
    return h;
}
