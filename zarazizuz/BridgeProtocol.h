// The bridge's framed messages: a 16-byte little-endian header followed by
// dataLength bytes. Commands 14, 16 and 18 turn a connection for good into a
// raw bulk-OUT stream, a raw bulk-IN stream or a notice channel.

#pragma once

#include <cstddef>
#include <cstdint>

namespace Bridge
{

constexpr std::uint16_t Magic = 0x5455;
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t BufferSize = 16384;
// A request's data fills the buffer behind its header.
constexpr std::uint16_t MaxRequestData = BufferSize - HeaderSize; // 0x3FF0
constexpr std::uint16_t MaxControlData = 4096;
constexpr std::uint8_t MaxCommand = 20;
constexpr unsigned TransferTimeoutMs = 10000;
constexpr unsigned EndlessTimeoutMs = 2147483647;
constexpr std::size_t StreamPiece = 4096;

enum : std::uint8_t {
    CmdOpen = 1,
    CmdClose = 3,
    CmdControl = 5,
    CmdDeviceId = 8,
    CmdFirmware = 10,
    CmdCancel = 12,
    CmdOutStream = 14,
    CmdInStream = 16,
    CmdNotify = 18,
    CmdConnectionChanged = 20,
};

constexpr std::uint16_t NoticeArrived = 0x8000;
constexpr std::uint16_t NoticeRemoved = 0x8004;

} // namespace Bridge

struct TMsgHeader {
    std::uint16_t magic = Bridge::Magic;
    std::uint8_t command = 0;
    std::uint8_t param = 0;
    std::int32_t handle = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t inLength = 0;
    std::uint16_t dataLength = 0;
};

TMsgHeader ReadHeader(const std::uint8_t *bytes);
void WriteHeader(const TMsgHeader &header, std::uint8_t *bytes);

// The rules every message obeys, checked on the header alone before its data
// is read: magic, command at most 20, not both lengths, and a request's data
// within the buffer.
bool IsValidRequestFrame(const TMsgHeader &header);

// What the server makes of a framed request.
enum class TRequestCheck {
    Serve,      // carry it out
    Refuse,     // answer with status 0 and do nothing (firmware write with stray fields)
    Disconnect, // end the connection without a reply
};

// The per-command field rules, including the 4096-byte limit of control
// transfer data.
TRequestCheck CheckRequest(const TMsgHeader &header);

// The notice for a queued value (1 = arrival, 0 = removal).
TMsgHeader NoticeHeader(int arrived);
