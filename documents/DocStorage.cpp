// Storage of the data document base: the mapped file, its length, appended
// frames, the hand-over of the file, frame geometry and the calibration copy
// between header and record. User-interface thread: remapping moves every
// frame address handed out before.
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileSystem.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

using fw::BOOL;

// The messages name the user's file; a run's temporary file means nothing to the user.
BOOL CPellamDoc::MapFile(BOOL readOnly, uint64_t length)
{
    // The file has to be open before it can be mapped. ERROR_INVALID_HANDLE is passed as a
    // constant because no system call has failed yet, so the last error would be stale.
    if (!m_file || !m_file->IsOpen()) {
        DocHost::Get().ShowLastSystemError(QStringLiteral("CreateFileMapping"), win32::ERROR_INVALID_HANDLE,
                                           GetPathName());
        return FALSE;
    }
    // A successful call only sets up the mapping. The caller must then rebuild the header object
    // and call FillDataBlock, as AppendFrames and TrimDataFile do, because both hold addresses
    // inside the view.
    if (!m_mapping.Map(*m_file, readOnly != 0, length)) {
        DocHost::Get().ShowLastSystemError(QStringLiteral("CreateFileMapping"), win32::GetLastError(),
                                           m_temporary ? QString() : DataFilePath());
        return FALSE;
    }
    return TRUE;
}

// On failure the header and the data block stay as they were, since the view they point into may
// still be there. On success every frame address handed out earlier is dead.
BOOL CPellamDoc::UnmapFile()
{
    if (!m_mapping.Unmap()) {
        DocHost::Get().ShowLastSystemError(QStringLiteral("UnmapViewOfFile"), win32::GetLastError(),
                                           GetPathName());
        return FALSE;
    }
    // A borrowed header lies inside the view just removed, so it goes with it. A header that owns
    // its bytes stays usable and is kept.
    if (m_headerStore && m_headerStore->IsBorrowed()) {
        m_headerStore.reset();
        m_header = nullptr;
    }
    m_block->data = nullptr;
    return TRUE;
}

// Refuses to cut below the size of a live view, so a caller that wants to shrink the file calls
// UnmapFile first, as TrimDataFile and ReleaseDataFile do. A file that already has the length is
// left alone and counts as success.
BOOL CPellamDoc::SetFileLength(uint64_t length)
{
    if (m_readOnly || !m_file || !m_file->IsOpen()) return FALSE;
    // A mapped view must never reach past the end of its file.
    if (m_mapping.IsMapped() && length < m_mapping.Size()) return FALSE;
    m_file->Flush();
    uint64_t current = 0;
    if (!m_file->GetSize(&current)) return FALSE;
    // Growing reserves the blocks, so a later mapping of the file cannot fault on a full disk.
    if (current < length) return m_file->Allocate(length) ? TRUE : FALSE;
    if (current != length && !m_file->SetSize(length)) return FALSE;
    return TRUE;
}

