// The ring of frames both block-DMA drivers keep in their buffer (the ISA
// card's 128 KB blocks on two channels, the ECP port's 64 KB blocks on one):
// the layout of frames on blocks, the address of each next transfer and the
// frames a count of finished transfers makes. Words the interrupt handler and
// the callers both change are atomic.
#pragma once

#include <atomic>
#include <cstdint>

namespace qvvxd {

struct RingWords
{
    using Word = std::atomic<uint32_t>;

    uint32_t physical = 0; // the buffer's physical address
    uint32_t ringSize = 0; // bytes of the buffer the ring may use
    Word frameSize{0}, transferSize{0}, remainder{0}, dmaAddress{0};
    Word framesInRing{0}, framesDone{0}, partialTransfers{0}, stepKindA{0}, stepKindB{0};
    Word transfersDone{0}, transfersInRing{0}, outstanding{0};
    Word layout{0}, perBlock{0}, partialBlock{0}, slack{0}, slot{0}, transferCounter{0};

    // Lays frames of frame bytes on the ring's blocks: layout 1 puts several
    // frames in a block, layout 0 gives each frame whole blocks (a partial last
    // block keeps the next frame's start on a block boundary). No frame, or no
    // buffer: nothing fits.
    void Lay(uint32_t frame, uint32_t block)
    {
        frameSize = frame;
        transferSize = block;
        dmaAddress = physical;
        for (Word* w : {&layout, &perBlock, &partialBlock, &remainder, &slack, &framesInRing, &transfersInRing,
                        &slot, &transferCounter, &transfersDone, &outstanding, &partialTransfers, &stepKindA,
                        &stepKindB, &framesDone})
            *w = 0;
        if (frame == 0 || !physical) return;
        const uint32_t blocks = ringSize / block;
        if (frame < block) {
            const uint32_t per = block / frame;
            layout = 1;
            perBlock = per;
            transferSize = frame;
            slack = block - per * frame;
            framesInRing = per * blocks;
            transfersInRing = per * blocks;
        } else {
            const uint32_t whole = frame / block;
            const uint32_t rest = frame - whole * block;
            layout = 0;
            perBlock = whole;
            remainder = rest;
            partialBlock = rest ? 1 : 0;
            slack = rest ? block - rest : 0;
            framesInRing = blocks / (whole + partialBlock);
            transfersInRing = framesInRing * (whole + partialBlock);
        }
    }

    // Transfers one frame takes (layout 0) or 1 (layout 1).
    uint32_t TransfersPerFrame() const { return layout == 1 ? 1 : perBlock + partialBlock; }

    // Frames that done finished transfers make.
    uint32_t FramesFor(uint32_t done) const
    {
        const uint32_t per = perBlock + partialBlock;
        return layout == 1 ? done : (per ? done / per : 0);
    }

    // The physical address of the next transfer; sets the transfer size.
    uint32_t NextDmaAddress(uint32_t block)
    {
        const uint32_t F = perBlock, R = partialBlock, T = transfersInRing, B = physical;
        uint32_t k = slot, n = transferCounter, A = dmaAddress, S = transferSize;
        if (layout == 1) {
            const uint32_t G = slack;
            if (F <= k + 1 || n == 0) {
                stepKindB = 0;
                if (n > 0 && T > n) {
                    A = A + S + G;
                    stepKindA = 3;
                } else {
                    A = B;
                    n = 0;
                    stepKindA = 2;
                }
                k = 0;
            } else {
                stepKindA = 0;
                stepKindB = 1;
                A = A + S;
                if (T > n) {
                    ++k;
                } else {
                    A = B;
                    n = 0;
                    k = 0;
                    stepKindB = 3;
                }
            }
        } else {
            if (F + R == k + 1 && R == 1) {
                A = A + S;
                S = remainder;
                partialTransfers++;
                ++k;
            } else if (k >= F + R || n == 0) {
                S = block;
                if (n > 0 && T > n) {
                    A = A + block;
                } else {
                    A = B;
                    n = 0;
                }
                k = 1;
            } else {
                S = block;
                A = A + block;
                if (T > n) {
                    ++k;
                } else {
                    A = B;
                    n = 0;
                    k = 1;
                }
            }
        }
        slot = k;
        transferCounter = n + 1;
        dmaAddress = A;
        transferSize = S;
        return A;
    }
};

// Takes amount from w unless that would go below 0; false when it would.
inline bool DropWhenBelow(std::atomic<uint32_t>& w, uint32_t amount)
{
    uint32_t v = w.load();
    while (v >= amount)
        if (w.compare_exchange_weak(v, v - amount)) return true;
    return false;
}

} // namespace qvvxd
