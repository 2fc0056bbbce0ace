#include "FPoint.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <new>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VORM_POINT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORM_POINT_POOL 0
#endif
#endif
#ifndef VORM_POINT_POOL
#define VORM_POINT_POOL 1
#endif

namespace
{

// Blocks of one size on a free list, carved from slabs that are kept for the
// life of the program: the largest point list the user has built stays
// reserved. Points are made and dropped by whoever edits the channel, so
// the list is guarded by a spin lock (never contended in practice).
class TBlockPool
{
public:
    explicit TBlockPool(std::size_t blockSize) : FBlockSize(RoundUp(blockSize)) {}
    TBlockPool(const TBlockPool &) = delete;
    TBlockPool &operator=(const TBlockPool &) = delete;

    void *Take()
    {
        TLock lock(FBusy);
        if (!FFree)
            AddSlab();
        TBlock *block = FFree;
        FFree = block->Next;
        return block;
    }

    void Give(void *p) noexcept
    {
        TLock lock(FBusy);
        auto *block = static_cast<TBlock *>(p);
        block->Next = FFree;
        FFree = block;
    }

private:
    struct TBlock {
        TBlock *Next;
    };
    class TLock
    {
    public:
        explicit TLock(std::atomic_flag &flag) : FFlag(flag)
        {
            while (FFlag.test_and_set(std::memory_order_acquire))
                std::this_thread::yield();
        }
        ~TLock() { FFlag.clear(std::memory_order_release); }
        TLock(const TLock &) = delete;
        TLock &operator=(const TLock &) = delete;

    private:
        std::atomic_flag &FFlag;
    };

    static constexpr std::size_t SlabBlocks = 4096;

    static std::size_t RoundUp(std::size_t size)
    {
        const std::size_t a = alignof(std::max_align_t);
        return (std::max(size, sizeof(TBlock)) + a - 1) / a * a;
    }

    void AddSlab()
    {
        // Slabs are never given back; the list of them only exists so that
        // leak checkers see the memory as reachable.
        FSlabs.reserve(FSlabs.size() + 1);
        auto *slab = static_cast<char *>(::operator new(FBlockSize * SlabBlocks));
        FSlabs.push_back(slab);
        for (std::size_t i = SlabBlocks; i-- > 0;) {
            auto *block = reinterpret_cast<TBlock *>(slab + i * FBlockSize);
            block->Next = FFree;
            FFree = block;
        }
    }

    const std::size_t FBlockSize;
    std::atomic_flag FBusy;
    TBlock *FFree = nullptr;
    std::vector<void *> FSlabs;
};

[[maybe_unused]] TBlockPool &PointPool()
{
    // Never destroyed: points of static objects may still be dropped after
    // the function-local statics of this file are gone.
    static TBlockPool *pool = new TBlockPool(sizeof(TFPoint));
    return *pool;
}

} // namespace

void *TFPoint::operator new(std::size_t size)
{
    if (VORM_POINT_POOL && size == sizeof(TFPoint))
        return PointPool().Take();
    return ::operator new(size);
}

void TFPoint::operator delete(void *p, std::size_t size) noexcept
{
    if (!p)
        return;
    if (VORM_POINT_POOL && size == sizeof(TFPoint))
        PointPool().Give(p);
    else
        ::operator delete(p);
}

TFPoint::TFPoint(TFObject *owner, double frequency, double power, std::int32_t ifbw,
                 const TPointSetup &setup, double actualFrequency)
    : TBasePoint(owner, frequency, power, ifbw), Setup(setup), ActualFrequency(actualFrequency)
{
    for (auto &row : Measured)
        for (TComplex &v : row)
            v = UnmeasuredValue;
    for (auto &row : Corrected)
        for (TComplex &v : row)
            v = UnmeasuredValue;
}

TCalPoint::TCalPoint(TFObject *owner, double frequency) : TBasePoint(owner, frequency, 0.0, 0) {}
