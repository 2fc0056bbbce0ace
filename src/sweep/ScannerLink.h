// What the scanner needs of the link to the instrument: queueing command
// packets for the writer, dropping everything queued and in flight, the
// vendor requests that go out beside the packet stream and the ids of the
// open device. The link object implements this; until one exists the
// scanner holds none and queues nothing.

#pragma once

#include "Packets.h"

#include <cstdint>
#include <vector>

// The main thread's waits on the instrument: for a request's answer, or a
// pause the instrument needs after one. They keep the event loop running;
// while one lasts, what would reach the instrument waits for it, and the
// remote front ends serve what needs nothing of it (they set the hook,
// which hears every start and end, innermost first).
int InstrumentWaits();
extern void (*OnInstrumentWait)(bool starts);
class TInstrumentWaitScope
{
public:
    TInstrumentWaitScope();
    ~TInstrumentWaitScope();
    TInstrumentWaitScope(const TInstrumentWaitScope &) = delete;
    TInstrumentWaitScope &operator=(const TInstrumentWaitScope &) = delete;
};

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
    // A vendor request IN of up to length bytes; received tells how many
    // came. False when the device refuses it.
    virtual bool VendorRead(std::uint8_t request, std::uint16_t value, std::uint16_t index,
                            void *buffer, std::uint16_t length, std::uint32_t &received) = 0;
    // The USB ids of the open device (or of the configured model's boot
    // state while none is open).
    virtual void GetDeviceIds(std::uint16_t &vendorId, std::uint16_t &productId) = 0;
    // How many bytes the instrument has sent on this link so far: a count
    // that moves shows an instrument at work while its replies wait for the
    // program. A link that cannot tell stays at 0.
    virtual std::uint64_t BytesReceived() const { return 0; }
    // The instrument stopped answering while the link reports no failure
    // (a hung bridge, a stuck device): the link ends as a failed one.
    virtual void TakeAsLost() {}
    // A request to the instrument still waits for its answer, and what was
    // queued after it waits with it.
    virtual bool RequestPending() const { return false; }
};
