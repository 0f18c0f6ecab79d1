// Feeds arbitrary bytes to the native (KXD) document's open path as a file:
// the header is checked and the frames mapped as File Open does; an opened
// document hands out every frame whole, anything else is refused with a
// message or offered the repair the reader offers. The sequence values file of
// a pulse sweep is such a file too.
#include "documents/KxdDoc.h"
#include "tests/fuzz/FuzzEnv.h"
#include "tests/fuzz/OpenedDocument.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static lumetra::fuzz::QuietDocumentHost host;
    static const bool ready = [] {
        lumetra::fuzz::Init(lumetra::fuzz::App::Core);
        DocHost::Install(&host);
        return true;
    }();
    (void)ready;
    const QString path = lumetra::fuzz::WriteInput(QStringLiteral("fuzz.SPE"), data, size);
    CKxdDoc doc;
    if (doc.OnOpenDocument(path)) lumetra::fuzz::ReadEveryFrame(doc);
    return 0;
}