// Enlarges the file for info.frames more frames of the present geometry. The order is check,
// unmap, reserve, map, rebuild the header, raise the counts, tell the views. A failure after the
// unmapping puts the old length back where it was changed and maps the file again.
BOOL CPellamDoc::AppendFrames(const NewFileInfo& info)
{
    if (m_readOnly || !m_header) return FALSE;
    const uint64_t oldLength = GetDataFileSize();
    // The first factor is widened to 64 bits so the whole product is computed there. For example,
    // 1000 x 200 pixels of 2 bytes and 5 frames add 2,000,000 bytes.
    const uint64_t added = uint64_t{m_xdim} * m_ydim * info.frames * static_cast<uint64_t>(GetElementSize(m_dataType));
    // Dividing by the frame count gives the bytes of one frame, which must fit 32 bits as
    // DM_FRAMESIZE does. The max with 1 avoids a division by zero when no frames are asked for.
    if (oldLength == 0 || added / std::max<uint64_t>(info.frames, 1) > UINT32_MAX) return FALSE;
    const uint64_t newLength = oldLength + added;
    const uint64_t frames = uint64_t{m_frames} + info.frames;
    // The count is handed to SetParam as int32_t, so a larger sum would turn negative there.
    if (frames > INT32_MAX) return FALSE;

    uint64_t fileLength = 0;
    if (!m_file || !m_file->GetSize(&fileLength)) return FALSE;
    if (!UnmapFile()) return FALSE;
    // The new frames' blocks are reserved for real before anything counts them: a
    // sparse tail would fault on the first store once the disk is full.
    const bool reserved = m_file->Allocate(std::max(fileLength, newLength));
    if (!reserved || !MapFile(FALSE, newLength)) {
        // Keep the document usable on what it had.
        const win32::DWORD error = win32::GetLastError();
        if (reserved) m_file->SetSize(fileLength);
        // Only a failed reservation is reported here, since MapFile has already shown its own
        // message.
        if (!reserved)
            DocHost::Get().ShowLastSystemError(QStringLiteral("Append Frames"), error,
                                               m_temporary ? QString() : DataFilePath());
        if (MapFile(FALSE, 0)) {
            m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
            m_header = m_headerStore.get();
            FillDataBlock();
        }
        win32::SetLastError(error);
        return FALSE;
    }
    // From here on the file has the shape of header plus frames, which DropAppendedFrames,
    // TrimDataFile and ReleaseDataFile require before they cut its length.
    m_fileShaped = true;
    m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
    m_header = m_headerStore.get();
    // Frame in process and last frame ready stay at the count from before the append, so the added
    // frames are not taken for ready ones. With 10 frames and 5 added, both are 10 and the frame
    // count becomes 15.
    SetParam(DM_FRAMEINPROS, static_cast<int32_t>(m_frames));
    SetParam(DM_LASTFRAMERDY, static_cast<int32_t>(m_frames));
    SetParam(DM_NUMFRAMES, static_cast<int32_t>(frames));
    FillDataBlock();
    UpdateAllViews(nullptr, -3);
    return TRUE;
}

// Makes the header in the file state fewer frames than the document has, until RaiseFileFrameCount
// or SettleFileFrameCount catches up. m_frames itself does not change. A nonzero m_fileFrames is
// the sign that a lower count is being held.
void CPellamDoc::HoldFileFrameCount(uint32_t stored)
{
    // Only a mapped file has a header another program could read meanwhile.
    if (!m_header || !m_header->IsBorrowed() || m_readOnly || stored >= m_frames) return;
    m_header->SetFrameCount(stored);
    m_fileFrames = stored;
}

// Follows the ready frames and never lowers the held count. With 15 frames and 10 held, 12 ready
// writes 12 and keeps holding; 15 ready writes 15 and sets m_fileFrames to 0, which ends the hold.
void CPellamDoc::RaiseFileFrameCount()
{
    const uint32_t held = m_fileFrames;
    if (held == 0 || !m_header) return;
    const uint32_t ready = std::min<uint32_t>(m_lastFrameReady, m_frames);
    if (ready <= held) return;
    m_header->SetFrameCount(ready);
    m_fileFrames = ready < m_frames ? ready : 0;
}

// Ends a hold at once by writing the full count, whether or not all frames are ready. Without a
// hold the header is not touched.
void CPellamDoc::SettleFileFrameCount()
{
    if (m_fileFrames == 0) return;
    m_fileFrames = 0;
    if (m_header) m_header->SetFrameCount(m_frames);
}

// Keeps the first `frames` frames and cuts the rest off the file. At least one frame must stay and
// at least one must go: of 15 frames, 1 to 14 are accepted.
BOOL CPellamDoc::DropAppendedFrames(int32_t frames)
{
    if (!m_header || !m_fileShaped || frames <= 0 || uint32_t(frames) >= m_frames) return FALSE;
    // The count has to be lowered first, because TrimDataFile takes the new length from
    // GetDataFileSize.
    SetParam(DM_NUMFRAMES, frames);
    const BOOL cut = TrimDataFile();
    UpdateAllViews(nullptr, -3);
    return cut;
}

