// What the document targets share: a document host that answers every message
// unseen, and the check that an opened document hands out each of its frames
// whole (every byte is read, so ASan sees any frame shorter than it claims).
#pragma once

#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"

#include <QString>
#include <cstdint>

namespace lumetra::fuzz {

class QuietDocumentHost : public IDocumentHost
{
public:
    int ReportMessage(int, const QString&, uint32_t) override { return 1; }
    void ShowLastSystemError(const QString&, uint32_t, const QString&) override {}
    void ShowStatusMessage(const QString&) override {}
};

inline void ReadEveryFrame(CPellamDoc& doc)
{
    int32_t frames = 0;
    doc.GetParam(DM_NUMFRAMES, frames);
    volatile uint8_t sum = 0;
    for (int32_t k = 1; k <= frames; ++k) {
        const CDataBlock* block = doc.GetFramePointer(uint32_t(k), FALSE);
        if (!block || !block->data) __builtin_trap(); // an opened frame must be there
        const uint64_t bytes = block->BlockBytes();
        for (uint64_t i = 0; i < bytes; ++i)
            sum = sum + block->data[i];
    }
}

} // namespace lumetra::fuzz
