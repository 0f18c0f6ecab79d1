// Feeds arbitrary bytes to the TIFF document's open path as a file: the reader
// must either refuse with a message or open frames it can hand out whole,
// without touching memory outside its buffers, leaking, or allocating more than
// the file can justify. Every pixel of an opened file is read back.
#include "documents/TiffDoc.h"
#include "tests/fuzz/FuzzEnv.h"
#include "tests/fuzz/OpenedDocument.h"

#include <cstdint>
#include <tiffio.h>

namespace {

void Silent(const char*, const char*, va_list) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static lumetra::fuzz::QuietDocumentHost host;
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Core);
        DocHost::Install(&host);
        TIFFSetErrorHandler(&Silent);
        TIFFSetWarningHandler(&Silent);
        return true;
    }();
    (void)ready;
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("fuzz.tif"), data, size);
    CTiffDoc doc;
    if (doc.OnOpenDocument(path)) lumetra::fuzz::ReadEveryFrame(doc);
    return 0;
}