// Empty unless the file is open, so callers that still need the path must ask before they close or
// reset m_file.
QString CPellamDoc::DataFilePath() const
{
    return m_file && m_file->IsOpen() ? QString::fromStdString(m_file->Path()) : QString();
}

// Lets go of the file and leaves the data under the document's path. A temporary file is moved
// there, or deleted when the document has no path; a named file stays where it is and is copied if
// the path differs.
void CPellamDoc::ReleaseDataFile()
{
    // Paths and length are taken first: the old path needs the open file, and the length is read
    // while the header is still there.
    const QString newPath = GetPathName();
    const QString oldPath = DataFilePath();
    const uint64_t length = GetDataFileSize();
    if (m_mapping.IsMapped()) {
        // The tail beyond the last frame can be cut only once the view is gone, and only from a
        // file shaped as header plus frames.
        if (UnmapFile() && m_fileShaped && length >= kHeaderBytes) SetFileLength(length);
    }
    // UnmapFile leaves everything in place when it fails and is skipped when nothing is mapped, so
    // the members are cleared here for every case.
    m_mapping.Unmap();
    m_headerStore.reset();
    m_header = nullptr;
    m_block->data = nullptr;
    // Closed before the move, copy or delete below, which work on the path.
    if (m_file) m_file->Close();
    m_file.reset();
    m_fileShaped = false;

    if (oldPath.isEmpty()) return;
    if (m_temporary) {
        m_temporary = false;
        if (newPath.isEmpty())
            DeleteFileReporting(oldPath);
        else if (!SamePath(oldPath, newPath))
            MoveFileReporting(oldPath, newPath); // replaces the target in one step
        RemoveWatcher(nullptr, TRUE);
    } else if (!newPath.isEmpty() && !SamePath(oldPath, newPath)) {
        if (!win32::CopyFile(oldPath.toStdString(), newPath.toStdString(), FALSE))
            DocHost::Get().ShowLastSystemError(QStringLiteral("CopyFile"), win32::GetLastError(), newPath);
    }
}

// Drops the file without saving: a temporary file is deleted, a named one stays on disk at its
// present length. The path is read first because it comes from the open file.
void CPellamDoc::AbandonDataFile()
{
    const QString path = DataFilePath();
    m_mapping.Unmap();
    m_headerStore.reset();
    m_header = nullptr;
    m_block->data = nullptr;
    m_file.reset();
    if (m_temporary && !path.isEmpty()) win32::DeleteFile(path.toStdString());
    m_fileShaped = false;
}

// Only the document's hold on the file ends. Unlike ReleaseDataFile and AbandonDataFile, it does
// not cut, move, copy or delete anything on disk.
void CPellamDoc::ForgetDataFile()
{
    m_mapping.Unmap();
    m_headerStore.reset();
    m_header = nullptr;
    m_block->data = nullptr;
    m_file.reset();
    m_fileShaped = false;
}

// Cuts the file to header plus counted frames. TRUE also means there was nothing to cut. After
// FALSE the document may still be mapped, or may have lost its view if unmapping or mapping again
// went wrong.
BOOL CPellamDoc::TrimDataFile()
{
    if (!m_fileShaped || m_readOnly || !m_file || !m_file->IsOpen() || !m_mapping.IsMapped()) return TRUE;
    const uint64_t length = GetDataFileSize();
    uint64_t current = 0;
    if (length < kHeaderBytes || !m_file->GetSize(&current) || current <= length) return TRUE;
    FlushFile();
    // SetFileLength refuses a length below the size of a live view, so the view goes first.
    if (!UnmapFile()) return FALSE;
    const BOOL cut = SetFileLength(length);
    // Kept because mapping again can replace the last error, which the caller should get from the
    // failed cut.
    const win32::DWORD error = win32::GetLastError();
    // Back on the file whatever its length now, so the document stays usable.
    if (!MapFile(FALSE, 0)) return FALSE;
    m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
    m_header = m_headerStore.get();
    FillDataBlock();
    if (!cut) win32::SetLastError(error);
    return cut;
}

