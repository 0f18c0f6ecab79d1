// The native KXD document: the file mapped as the document's memory.
#include "documents/KxdDoc.h"

#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Paths.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <memory>

using fw::BOOL;

IMPLEMENT_DYNCREATE(CKxdDoc, CPellamDoc)

namespace {

// The name start of a new document's temporary data file ("~QR32<hex>.tmp").
constexpr const char* kTempPrefix = "~QR32";

// The resource text with its two "%d" replaced by the counts, in order.
QString FormatCounts(QString text, uint64_t first, uint64_t second)
{
    for (uint64_t value : {first, second}) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        if (at < 0) break;
        text.replace(at, 2, QString::number(value));
    }
    return text;
}

} // namespace

CKxdDoc::CKxdDoc()
{
    m_docType = dt_KXD;
}

CKxdDoc::~CKxdDoc() = default;

QString CKxdDoc::GetDefaultExtension()
{
    const QStringList fields = DocHost::Get().LoadString(IDS_KXD_TEMPLATE).split(QLatin1Char('\n'));
    return fields.size() > 4 ? fields[4] : QStringLiteral(".KXD");
}

BOOL CKxdDoc::RefuseFormat(const QString& path)
{
    IDocumentHost& host = DocHost::Get();
    QString text = host.LoadString(IDS_NOT_EXPERIMENT_FORMAT);
    text.replace(QStringLiteral("%s"), path);
    host.ReportMessage(fw::SEV_ERROR, text, fw::MB_OK);
    return FALSE;
}

