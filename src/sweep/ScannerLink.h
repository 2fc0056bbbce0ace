// What the scanner needs of the link to the instrument: queueing command
// packets for the writer, dropping everything queued and in flight, and the
// vendor requests that go out beside the packet stream. The link object
// implements this; until one exists the scanner holds none and queues
// nothing.

#pragma once

#include "Packets.h"

#include <cstdint>
#include <vector>

class TScannerLink
{
public:
    virtual ~TScannerLink() = default;

    // Copies the packets into the writer's queue; the caller keeps its vector.
    virtual void Enqueue(const std::vector<TCmdRequest> &packets) = 0;
    // Drops everything queued and in flight and resynchronises the replies.
    virtual void Resync() = 0;
    // A vendor request OUT; false when the device refuses it.
    virtual bool VendorWrite(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                             const void *data, std::uint16_t length) = 0;
};
