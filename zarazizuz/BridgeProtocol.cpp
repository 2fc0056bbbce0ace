/*
 * Converts message headers between their 16-byte wire form and TMsgHeader, and judges a request by
 * its header alone. CheckRequest applies the frame rules of IsValidRequestFrame first and the
 * command's own field rules second, so its verdict covers both. The functions keep no state; the
 * byte buffers are the caller's and must hold at least Bridge::HeaderSize bytes.
 */
#include "BridgeProtocol.h"

namespace
{

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: the bytes
// 55 54 give 0x5455, the magic.
std::uint16_t Get16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] | (p[1] << 8));
}

void Put16(std::uint8_t *p, std::uint16_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
}

} // namespace

TMsgHeader ReadHeader(const std::uint8_t *bytes)
{
    TMsgHeader h;
    h.magic = Get16(bytes);
    h.command = bytes[2];
    h.param = bytes[3];
    // Each byte is widened to unsigned before its shift: as a promoted int, a top byte of 0x80 or
    // more would be shifted into the sign bit. Four FF bytes give handle -1.
    h.handle = std::int32_t(std::uint32_t(bytes[4]) | (std::uint32_t(bytes[5]) << 8) |
                            (std::uint32_t(bytes[6]) << 16) | (std::uint32_t(bytes[7]) << 24));
    h.wValue = Get16(bytes + 8);
    h.wIndex = Get16(bytes + 10);
    h.inLength = Get16(bytes + 12);
    h.dataLength = Get16(bytes + 14);
    return h;
}

void WriteHeader(const TMsgHeader &header, std::uint8_t *bytes)
{
    Put16(bytes, header.magic);
    bytes[2] = header.command;
    bytes[3] = header.param;
    const auto handle = std::uint32_t(header.handle);
    for (int i = 0; i < 4; ++i)
        bytes[4 + i] = std::uint8_t(handle >> (8 * i));
    Put16(bytes + 8, header.wValue);
    Put16(bytes + 10, header.wIndex);
    Put16(bytes + 12, header.inLength);
    Put16(bytes + 14, header.dataLength);
}

bool IsValidRequestFrame(const TMsgHeader &header)
{
    return header.magic == Bridge::Magic && header.command <= Bridge::MaxCommand &&
           !(header.inLength != 0 && header.dataLength != 0) &&
           header.dataLength <= Bridge::MaxRequestData;
}

TRequestCheck CheckRequest(const TMsgHeader &h)
{
    using enum TRequestCheck;
    if (!IsValidRequestFrame(h))
        return Disconnect;
    const bool lengthsZero = h.inLength == 0 && h.dataLength == 0;
    switch (h.command) {
    case Bridge::CmdOpen:
        // wValue is the client's search flag, which the server does not use.
        return h.handle == 0 && h.wIndex == 0 && lengthsZero ? Serve : Disconnect;
    case Bridge::CmdClose:
        return h.param == 0 && h.wValue == 0 && h.wIndex == 0 && lengthsZero ? Serve : Disconnect;
    case Bridge::CmdControl:
        // The transfer buffer holds 4096 data bytes; a longer request is a
        // protocol violation, never a copy past the buffer.
        return h.inLength <= Bridge::MaxControlData && h.dataLength <= Bridge::MaxControlData
                   ? Serve
                   : Disconnect;
    case Bridge::CmdDeviceId:
        return h.inLength == 6 && h.param == 0 && h.wValue == 0 && h.wIndex == 0 &&
                       h.dataLength == 0
                   ? Serve
                   : Disconnect;
    case Bridge::CmdFirmware:
        // The order decides: 5000 data bytes with a stray param end the connection, while 100
        // bytes with the same param are merely refused.
        if (h.dataLength > Bridge::MaxControlData)
            return Disconnect;
        return h.param == 0 && h.wIndex == 0 && h.inLength == 0 ? Serve : Refuse;
    case Bridge::CmdCancel:
    case Bridge::CmdOutStream:
        return h.param == 0 && h.wIndex == 0 && lengthsZero ? Serve : Disconnect;
    case Bridge::CmdInStream:
        // A read unit of 0 bytes would spin on empty reads for ever.
        return h.param == 0 && h.wIndex == 0 && lengthsZero && h.wValue != 0 ? Serve : Disconnect;
    case Bridge::CmdNotify:
        return h.param == 0 && h.handle == 0 && h.wValue == 0 && h.wIndex == 0 && lengthsZero
                   ? Serve
                   : Disconnect;
    default:
        // Numbers that pass the frame check but are no request end here, such as 2 or the notice
        // command 20.
        return Disconnect;
    }
}

TMsgHeader NoticeHeader(int arrived)
{
    // The magic and the zero fields come from the member defaults.
    TMsgHeader h;
    h.command = Bridge::CmdConnectionChanged;
    h.wValue = arrived ? Bridge::NoticeArrived : Bridge::NoticeRemoved;
    return h;
}