// Takes the header bytes as the state to return to. For a document that is read-only, temporary or
// not on a mapped header the copy stays empty, and RestoreSavedHeader and HeaderChangedSinceSaved
// take that size as having nothing to compare.
void CPellamDoc::KeepHeaderAsSaved()
{
    m_framesStored = false;
    m_declinedSave = false;
    m_savedHeader.clear();
    if (!m_header || !m_header->IsBorrowed() || m_readOnly || m_temporary) return;
    m_savedHeader.assign(m_header->Bytes(), m_header->Bytes() + FileHeader::kSize);
}

// Writes the kept bytes back through the mapped header, which undoes header changes made since
// KeepHeaderAsSaved. Pixel data is not restored.
void CPellamDoc::RestoreSavedHeader()
{
    if (m_savedHeader.size() != FileHeader::kSize || !m_header || !m_mapping.IsMapped()) return;
    // Only a changed header is written: an untouched page leaves the file's time alone.
    if (std::memcmp(m_header->Bytes(), m_savedHeader.data(), FileHeader::kSize) == 0) return;
    std::memcpy(m_header->Bytes(), m_savedHeader.data(), FileHeader::kSize);
    FlushFile();
}

bool CPellamDoc::HeaderChangedSinceSaved() const
{
    return m_savedHeader.size() == FileHeader::kSize && m_header && m_mapping.IsMapped() &&
           std::memcmp(m_header->Bytes(), m_savedHeader.data(), FileHeader::kSize) != 0;
}

BOOL CPellamDoc::TakeStoredFileAsSaved()
{
    // Only a named file that is the document's memory holds what was stored into it.
    if (GetPathName().isEmpty() || m_temporary || m_readOnly || !m_header || !m_header->IsBorrowed() ||
        !m_mapping.IsMapped())
        return FALSE;
    // Flush first, then take the header copy, then clear the modified flag, so the document counts
    // as saved only after its content was passed on to the file.
    FlushFile();
    KeepHeaderAsSaved();
    SetModifiedFlag(FALSE);
    return TRUE;
}

// The view is flushed before the file, so the file flush also covers what the view has just
// written. Either step is skipped when it cannot apply.
void CPellamDoc::FlushFile()
{
    if (m_mapping.IsMapped() && !m_mapping.IsReadOnly()) m_mapping.Flush();
    if (m_file && m_file->IsOpen() && m_file->CanWrite()) m_file->Flush();
}

// Must run after each new mapping or change of the frame count, since the block keeps its own
// copies. Without a mapping the geometry is still filled in and only the data pointer is null.
void CPellamDoc::FillDataBlock()
{
    CDataBlock& b = *m_block;
    b.data = m_mapping.IsMapped() ? m_mapping.Bytes() + kHeaderBytes : nullptr;
    b.points = m_xdim;
    b.strips = m_ydim;
    b.frames = m_frames;
    b.pixelType = m_dataType;
    b.bytesPerPixel = m_bytesPerPixel;
    b.extra = m_extra;
    b.firstStrip = 1;
    b.originX = 1;
    b.originFrame = 1;
    b.one = 1;
    b.owner = this;
}

BOOL CPellamDoc::DeleteFileReporting(const QString& path)
{
    if (win32::DeleteFile(path.toStdString())) return TRUE;
    // Taken before the text is loaded and the box shown, as either may replace the last error.
    const win32::DWORD error = win32::GetLastError();
    fw::AfxMessageBox(DocHost::Get().LoadString(IDS_READ_ONLY_BECAUSE).arg(path, ReadOnlyReason(error)));
    return FALSE;
}