BOOL CKxdDoc::OnOpenDocument(const QString& path)
{
    if (!CPellamDoc::OnOpenDocument(path)) return FALSE;
    auto refuse = [&](const QString& shown) {
        ForgetDataFile(); // nothing on disk is touched
        return RefuseFormat(shown);
    };

    uint64_t length = 0;
    if (!m_file->GetSize(&length) || length < kHeaderBytes) return refuse(path);
    if (!MapFile(m_readOnly, 0)) {
        ForgetDataFile();
        return FALSE;
    }
    m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
    m_header = m_headerStore.get();
    FileHeader& h = *m_header;
    m_frames = h.FrameCount();
    m_xdim = h.XDim();
    m_ydim = h.YDim();
    if (m_frames < 1 || m_xdim == 0 || m_ydim == 0 || !h.HasFormatMark()) return refuse(path);

    m_dataType = h.DataType();
    m_bytesPerPixel = GetElementSize(m_dataType);
    // A type code no reader knows has pixels of no size: nothing could be shown, and
    // any frame count would seem to fit the file.
    if (m_bytesPerPixel == 0) return refuse(path);
    const uint64_t frameBytes = uint64_t{m_xdim} * m_ydim * static_cast<uint64_t>(m_bytesPerPixel);
    // DM_FRAMESIZE is a 32-bit value: a larger frame cannot be served.
    if (frameBytes > UINT32_MAX) return refuse(path);

    if (length < uint64_t{m_frames} * frameBytes + kHeaderBytes) {
        const QString shown = GetPathName().isEmpty() ? path : GetPathName();
        if (m_readOnly || frameBytes == 0) return refuse(shown);
        const uint64_t fit = (length - kHeaderBytes) / frameBytes;
        if (fit == 0) return refuse(shown);
        IDocumentHost& host = DocHost::Get();
        const QString question = FormatCounts(host.LoadString(IDS_FIX_FRAME_COUNT), m_frames, fit);
        // The repair rewrites the user's file: with nobody at the screen (a hidden program, a
        // script's or another program's step, also on a program the user sees) only the user's
        // own word repairs it, a macro's recorded answer; otherwise nobody is asked, the open
        // stops and the file stays as it is.
        const bool unattended = fw::MessageBoxService::IsHiddenMode() || fw::MessageBoxService::Unattended();
        const std::uint32_t ask =
            fw::MB_OKCANCEL | fw::MB_ICONQUESTION | (unattended ? fw::MB_DEFBUTTON2 : 0);
        const bool asked = !unattended || fw::MessageBoxService::HasMacroAnswer(question, ask);
        if (!asked || fw::AfxMessageBox(question, ask) != fw::IDOK) {
            if (unattended)
                fw::AfxMessageBox(
                    fw::AboutFile(shown, QStringLiteral("The file was not opened and is unchanged: its "
                                                        "header claims %1 frames, the file holds %2. "
                                                        "Open it in the program to repair it.")
                                             .arg(m_frames)
                                             .arg(fit)),
                    fw::MB_OK | fw::MB_ICONINFORMATION);
            ForgetDataFile();
            return FALSE;
        }
        h.SetFrameCount(static_cast<uint32_t>(fit));
        m_frames = static_cast<uint32_t>(fit);
        MarkFileShaped(); // repaired: cut to the frames it holds on close
    }

    if (!h.HasCurrentDimensionOrder()) {
        std::swap(m_xdim, m_ydim);
        if (!m_readOnly) h.FixDimensionOrder();
    }
    m_extra = h.Extra();
    m_stripsPerFrame = 0;
    FillDataBlock();
    m_frameBytes = static_cast<uint32_t>(frameBytes);
    KeepHeaderAsSaved();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CKxdDoc::OnSaveDocument(const QString& path)
{
    FlushFile();
    const QString target = QString::fromStdString(win32::FullPath(path.toStdString()));
    // A file shaped for more frames than a stopped run stored is cut before it is
    // kept or handed over, so a copy on another file system is cut as well.
    if (!TrimDataFile()) {
        DocHost::Get().ShowLastSystemError(target, win32::GetLastError(), {});
        return FALSE;
    }
    if (SamePath(path, GetPathName())) {
        // The data are already in the file: it is saved as it stands.
        KeepHeaderAsSaved();
        SetModifiedFlag(FALSE);
        return TRUE;
    }
    if (!m_file || !m_file->IsOpen()) return FALSE;

    const std::string source = m_file->Path();
    // The target is replaced in one step once the new content is complete: a
    // rename on the same file system, a flushed copy beside the target otherwise.
    // On failure both files are as they were.
    const win32::DWORD flags =
        win32::MOVEFILE_REPLACE_EXISTING | win32::MOVEFILE_COPY_ALLOWED | win32::MOVEFILE_WRITE_THROUGH;
    const bool handedOver = m_temporary ? win32::MoveFileEx(source, target.toStdString(), flags)
                                        : win32::CopyFile(source, target.toStdString(), FALSE);
    if (!handedOver) {
        DocHost::Get().ShowLastSystemError(target, win32::GetLastError(), {});
        return FALSE;
    }

    const bool wasTemporary = m_temporary;
    const bool shaped = IsFileShaped();
    const int16_t inUse = m_inUse;
    // The copy took the unsaved header; the file it came from stays as last saved (frames
    // stored into it are there, and its header goes with them).
    if (!wasTemporary && !m_framesStored) RestoreSavedHeader();
    ForgetDataFile();
    m_temporary = false;
    if (wasTemporary) RemoveWatcher(nullptr, TRUE);
    SetPathName(target);
    if (!OnOpenDocument(target)) return FALSE;
    // The new file is still the one this program shaped: its length stays ours.
    if (shaped) MarkFileShaped();
    if (inUse >= 1) m_inUse = inUse; // the users it had keep it
    return TRUE;
}

BOOL CKxdDoc::KeepFramesOfGoneFile()
{
    const QString path = GetPathName();
    if (path.isEmpty() || m_temporary || m_readOnly || !m_file || !m_file->IsOpen() ||
        !m_mapping.IsMapped() ||
        win32::GetFileAttributes(path.toStdString()) != win32::INVALID_FILE_ATTRIBUTES)
        return FALSE;
    const win32::DWORD gone = win32::GetLastError();
    // The file is still open and mapped, though nothing names it: its bytes go to a
    // temporary file, as a new run's do, before the document lets go of it.
    FlushFile();
    const uint64_t length = std::min<uint64_t>(GetDataFileSize(), m_mapping.Size());
    std::string tempPath;
    auto kept = std::make_unique<win32::File>();
    const bool copied = length >= kHeaderBytes &&
                        win32::GetTempFileName(win32::GetTempPath(), kTempPrefix, 0, &tempPath) != 0 &&
                        kept->Open(tempPath, win32::GENERIC_READ | win32::GENERIC_WRITE,
                                   win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, win32::OPEN_EXISTING) &&
                        kept->Allocate(length) && kept->WriteAt(0, m_mapping.Bytes(), length);
    const win32::DWORD copyError = copied ? 0 : win32::GetLastError();
    const QString title = GetTitle();
    m_directory = QFileInfo(path).absolutePath() + QLatin1Char('/');
    m_savedHeader.clear();
    m_framesStored = false;
    SetPathName(QString(), FALSE);
    SetTitle(title);
    SetModifiedFlag(TRUE);
    if (copied) {
        win32::HoldTempFile(kept->Descriptor());
        UnmapFile();
        m_file = std::move(kept);
        m_temporary = true;
        if (MapFile(FALSE, length)) {
            m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
            m_header = m_headerStore.get();
            MarkFileShaped();
        }
        FillDataBlock();
        UpdateAllViews(nullptr, -3); // frame addresses handed out before have moved
    } else {
        kept.reset();
        if (!tempPath.empty()) win32::DeleteFile(tempPath);
    }
    IDocumentHost& host = DocHost::Get();
    host.ShowLastSystemError(QStringLiteral("Save Data File"), gone, path);
    if (!copied) host.ShowLastSystemError(QStringLiteral("Save Data File"), copyError, {});
    return TRUE;
}

void CKxdDoc::TitleAsNewFile(const QString& name)
{
    QString file = QFileInfo(name).fileName();
    if (win32::SplitPath(file.toStdString()).extension.empty()) file += GetDefaultExtension();
    SetTitle(file);
}

int CKxdDoc::RemoveOrphanedDataFiles()
{
    // A file younger than this may be one another instance has just made and not yet held.
    constexpr int kMinAgeSeconds = 10;
    return win32::RemoveUnheldTempFiles(win32::GetTempPath(), kTempPrefix, kMinAgeSeconds);
}

BOOL CKxdDoc::CreateNewFile(const NewFileInfo* info)
{
    IDocumentHost& host = DocHost::Get();
    QString name = info && !info->name.isEmpty() ? info->name : GetTitle();
    SetTitle(name);
    if (win32::SplitPath(name.toStdString()).extension.empty()) name += GetDefaultExtension();

    if (info && info->append && win32::FileExists(name.toStdString())) {
        if (!OnOpenDocument(name)) return FALSE;
        SetPathName(QString::fromStdString(win32::FullPath(name.toStdString())));
        if (!AppendFrames(*info)) return FALSE;
        // The file grew on disk with its header's frame count: it is opened as it now
        // stands, and what is stored into the new frames goes with them.
        TakeStoredFileAsSaved();
        return TRUE;
    }
    if (!CPellamDoc::CreateNewFile(info)) return FALSE;

    const QString caption = QStringLiteral("OnNewDocument");
    auto fail = [&](win32::DWORD error) {
        AbandonDataFile(); // a temporary file made here goes with it
        host.ShowLastSystemError(caption, error, {});
        return FALSE;
    };

    std::string tempPath;
    if (win32::GetTempFileName(win32::GetTempPath(), kTempPrefix, 0, &tempPath) == 0)
        return fail(win32::GetLastError());
    auto file = std::make_unique<win32::File>();
    if (!file->Open(tempPath, win32::GENERIC_READ | win32::GENERIC_WRITE,
                    win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE, win32::OPEN_EXISTING)) {
        const win32::DWORD error = win32::GetLastError();
        win32::DeleteFile(tempPath);
        return fail(error);
    }
    // Held while open: a later start of the program leaves it alone, and removes it once
    // this process has ended without doing so itself.
    win32::HoldTempFile(file->Descriptor());
    m_file = std::move(file);
    TitleAsNewFile(name);

    uint32_t x = 0, y = 0, frames = 0;
    if (!info || info->xdim == 0 || info->ydim == 0 || info->frames == 0)
        host.ExperimentGeometry(x, y, frames);
    else {
        x = info->xdim;
        y = info->ydim;
        frames = info->frames;
    }
    const int32_t type = info && info->dataType != 0 ? info->dataType : X_SHORT;
    if (frames == 0) frames = 1;
    // The header stores 16-bit sizes and a 32-bit frame size and count.
    if (x == 0 || y == 0 || x > UINT16_MAX || y > UINT16_MAX || !IsPixelType(type) || frames > INT32_MAX)
        return fail(win32::ERROR_INVALID_PARAMETER);
    const uint64_t frameBytes = uint64_t{x} * y * static_cast<uint64_t>(GetElementSize(type));
    if (frameBytes > UINT32_MAX) return fail(win32::ERROR_FILE_TOO_LARGE);

    m_xdim = x;
    m_ydim = y;
    m_frames = frames;
    m_dataType = type;
    m_bytesPerPixel = GetElementSize(type);
    m_frameBytes = static_cast<uint32_t>(frameBytes);
    const uint64_t length = frameBytes * frames + kHeaderBytes;
    if (!MapFile(FALSE, length)) {
        AbandonDataFile();
        return FALSE;
    }
    MarkFileShaped();

    m_headerStore = std::make_unique<FileHeader>(m_mapping.Bytes());
    m_header = m_headerStore.get();
    FileHeader::NewValues values;
    values.xdim = static_cast<uint16_t>(x);
    values.ydim = static_cast<uint16_t>(y);
    values.frames = frames;
    values.dataType = type;
    InitNewHeader(*m_header, values);
    FillDataBlock();
    return TRUE;
}

int16_t CKxdDoc::SetParam(int32_t id, int32_t value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::SetParam(id, value, index);
}

int16_t CKxdDoc::GetParam(int32_t id, int32_t& value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::GetParam(id, value, index);
}

int16_t CKxdDoc::SetParamDouble(int32_t id, double value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::SetParamDouble(id, value, index);
}

int16_t CKxdDoc::GetParamDouble(int32_t id, double& value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::GetParamDouble(id, value, index);
}

int16_t CKxdDoc::GetParamString(int32_t id, char* buffer, uint16_t size)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::GetParamString(id, buffer, size);
}

