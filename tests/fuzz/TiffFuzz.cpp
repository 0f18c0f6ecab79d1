// Feeds arbitrary bytes to the TIFF document's open path as a file: the reader
// must either refuse with a message or open frames it can hand out whole,
// without touching memory outside its buffers, leaking, or allocating more than
// the file can justify. Every pixel of an opened file is read back.
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/TiffDoc.h"
#include "platform/framework/MessageBox.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <tiffio.h>
#include <unistd.h>

namespace {

class QuietHost : public IDocumentHost
{
public:
    int ReportMessage(int, const QString&, uint32_t) override { return 1; }
    void ShowLastSystemError(const QString&, uint32_t) override {}
    void ShowStatusMessage(const QString&) override {}
};

void Silent(const char*, const char*, va_list) {}

QString Setup()
{
    static QuietHost host;
    DocHost::Install(&host);
    fw::MessageBoxService::SetSuppressed(true);
    TIFFSetErrorHandler(&Silent);
    TIFFSetWarningHandler(&Silent);
    const char* dir = std::getenv("TMPDIR");
    return QStringLiteral("%1/lumetra-tiff-fuzz-%2.tif")
        .arg(QString::fromUtf8(dir && *dir ? dir : "/tmp"))
        .arg(::getpid());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static const QString path = Setup();
    const QByteArray name = path.toUtf8();
    FILE* f = std::fopen(name.constData(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CTiffDoc doc;
    if (doc.OnOpenDocument(path)) {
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
    return 0;
}