BOOL CPellamDoc::MoveFileReporting(const QString& from, const QString& to)
{
    // Together the flags overwrite an existing target, let the move cross volumes by copying and
    // deleting, and hold the return until the move is written to disk.
    const win32::DWORD flags =
        win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_COPY_ALLOWED | win32::MOVEFILE_WRITE_THROUGH;
    if (win32::MoveFileEx(from.toStdString(), to.toStdString(), flags)) return TRUE;
    const win32::DWORD error = win32::GetLastError();
    fw::AfxMessageBox(DocHost::Get().LoadString(IDS_READ_ONLY_BECAUSE).arg(from, ReadOnlyReason(error)));
    return FALSE;
}

// Derives strips and bytes per frame. With 1340 x 400 pixels of 2 bytes a line is 2680 bytes,
// giving 400 strips and 1,072,000 bytes. An empty or refused geometry returns early and leaves the
// previous values standing.
void CPellamDoc::UpdateFrameSize()
{
    if (m_ydim == 0 || m_xdim == 0 || m_bytesPerPixel <= 0) return;
    const uint64_t line = uint64_t{m_xdim} * static_cast<uint64_t>(m_bytesPerPixel);
    const uint64_t frame = uint64_t{m_ydim} * line;
    uint64_t strips = frame >= 2 * line ? std::min<uint64_t>(frame / line, m_ydim) : 1;
    const uint64_t bytes = strips * line;
    if (bytes > UINT32_MAX) return; // DM_FRAMESIZE is 32 bits: the geometry is refused
    m_stripsPerFrame = static_cast<uint32_t>(strips);
    m_frameBytes = static_cast<uint32_t>(bytes);
    // The frames of a named file that has no frame in process yet count as complete, so both
    // counters start at the frame count.
    if (!m_temporary && m_frameInProcess == 0) {
        m_frameInProcess = m_frames;
        m_lastFrameReady = m_frames;
    }
}

// With m_storeFlag at 0 the caller's frame is used, cut to the last one, and the argument keeps
// its value: 12 of 10 frames yields frame 10. Otherwise the last ready frame is chosen and written
// back through the argument.
CDataBlock* CPellamDoc::GetCurrentFramePointer(uint32_t& frame)
{
    uint32_t wanted;
    if (m_storeFlag == 0) {
        wanted = std::min(frame, m_frames);
    } else {
        // The inner max keeps the upper bound at 1 or more, as std::clamp needs bounds in order.
        // Before any frame is ready, 0 becomes 1.
        wanted = std::clamp<uint32_t>(m_lastFrameReady, 1, std::max<uint32_t>(m_frames, 1));
        frame = wanted;
    }
    return GetFramePointer(wanted, FALSE);
}