int16_t CKxdDoc::SetParamString(int32_t id, const char* text, uint16_t length)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::SetParamString(id, text, length);
}

int16_t CKxdDoc::GetRoi(int16_t index, RoiRecord& roi)
{
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::GetRoi(index, roi);
}

int16_t CKxdDoc::SetRoi(int16_t index, const RoiRecord& roi)
{
    if (m_readOnly) return DOC_READ_ONLY;
    if (!m_header) return DOC_NO_HEADER;
    return CPellamDoc::SetRoi(index, roi);
}

CDataBlock* CKxdDoc::GetFramePointer(uint32_t frame, BOOL forWriting)
{
    if (!m_header || !m_mapping.IsMapped() || frame < 1 || frame > m_frames) return nullptr;
    // A read-only view would fault on the first store.
    if (forWriting && m_mapping.IsReadOnly()) return nullptr;
    const uint64_t offset = kHeaderBytes + uint64_t{m_frameBytes} * (frame - 1);
    // Whatever the parameters were set to, the block never reaches past the file.
    if (offset > m_mapping.Size() || m_block->BlockBytes() > m_mapping.Size() - offset) return nullptr;
    if (forWriting) {
        SetModifiedFlag(TRUE);
        m_framesStored = true;
    }
    m_block->data = m_mapping.Bytes() + offset;
    return m_block.get();
}

