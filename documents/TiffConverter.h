// The TIFF side shared by the TIFF documents and the native document: a libtiff
// handle on a file descriptor the caller keeps (closing the handle leaves the
// descriptor open), the library hooks, and the writer of a document's frames as
// full-precision TIFF pages. User-interface thread (the hooks are process-wide).
#pragma once

#include "platform/framework/base/Types.h"

#include <QString>
#include <cstdint>
#include <tiffio.h>

class CPellamDoc;

namespace TiffConverter {

// A TIFF handle opened through client procedures on a descriptor it does not own.
class Handle
{
public:
    Handle() = default;
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    // mode as for TIFFOpen ("rm", "w").
    bool Open(int descriptor, const char* mode, const QString& name);
    // Closes the handle; the descriptor stays open.
    void Close();
    TIFF* get() const { return m_tif; }
    explicit operator bool() const { return m_tif != nullptr; }

private:
    TIFF* m_tif = nullptr;
};

// SampleFormat every writer marks a pixel type with: 1 unsigned, 2 signed,
// 3 floating point (4, undefined, keeps common readers from opening a file).
uint16_t SampleFormatOf(int32_t dataType);

// Lets at most one library warning of a read through, and only the "wrong data
// type" warnings that are not about StripByteCounts. Installed for its scope.
class ScopedWarningFilter
{
public:
    ScopedWarningFilter();
    ~ScopedWarningFilter();
    ScopedWarningFilter(const ScopedWarningFilter&) = delete;
    ScopedWarningFilter& operator=(const ScopedWarningFilter&) = delete;
    // The filter itself (library handler signature).
    static void Filter(const char* module, const char* format, va_list args);
};

// Shows library errors in a box captioned "<module> Error" for its scope.
class ScopedErrorHandler
{
public:
    ScopedErrorHandler();
    ~ScopedErrorHandler();
    ScopedErrorHandler(const ScopedErrorHandler&) = delete;
    ScopedErrorHandler& operator=(const ScopedErrorHandler&) = delete;
    static void Handler(const char* module, const char* format, va_list args);

private:
    TIFFErrorHandler m_previous;
};

// The caption and text a library error is shown with.
QString ErrorCaption(const char* module);

struct WriteOptions
{
    // Library errors of the open call shown in a box.
    bool errorBoxOnOpen = false;
};

// Writes every frame of the document as one uncompressed strip per page into a
// temporary file beside the target and renames it over the target only when
// every row and directory was written. FALSE leaves any old target as it was and
// tells the user why (ReportCreateFailure), whatever failed.
fw::BOOL WriteDocument(CPellamDoc& doc, const QString& target, const WriteOptions& options);

// The writers' failures: BeginWrite before writing through a handle; WriteFailure then
// tells why the writing failed, the system error of the write the descriptor refused (a
// full disk), or ERROR_INVALID_DATA when none did (data the document could not hand out).
void BeginWrite();
uint32_t WriteFailure();

// Converter entry 2 of the native document.
fw::BOOL KxdToTiff(CPellamDoc* source, const QString& target);

// Shows why a target could not be created or written: the read-only reasons of
// errors 5, 19 and 65, the system text under "Save Data File" for any other.
void ReportCreateFailure(uint32_t systemError);

} // namespace TiffConverter