// Fills the bins with first pixel (from 1), pixel count and group size, worked out from the ROIs.
void CPellamDoc::FillPixelGroups(CalibRecord& record)
{
    int32_t x = 0, detector = 0, count = 0;
    GetParam(DM_XDIM, x);
    GetParam(DM_XDIMDET, detector);
    GetParam(DM_NUMROI, count);
    record.bins.fill({});
    // Without ROIs, or when the data is at least as wide as the detector, a single ungrouped entry
    // covers the whole width.
    if (count <= 0 || detector <= 0 || detector <= x) {
        record.bins[0] = {1, std::max(detector, x), 1};
        return;
    }
    // Group of every detector pixel; a ROI of the file is clamped to the detector.
    std::vector<int32_t> group(static_cast<std::size_t>(detector), 0);
    for (int16_t i = 0; i < std::min(count, HeaderParams::kRoiEntries); ++i) {
        RoiRecord roi;
        if (GetRoi(i, roi) != DOC_DONE) continue;
        const int32_t first = std::max<int32_t>(roi.startx, 1);
        const int32_t last = std::min<int32_t>(roi.endx, detector);
        // Where ROIs overlap, the later one wins. Pixels that no ROI covers stay 0 and are skipped
        // below.
        for (int32_t p = first; p <= last; ++p)
            group[static_cast<std::size_t>(p - 1)] = roi.groupx;
    }
    std::size_t entry = 0;
    int32_t p = 0;
    while (p < detector && entry < record.bins.size()) {
        const int32_t g = group[static_cast<std::size_t>(p)];
        if (g == 0) {
            ++p;
            continue;
        }
        // A run is a stretch of equal group size, so touching ROIs with the same grouping become
        // one entry.
        const int32_t start = p;
        while (p < detector && group[static_cast<std::size_t>(p)] == g)
            ++p;
        // Only whole groups count: 100 pixels in groups of 3 become 99, and a run from pixel 1 is
        // stored as {1, 99, 3}.
        int32_t n = p - start;
        while (n > 0 && n % g != 0)
            --n;
        record.bins[entry++] = {start + 1, n, g};
    }
}

// Leaves the record untouched when there is no header. The bins are not read from calibration
// fields; FillPixelGroups works them out afresh.
void CPellamDoc::ReadCalibration(CalibRecord& record)
{
    if (!m_header) return;
    const FileHeader& h = *m_header;
    auto integer = [&](int32_t id) {
        int32_t v = 0;
        HeaderParams::GetParam(h, id, v, 0);
        return v;
    };
    auto real = [&](int32_t id, int16_t index = 0) {
        double v = 0.0;
        HeaderParams::GetParamDouble(h, id, v, index);
        return v;
    };
    record.offset = real(DM_xCAL_OFFSET);
    record.factor = real(DM_xCAL_FACTOR);
    record.displayUnit = integer(DM_xCAL_CURR_UNIT);
    HeaderParams::GetParamString(h, DM_xCAL_STRING, record.unitLabel.data(), CalibRecord::kLabelWidth);
    HeaderParams::GetParamString(h, DM_xCAL_FILE_LABEL, record.calibLabel.data(), CalibRecord::kLabelWidth);
    record.inputUnit = integer(DM_xCAL_INPUT_UNIT);
    record.polynomUnit = integer(DM_xCAL_POLYNOM_UNIT);
    record.valid = integer(DM_xCAL_VALID);
    record.order = static_cast<int8_t>(integer(DM_xCAL_POLYNOM_ORDER));
    record.pairCount = static_cast<int8_t>(integer(DM_xCAL_CALIB_COUNT));
    record.laserLine = real(DM_xCAL_LASERLINE);
    for (int16_t i = 0; i < CalibRecord::kMaxPairs; ++i) {
        record.pixelPos[static_cast<std::size_t>(i)] = real(DM_xCAL_PXL_POS, i);
        record.pixelVal[static_cast<std::size_t>(i)] = real(DM_xCAL_PXL_VAL, i);
    }
    for (int16_t i = 0; i < CalibRecord::kCoefficients; ++i)
        record.coeffs[static_cast<std::size_t>(i)] = real(DM_xCAL_COEFFS, i);
    FillPixelGroups(record);
}