bool CKxdDoc::PeekFrame(uint32_t frame, CDataBlock& out) const
{
    if (!m_header || !m_block || !m_mapping.IsMapped() || frame < 1 || frame > m_frames) return false;
    // The shape fields only: a run re-points the block's data at the same time.
    out.points = m_block->points;
    out.strips = m_block->strips;
    out.frames = m_block->frames;
    out.pixelType = m_block->pixelType;
    out.bytesPerPixel = m_block->bytesPerPixel;
    const uint64_t offset = kHeaderBytes + uint64_t{m_frameBytes} * (frame - 1);
    if (offset > m_mapping.Size() || out.BlockBytes() > m_mapping.Size() - offset) return false;
    out.data = m_mapping.Bytes() + offset;
    return true;
}

uint64_t CKxdDoc::GetDataFileSize()
{
    int32_t x = 0, y = 0, pixel = 0, frames = 0;
    if (GetParam(DM_XDIM, x) != DOC_DONE || GetParam(DM_YDIM, y) != DOC_DONE ||
        GetParam(DM_PIXELSIZE, pixel) != DOC_DONE || GetParam(DM_NUMFRAMES, frames) != DOC_DONE)
        return 0;
    if (x < 0 || y < 0 || pixel < 0 || frames < 0) return 0;
    return uint64_t(x) * uint64_t(y) * uint64_t(pixel) * uint64_t(frames) + kHeaderBytes;
}
