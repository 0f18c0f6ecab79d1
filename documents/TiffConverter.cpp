// libtiff on descriptors the documents hold, the two library hooks and the
// full-precision page writer shared by the TIFF document and the native converter.
#include "documents/TiffConverter.h"

#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/SafeFileWriter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TiffConverter {

namespace {

// Lets libtiff work on descriptors owned by others, and writes a document as a full-precision TIFF
// with one directory per frame. The library reaches the file through the callbacks here; a failed
// write leaves its cause in a per-thread variable, which must be cleared before a write and is
// read once it fails. Writing goes to a temporary file that replaces the target only after every
// frame succeeded. Two scoped classes swap the library's process-wide warning and error handlers
// and put the old ones back.
int DescriptorOf(thandle_t handle)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(handle));
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    auto* p = static_cast<char*>(buffer);
    tmsize_t done = 0;
    // read may deliver less than asked, so it repeats until the request is filled. End of file or
    // an error ends the loop, and the caller sees a short count.
    while (done < size) {
        const ssize_t n = ::read(DescriptorOf(handle), p + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

// Why the last write through a handle of this thread failed (0: none did). Kept here: the
// library reports the failure through its own handlers, which may change errno.
thread_local win32::DWORD g_writeError = 0;

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    const auto* p = static_cast<const char*>(buffer);
    tmsize_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(DescriptorOf(handle), p + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A full disk must fail the row, not shorten it.
            g_writeError = win32::ErrorFromErrno(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    const off_t at = ::lseek(DescriptorOf(handle), static_cast<off_t>(offset), whence);
    // toff_t is unsigned, so failure is passed on as its largest value, the form libtiff tests
    // for.
    return at < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(at);
}

// The descriptor belongs to the document, which releases it itself.
int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    struct stat st
    {
    };
    if (::fstat(DescriptorOf(handle), &st) != 0) return 0;
    return static_cast<toff_t>(st.st_size);
}

int MapProc(thandle_t, void**, toff_t*)
{
    // Zero tells the library that mapping is not available, so it reads through ReadProc instead.
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

// Warning filter state: one read at a time on the user-interface thread.
TIFFErrorHandler g_previousWarning = nullptr;
bool g_filterActive = false;
int g_warningsPassed = 0;

} // namespace

bool Handle::Open(int descriptor, const char* mode, const QString& name)
{
    Close();
    if (descriptor < 0) return false;
    // The descriptor may have been used before; the library expects the TIFF header at the start.
    if (::lseek(descriptor, 0, SEEK_SET) < 0) return false;
    const QByteArray n = name.toUtf8();
    m_tif =
        TIFFClientOpen(n.constData(), mode, reinterpret_cast<thandle_t>(static_cast<intptr_t>(descriptor)),
                       &ReadProc, &WriteProc, &SeekProc, &CloseProc, &SizeProc, &MapProc, &UnmapProc);
    return m_tif != nullptr;
}

void Handle::Close()
{
    // TIFFClose flushes and frees the library's state, but CloseProc leaves the descriptor open
    // for its owner.
    if (m_tif) TIFFClose(m_tif);
    m_tif = nullptr;
}

uint16_t SampleFormatOf(int32_t dataType)
{
    switch (dataType) {
    case X_SHORT:
    case X_LONG:
        return SAMPLEFORMAT_INT;
    case X_FLOAT:
    case X_DOUBLE:
        return SAMPLEFORMAT_IEEEFP;
    // Types not listed above are written as unsigned integers.
    default:
        return SAMPLEFORMAT_UINT;
    }
}

ScopedWarningFilter::ScopedWarningFilter()
{
    // These scopes must not be nested: an inner one would save the filter itself as the previous
    // handler.
    g_previousWarning = TIFFSetWarningHandler(&ScopedWarningFilter::Filter);
    g_filterActive = true;
    g_warningsPassed = 0;
}

ScopedWarningFilter::~ScopedWarningFilter()
{
    TIFFSetWarningHandler(g_previousWarning);
    g_previousWarning = nullptr;
    g_filterActive = false;
}

void ScopedWarningFilter::Filter(const char* module, const char* format, va_list args)
{
    if (!g_filterActive || !g_previousWarning || g_warningsPassed > 0) return;
    if (format && ::strncasecmp(format, "wrong data type", 16) != 0) return;
    if (format) {
        va_list copy;
        // Reading an argument uses up a va_list, so the subject is taken from a copy and args
        // stays whole for the previous handler.
        va_copy(copy, args);
        const char* subject = va_arg(copy, const char*);
        va_end(copy);
        // A count stored with a short type is harmless and common.
        if (subject && ::strcasecmp(subject, "StripByteCounts") == 0) return;
    }
    // Counted only when a warning gets through, so dropped ones do not use up the single message a
    // scope allows.
    ++g_warningsPassed;
    g_previousWarning(module, format, args);
}

ScopedErrorHandler::ScopedErrorHandler() : m_previous(TIFFSetErrorHandler(&ScopedErrorHandler::Handler)) {}

ScopedErrorHandler::~ScopedErrorHandler()
{
    TIFFSetErrorHandler(m_previous);
}

QString ErrorCaption(const char* module)
{
    return QStringLiteral("%1 Error").arg(QString::fromUtf8(module && *module ? module : "TIFFLIB"));
}

void ScopedErrorHandler::Handler(const char* module, const char* format, va_list args)
{
    char text[1024] = {};
    // Longer messages are cut to 1023 characters and stay terminated.
    if (format) std::vsnprintf(text, sizeof text, format, args);
    fw::MessageBox(QString::fromUtf8(text), ErrorCaption(module), fw::MB_OK | fw::MB_ICONSTOP);
}

void BeginWrite()
{
    g_writeError = 0;
}

uint32_t WriteFailure()
{
    // The library can fail without any failed write, for example on a tag it rejects; that is
    // reported as invalid data.
    return g_writeError != 0 ? g_writeError : win32::ERROR_INVALID_DATA;
}

void ReportCreateFailure(uint32_t systemError)
{
    if (systemError == win32::ERROR_ACCESS_DENIED || systemError == win32::ERROR_WRITE_PROTECT ||
        systemError == win32::ERROR_NETWORK_ACCESS_DENIED) {
        fw::AfxMessageBox(QStringLiteral("This file cannot be saved because\n\r%1")
                              .arg(CPellamDoc::ReadOnlyReason(systemError)),
                          fw::MB_ICONSTOP);
        return;
    }
    DocHost::Get().ShowLastSystemError(QStringLiteral("Save Data File"), systemError, {});
}

fw::BOOL WriteDocument(CPellamDoc& doc, const QString& target, const WriteOptions& options)
{
    int32_t bytes = 0, frames = 0, xdim = 0, ydim = 0, type = 0;
    if (doc.GetParam(DM_PIXELSIZE, bytes) != DOC_DONE || doc.GetParam(DM_NUMFRAMES, frames) != DOC_DONE ||
        doc.GetParam(DM_XDIM, xdim) != DOC_DONE || doc.GetParam(DM_YDIM, ydim) != DOC_DONE ||
        doc.GetParam(DM_DATATYPE, type) != DOC_DONE)
        return FALSE;
    if (bytes <= 0 || xdim <= 0 || ydim <= 0 || frames < 1) return FALSE;
    // Computed in 64 bits, since a frame can pass 32: 70000 x 70000 pixels of 4 bytes take 19.6
    // billion bytes.
    const uint64_t rowBytes = uint64_t(xdim) * uint64_t(bytes);
    const uint16_t sampleFormat = SampleFormatOf(type);

    win32::SafeFileWriter writer;
    if (!writer.Open(target.toStdString())) {
        ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    // Opening for writing already writes the header, so an old error must be cleared before that.
    BeginWrite();
    // Declared after the writer so that it is destroyed first, while the descriptor is still open.
    Handle tif;
    {
        std::unique_ptr<ScopedErrorHandler> boxes;
        // The message boxes cover the opening only; the handler goes back before the first row is
        // written.
        if (options.errorBoxOnOpen) boxes = std::make_unique<ScopedErrorHandler>();
        if (!tif.Open(writer.GetFile().Descriptor(), "w", target)) {
            ReportCreateFailure(WriteFailure());
            return FALSE;
        }
    }
    bool ok = true;
    // Document frames count from 1, while the rows below count from 0.
    for (int32_t k = 1; ok && k <= frames; ++k) {
        TIFF* t = tif.get();
        // TIFFWriteDirectory starts an empty directory, so the tags are set again for every frame.
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(xdim));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(ydim));
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        // One sample per pixel takes the whole pixel: 2 bytes give 16 bits, 8 bytes give 64.
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytes));
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
        // The whole frame forms a single strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, uint32_t(ydim));
        TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, sampleFormat);
        CDataBlock* block = doc.GetFramePointer(uint32_t(k), FALSE);
        // A frame the document cannot hand out whole would be read past its end.
        if (!block || !block->data || block->BlockBytes() < rowBytes * uint64_t(ydim)) {
            ok = false;
            break;
        }
        uint8_t* pixels = block->data;
        for (int32_t r = 0; ok && r < ydim; ++r)
            ok = TIFFWriteScanline(t, pixels + uint64_t(r) * rowBytes, uint32_t(r), 0) == 1;
        if (ok) ok = TIFFWriteDirectory(t) == 1;
    }
    // The library must be done with the descriptor before the file is committed; closing here also
    // covers the failure path.
    tif.Close();
    if (!ok) {
        ReportCreateFailure(WriteFailure());
        return FALSE; // the writer removes its temporary file
    }
    if (!writer.Commit()) {
        ReportCreateFailure(win32::GetLastError());
        return FALSE;
    }
    return TRUE;
}

fw::BOOL KxdToTiff(CPellamDoc* source, const QString& target)
{
    if (!source) return FALSE;
    return WriteDocument(*source, target, WriteOptions());
}

} // namespace TiffConverter