namespace {

// The counterpart of ReadCalibration, field for field, so a field added to one belongs in the
// other. The bins are not stored. All pairs and coefficients are written, whatever pairCount and
// order say.
void StoreCalibration(FileHeader& h, const CalibRecord& record)
{
    auto label = [](const std::array<char, CalibRecord::kLabelWidth>& text) {
        // A label that fills its whole width has no NUL, so the length search is bounded by the
        // array.
        return std::string_view(text.data(), ::strnlen(text.data(), text.size()));
    };
    HeaderParams::SetParamDouble(h, DM_xCAL_OFFSET, record.offset, 0);
    HeaderParams::SetParamDouble(h, DM_xCAL_FACTOR, record.factor, 0);
    HeaderParams::SetParam(h, DM_xCAL_CURR_UNIT, record.displayUnit, 0);
    HeaderParams::SetParamString(h, DM_xCAL_STRING, label(record.unitLabel), CalibRecord::kLabelWidth);
    HeaderParams::SetParamString(h, DM_xCAL_FILE_LABEL, label(record.calibLabel), CalibRecord::kLabelWidth);
    HeaderParams::SetParam(h, DM_xCAL_INPUT_UNIT, record.inputUnit, 0);
    HeaderParams::SetParam(h, DM_xCAL_POLYNOM_UNIT, record.polynomUnit, 0);
    HeaderParams::SetParam(h, DM_xCAL_VALID, record.valid, 0);
    HeaderParams::SetParam(h, DM_xCAL_POLYNOM_ORDER, record.order, 0);
    HeaderParams::SetParam(h, DM_xCAL_CALIB_COUNT, record.pairCount, 0);
    HeaderParams::SetParamDouble(h, DM_xCAL_LASERLINE, record.laserLine, 0);
    for (int16_t i = 0; i < CalibRecord::kMaxPairs; ++i) {
        HeaderParams::SetParamDouble(h, DM_xCAL_PXL_POS, record.pixelPos[static_cast<std::size_t>(i)], i);
        HeaderParams::SetParamDouble(h, DM_xCAL_PXL_VAL, record.pixelVal[static_cast<std::size_t>(i)], i);
    }
    for (int16_t i = 0; i < CalibRecord::kCoefficients; ++i)
        HeaderParams::SetParamDouble(h, DM_xCAL_COEFFS, record.coeffs[static_cast<std::size_t>(i)], i);
}

} // namespace

// Does nothing on a read-only document, whose mapped header must not be written. The modified flag
// is left as it was.
void CPellamDoc::WriteCalibration(const CalibRecord& record)
{
    if (!m_header || m_readOnly) return;
    StoreCalibration(*m_header, record);
}

// Sizes, frame count and data type come from the caller; version, labels, date and default
// calibration are filled in here.
void CPellamDoc::InitNewHeader(FileHeader& header, FileHeader::NewValues values)
{
    IDocumentHost& host = DocHost::Get();
    values.swVersion =
        (host.LoadString(IDS_SW_VERSION) + QLatin1Char(' ') + host.LoadString(IDS_SW_DATE)).toStdString();
    QString xLabel, yLabel, dLabel;
    CalibRecord calib;
    host.DisplayDefaults(xLabel, yLabel, dLabel, calib);
    values.xLabel = xLabel.toStdString();
    values.yLabel = yLabel.toStdString();
    values.dLabel = dLabel.toStdString();
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &values.date);
    // InitNew zeroes the whole header, so the calibration can only be stored after it.
    header.InitNew(values);
    StoreCalibration(header, calib);
}

BOOL CPellamDoc::StampDate()
{
    if (m_readOnly || !m_header) return FALSE;
    m_header->StampDate(std::time(nullptr));
    SetModifiedFlag(TRUE);
    return TRUE;
}

// Position, from 0, among the open documents of all templates whose class derives from CPellamDoc.
// If the first such template has two documents, the first document of the next one gets 2. The
// number shifts when an earlier document closes; -1 means not found.
int CPellamDoc::GetDocumentIndex()
{
    fw::CWinApp* app = fw::AfxGetApp();
    fw::CDocManager* manager = app ? app->GetDocManager() : nullptr;
    if (!manager) return -1;
    int index = 0;
    for (fw::CDocTemplate* t : manager->GetTemplates()) {
        if (!t->m_pDocClass || !t->m_pDocClass->IsDerivedFrom(RUNTIME_CLASS(CPellamDoc))) continue;
        for (fw::CDocument* d : t->GetDocuments()) {
            if (d == this) return index;
            ++index;
        }
    }
    return -1;
}
