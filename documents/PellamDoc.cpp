// The data document base: construction, the open/save/close protocol, the
// parameters by id, watchers, converters and the recorder hooks. The storage
// operations are in DocStorage.cpp.
#include "documents/PellamDoc.h"

#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Paths.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>

using fw::BOOL;
using fw::CDocument;

// Supplies the runtime class that FindOpenDocumentByPath tests with IsDerivedFrom before it casts
// a template's documents to CPellamDoc.
IMPLEMENT_DYNAMIC(CPellamDoc, CDocument)

bool CPellamDoc::s_documentDestroyed = false;

namespace {

// clang-format off
constexpr DocMacroEntry kMacroMap[] = {
    {fw::ID_FILE_SAVE,    0,     0, "Save",   "Save File",                   0x2},
    {fw::ID_FILE_CLOSE,   0,     0, "Close",  "Close File",                  0x2},
    {fw::ID_FILE_SAVE_AS, 0x100, 2, "SaveAs", "Save File As <name>, <type>", 0x2},
    {fw::ID_FILE_OPEN,    0x100, 1, "Open",   "Open the file",               0x2},
};
// clang-format on

// Document parameters that a read-only document still stores (run bookkeeping);
// they never mark the document modified.
bool WritableWhenReadOnly(int32_t id)
{
    switch (id) {
    case DM_PIXELSIZE:
    case DM_FRAMECOUNT:
    case DM_LASTFRAMERDY:
    case DM_FRAMEINPROS:
    case DM_STOREFLAG:
    case DM_FRAMESIZE:
    case DM_INUSE:
    case DM_STOREFLAGSAVE:
        return true;
    default:
        return false;
    }
}

// Keeps the low 16 bits and spreads their sign: 1000 stays 1000, while 65535 and -1 both become
// 4294967295, which GetParam hands back as -1.
uint32_t SignExtend16(int32_t value)
{
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(value)));
}

// Copies text into a buffer of `size` bytes, NUL-padded; a text of size bytes
// or more has no terminator.
void CopyPadded(const QByteArray& text, char* buffer, uint16_t size)
{
    if (!buffer) return;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(text.size()), size);
    std::memcpy(buffer, text.constData(), n);
    std::memset(buffer + n, 0, size - n);
}

// Canonical form of a path that may not exist yet: its folder resolved.
std::string CanonicalLoose(const QString& path)
{
    const std::string p = path.toStdString();
    if (win32::FileExists(p)) return win32::CanonicalPath(p);
    const win32::PathParts parts = win32::SplitPath(win32::FullPath(p));
    std::string folder = win32::CanonicalPath(parts.folder);
    // A root folder already ends in a slash; a second one would make two spellings of the same
    // path compare unequal in SamePath.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder + parts.name + parts.extension;
}

} // namespace

CPellamDoc::CPellamDoc() : m_block(std::make_unique<CDataBlock>()), m_created(std::time(nullptr))
{
    // A null slot means that no converter was set for the type; GetConverter then goes on to the
    // format's own writer.
    m_converters.fill(nullptr);
}

CPellamDoc::~CPellamDoc()
{
    AbandonDataFile();
    ClearWatchers();
    m_closingDoc = true;
    m_destroying = true;
    // Tells an OnCmdMsg still on the stack that its document may be gone. The flag is static
    // because a member could no longer be read at that point.
    s_documentDestroyed = true;
}

// --- routing and recording ---

BOOL CPellamDoc::OnCmdMsg(UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo)
{
    IDocRecorder* recorder = DocHost::Get().Recorder();
    // A close that left the document to its other users (a processing step releasing its
    // input) keeps it open in its window, and its commands go on being recorded.
    // File > Open reaches the active document too; the document it opens records the line.
    const bool record = recorder && nCode == fw::CN_COMMAND && !pExtra && !pHandlerInfo && !m_destroying &&
                        nID != fw::ID_FILE_OPEN;
    // Update queries and handler look-ups come through this routing too; they go straight to the
    // base, so that only commands being carried out are recorded.
    if (!record) return fw::CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);

    recorder->RecordCommand(*this, nID, 1);
    // Cleared just before the command runs, so that a document destroyed earlier is not taken for
    // the end of this one.
    s_documentDestroyed = false;
    const BOOL handled = fw::CDocument::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    if (s_documentDestroyed) {
        // `this` is gone: nothing more may touch it.
        s_documentDestroyed = false;
        return handled;
    }
    // Closes the pair opened with 1 above. It passes *this, so it may run only after the flag has
    // shown that the command did not close the document.
    recorder->RecordCommand(*this, nID, 0);
    return handled;
}

std::span<const DocMacroEntry> CPellamDoc::GetMacroMap() const
{
    return kMacroMap;
}

// Gives the document a new script variable and chooses how the script obtains it: a document being
// created only has its name passed to the recorder, an unnamed one or one just saved by command is
// fetched from the active window, and others start from a new DocFile object.
void CPellamDoc::DeclareObjectVariable()
{
    IDocRecorder* recorder = DocHost::Get().Recorder();
    if (!recorder || !recorder->IsRecording()) return;
    m_objectVar = recorder->NewObjectVarName(QStringLiteral("Doc"));
    QString prefix = QString::fromLatin1(kDocFileProgId);
    prefix.truncate(prefix.lastIndexOf(QLatin1Char('.')));
    if (!m_creating) {
        if (!DocHost::Get().IsInFileCommand() && (GetPathName().isEmpty() || m_savedByCommand)) {
            // The mark serves one declaration; a later one for a named document takes the
            // CreateObject form again.
            m_savedByCommand = false;
            recorder->RecordLine(QStringLiteral("Dim %1: Set %1 = Winds.GetActive.GetDocument").arg(m_objectVar));
        } else {
            recorder->RecordLine(
                QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2.DocFile\") ' Create a DocFile").arg(m_objectVar, prefix));
        }
    } else {
        recorder->NameCreatedDocument(m_objectVar);
    }
    m_declared = true;
    // From here on OnCloseDocument writes a Close line for this variable.
    m_recording = true;
}

// Answers the variable's name, or an empty string when nothing is being recorded. An existing name
// is reused, and the Dim line is written only if this recording does not have it yet, so repeated
// calls add no second declaration.
QString CPellamDoc::DeclareThroughActiveWindow()
{
    IDocRecorder* recorder = DocHost::Get().Recorder();
    if (!recorder || !recorder->IsRecording()) return {};
    if (m_objectVar.isEmpty()) m_objectVar = recorder->NewObjectVarName(QStringLiteral("Doc"));
    if (!ui::IsDeclaredInRecording(m_objectVar)) {
        if (ui::GetCurrentObjectName() == m_objectVar) ui::SetCurrentObjectName(m_objectVar, false);
        recorder->RecordLine(QStringLiteral("Dim %1: Set %1 = Winds.GetActive.GetDocument").arg(m_objectVar));
        m_declared = true;
        m_recording = true;
    }
    return m_objectVar;
}

void CPellamDoc::RecordOpen()
{
    IDocRecorder* recorder = DocHost::Get().Recorder();
    if (!recorder || !recorder->IsRecording()) return;
    // A document with neither a path nor one being opened skips DeclareObjectVariable, which could
    // fetch it from the active window; the branch below declares a new DocFile for the Open line
    // instead.
    const bool unnamedFile = GetPathName().isEmpty() && m_openingPath.isEmpty();
    if (m_objectVar.isEmpty() && !unnamedFile) {
        DeclareObjectVariable();
    } else if (!ui::IsDeclaredInRecording(m_objectVar)) {
        // Named by the session (a run's file) but never assigned by a line: the Open declares it.
        if (m_objectVar.isEmpty()) m_objectVar = recorder->NewObjectVarName(QStringLiteral("Doc"));
        QString prefix = QString::fromLatin1(kDocFileProgId);
        prefix.truncate(prefix.lastIndexOf(QLatin1Char('.')));
        if (ui::GetCurrentObjectName() == m_objectVar) ui::SetCurrentObjectName(m_objectVar, false);
        recorder->RecordLine(
            QStringLiteral("Dim %1: Set %1 = CreateObject(\"%2.DocFile\") ' Create a DocFile")
                .arg(m_objectVar, prefix));
        m_declared = true;
        m_recording = true;
    }
    // While opening, the framework has not named the document yet; an unsaved one (a result
    // never written) is opened by its title, as the document manager finds it.
    QString path = !GetPathName().isEmpty()   ? GetPathName()
                   : !m_openingPath.isEmpty() ? m_openingPath
                                              : GetTitle();
    path.replace(QLatin1Char('"'), QStringLiteral("\"\"")); // the line must replay intact
    recorder->RecordLine(QStringLiteral("%1.Open \"%2\"").arg(m_objectVar, path));
}

// --- open, close, save ---

BOOL CPellamDoc::OpenDataFile(const QString& path)
{
    const std::string p = path.toStdString();
    auto file = std::make_unique<win32::File>();
    const win32::DWORD share = win32::FILE_SHARE_READ | win32::FILE_SHARE_WRITE;
    if (file->Open(p, win32::GENERIC_READ | win32::GENERIC_WRITE, share, win32::OPEN_EXISTING)) {
        m_file = std::move(file);
        m_readOnly = false;
        return TRUE;
    }
    // Read at once, before the second Open can replace it: this first error decides on the
    // fallback and supplies the reason shown in the status message.
    const win32::DWORD first = win32::GetLastError();
    // Only refused write access is worth a second try for reading. Other errors, such as a missing
    // file, go directly to the message at the end.
    const bool fallBack = first == win32::ERROR_ACCESS_DENIED || first == win32::ERROR_WRITE_PROTECT ||
                          first == win32::ERROR_NETWORK_ACCESS_DENIED;
    if (fallBack && file->Open(p, win32::GENERIC_READ, share, win32::OPEN_EXISTING)) {
        m_file = std::move(file);
        m_readOnly = true;
        IDocumentHost& host = DocHost::Get();
        host.ShowStatusMessage(host.LoadString(IDS_READ_ONLY_BECAUSE)
                                   .arg(QFileInfo(path).fileName(), ReadOnlyReason(first)));
        return TRUE;
    }
    // Every failure says which file and why: a missing file or folder as much as a locked one.
    DocHost::Get().ShowLastSystemError(QStringLiteral("Open Data File"), win32::GetLastError(), path);
    return FALSE;
}

BOOL CPellamDoc::OnOpenDocument(const QString& path)
{
    DeleteContents();
    SetModifiedFlag(FALSE);
    // Stands for a document opened but not yet counted: DoSave turns it into 1 after a successful
    // save, and SetParam with DM_INUSE can set a count. Closing at -1 gives -2, which still closes
    // the document.
    m_inUse = -1;
    if (!OpenDataFile(path)) return FALSE;
    if (DocHost::Get().IsInFileCommand()) {
        if (IDocRecorder* recorder = DocHost::Get().Recorder())
            if (recorder->IsRecording()) {
                // RecordOpen takes the path from here because GetPathName is still empty at this
                // point. It is cleared at once, so that a later recording uses the document's real
                // name.
                m_openingPath = path;
                recorder->RecordCommand(*this, fw::ID_FILE_OPEN, 0);
                m_openingPath.clear();
            }
    }
    return TRUE;
}

void CPellamDoc::OnCloseDocument()
{
    // Each close gives up one use. With a count of 2 it falls to 1 and the document stays; with 1
    // it falls to 0 and the close goes through.
    --m_inUse;
    if (m_inUse >= 1) {
        m_closingDoc = true; // other users keep it open
        return;
    }
    IDocumentHost& host = DocHost::Get();
    const bool closeAll = host.CloseAllPending() != 0;
    if (m_recording && !closeAll) {
        if (IDocRecorder* recorder = host.Recorder()) recorder->RecordLine(m_objectVar + QStringLiteral(".Close"));
    }
    // Has to come before ReleaseDataFile: a native document's header lies in the mapped file, so
    // taking back the declined changes needs that file still open.
    if (m_declinedSave) RestoreSavedHeader();
    ReleaseDataFile();
    // Set before the base call, since the object may not exist after it.
    s_documentDestroyed = true;
    fw::CDocument::OnCloseDocument(); // may delete this
    // Uses only the locals host and closeAll, because the document may have been deleted by the
    // line above.
    if (closeAll) host.DecrementCloseAllPending();
}

BOOL CPellamDoc::CanCloseFrame(fw::CFrameWnd* frame)
{
    (void)frame;
    for (fw::CView* view : GetViews()) {
        // The framework numbers windows from 1 only when a document has several of them; a sole
        // window has 0. Closing one of several leaves the document open, so neither the run nor
        // the changes need a question.
        fw::CFrameWnd* f = view->GetParentFrame();
        if (f && f->m_nWindow > 0) return TRUE; // another window on the document remains
    }
    IDocumentHost& host = DocHost::Get();
    if (IRunState* run = host.RunState(); run && run->IsRunActive() && run->RunDocument() == this) {
        const int answer = host.ReportMessage(fw::SEV_WARNING, host.LoadString(IDS_CLOSE_STOPS_RUN),
                                              fw::MB_YESNO | fw::MB_DEFBUTTON2);
        if (answer != fw::IDYES && answer != fw::IDOK) return FALSE;
        // DoSave refuses while a run is active, so the run is stopped before SaveModified can lead
        // to a save.
        run->StopAcquisition();
    }
    // Both 1 (saved or nothing to save) and 2 (changes declined) let the window close; only 0
    // keeps it.
    return SaveModified() != 0;
}

BOOL CPellamDoc::IsModified()
{
    // SetParamString and SetRoi change the header without setting the modified flag; the header
    // check finds such changes.
    return fw::CDocument::IsModified() || HeaderChangedSinceSaved();
}

// Answers 0 to stay open, 1 to go on with nothing left to save, and 2 to go on with the changes
// declined. A save that fails or is cancelled in its dialog also gives 0, so the document is not
// closed over unsaved data.
BOOL CPellamDoc::SaveModified()
{
    if (!IsModified()) return 1;
    // A No given to an earlier question must not make OnCloseDocument restore the header after a
    // Yes to this one.
    m_declinedSave = false;
    QString name = GetPathName().isEmpty() ? GetTitle() : QFileInfo(GetPathName()).fileName();
    if (name.isEmpty()) name = QStringLiteral("Untitled");
    // Stays Yes when the question is skipped, so both unasked cases below go on to DoFileSave.
    int answer = fw::IDYES;
    // Frames stored into a named file since it was last saved (a run closed while it
    // stores) are in it already: a No could not take them back, so nothing is asked.
    const bool storedInFile = m_framesStored && !m_savedHeader.empty();
    // The store flag saves a run's data without asking; a header changed since the named
    // file was last saved (a run's end saves it) is the user's to answer.
    const bool saveUnasked = m_storeFlagSave && !GetPathName().isEmpty() && !HeaderChangedSinceSaved();
    if (!saveUnasked && !storedInFile)
        answer = fw::AfxMessageBox(QStringLiteral("Save changes to %1?").arg(name),
                                   fw::MB_YESNOCANCEL | fw::MB_ICONEXCLAMATION);
    switch (answer) {
    case fw::IDCANCEL:
        return 0;
    case fw::IDYES:
        return DoFileSave() ? 1 : 0;
    default:
        // The header changed in place goes back to what the file held when last saved, once
        // the document closes (Save All keeps it open with what it shows).
        m_declinedSave = true;
        return 2;
    }
}

// An empty path asks the user for one. With replace the document continues under the new name;
// without it a copy is written and the document keeps its own name. Choosing another file type
// hands the work to a converter and leaves by its result, so the name, the companion and the use
// count are then untouched.
BOOL CPellamDoc::DoSave(const QString& path, BOOL replace)
{
    // An active run blocks saving any document, but only the run's own document explains why; for
    // the others the call just answers FALSE.
    if (IRunState* run = DocHost::Get().RunState(); run && run->IsRunActive()) {
        if (run->RunDocument() == this)
            fw::AfxMessageBox(QStringLiteral("You must STOP data collection before saving this document!"),
                              fw::MB_ICONEXCLAMATION);
        return FALSE;
    }
    QString defaultExt;
    if (fw::CDocTemplate* t = GetDocTemplate()) t->GetDocString(defaultExt, fw::CDocTemplate::filterExt);

    QString newName = path;
    if (path.isEmpty()) {
        if (replace || GetPathName().isEmpty()) {
            newName = GetTitle();
            const int cut = newName.indexOf(QRegularExpression(QStringLiteral("[#%;/\\\\]")));
            // Cuts the title at the first character unsuited to a file name, so "scan#2" is
            // offered as "scan".
            if (cut >= 0) newName.truncate(cut);
            // The dialog starts where the document's file is.
            const QString folder =
                GetPathName().isEmpty() ? m_directory : QFileInfo(GetPathName()).absolutePath();
            MakeFullName(newName, folder, defaultExt);
        } else {
            newName = GetPathName();
        }
        fw::CWinApp* app = fw::AfxGetApp();
        fw::CDocManager* manager = app ? app->GetDocManager() : nullptr;
        int chosenType = 0;
        // Emptied before the dialog, so that after a cancel no target of an earlier save remains.
        m_lastSaveAsTarget.clear();
        if (!manager || !manager->DoPromptFileName(newName,
                                                   replace ? QStringLiteral("Save As") : QStringLiteral("Save Copy As"),
                                                   0, FALSE, nullptr, &chosenType))
            return FALSE;
        MakeFullName(newName, m_directory, defaultExt);
        // The type chosen in the dialog decides; without one (all files), the name's extension.
        const int chosen = chosenType != 0 ? chosenType : FileFormat::TypeOfName(newName);
        // Noted before the converter is called, because the conversion returns directly from
        // below.
        m_lastSaveAsTarget = newName;
        m_lastSaveAsType = m_docType;
        m_lastSaveAsTypeFromFilter = chosenType != 0;
        if (chosen != m_docType) {
            // GetConverter answers null only for a type that FileFormat does not know. The save
            // then goes on in the document's own format under the chosen name.
            if (DocConverter converter = GetConverter(chosen)) {
                m_lastSaveAsType = chosen;
                return converter(this, newName);
            }
        }
        // Writing the count back retires the legacy scan counts. It touches the document's
        // file, so only for a save of the file itself and only when it changes something.
        if (m_saveAsCommand) RetireLegacyFrameCounts();
    }
    // Completes a path handed in by the caller. A name from the dialog already has its folder and
    // extension and passes through unchanged.
    MakeFullName(newName, m_directory, defaultExt);
    // Another window's document holds that file: writing it would leave two windows of one
    // name with different data, and the other's next save would overwrite this one.
    if (fw::CWinApp* app = fw::AfxGetApp(); app && app->GetDocManager())
        for (fw::CDocument* other : app->GetDocManager()->GetDocuments())
            if (other != this && !other->GetPathName().isEmpty() && SamePath(other->GetPathName(), newName)) {
                fw::AfxMessageBox(
                    fw::AboutFile(newName, QStringLiteral("The file is open in another window and "
                                                          "was not overwritten: close that window "
                                                          "first.")),
                    fw::MB_ICONEXCLAMATION);
                return FALSE;
            }
    // Only an application with a graphical interface has a cursor to override; under a plain
    // QCoreApplication the cast gives null and both cursor calls are skipped.
    const bool waitCursor = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (waitCursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    // Works on a copy, because the member is emptied below when the document takes the new name,
    // while afterSave still has to be called.
    const SaveCompanion companion = m_saveCompanion;
    if (companion.beforeSave) companion.beforeSave(*this, newName);
    const BOOL saved = OnSaveDocument(newName);
    if (waitCursor) QApplication::restoreOverrideCursor();
    // The save never creates the target before its content is complete, so a
    // failure leaves nothing to delete.
    if (!saved) return FALSE;
    m_runNotStored.clear();
    // The first successful save of an opened document turns the -1 set by OnOpenDocument into one
    // counted use.
    if (m_inUse == -1) m_inUse = 1;
    if (replace) {
        SetPathName(newName);
        m_saveCompanion = {};
    }
    if (companion.afterSave) companion.afterSave(*this, newName);
    return TRUE;
}

// Tries the write on a copy of the header first and compares the bytes. SetParam would mark the
// document modified even if nothing changed, so it is called only when the stored bytes would
// really differ.
void CPellamDoc::RetireLegacyFrameCounts()
{
    int32_t frames = 0;
    if (!m_header || GetParam(DM_NUMFRAMES, frames) != DOC_DONE) return;
    FileHeader written(*m_header);
    if (HeaderParams::SetParam(written, DM_NUMFRAMES, frames, 0) != DOC_DONE) return;
    if (std::memcmp(written.Bytes(), m_header->Bytes(), FileHeader::kSize) != 0)
        SetParam(DM_NUMFRAMES, frames);
}

void CPellamDoc::TitleAsNewFile(const QString& name)
{
    SetTitle(name);
}

BOOL CPellamDoc::CreateNewFile(const NewFileInfo* info)
{
    (void)info;
    // One use from the start, so that a single OnCloseDocument brings the count to 0 and closes
    // the document.
    m_inUse = 1;
    // The title may carry a folder, which becomes the document's directory; a bare title gives the
    // current folder.
    const win32::PathParts parts = win32::SplitPath(GetTitle().toStdString());
    QString dir = parts.folder.empty() ? QStringLiteral(".") : QString::fromStdString(parts.folder);
    dir = QString::fromStdString(win32::FullPath(dir.toStdString()));
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    m_directory = dir;
    m_temporary = true;
    IDocRecorder* recorder = DocHost::Get().Recorder();
    if (recorder && recorder->IsRecording()) {
        // Steers DeclareObjectVariable to its naming branch, and is taken back at once because
        // later declarations must write a line of their own.
        m_creating = true;
        DeclareObjectVariable();
        m_creating = false;
    }
    return fw::CDocument::OnNewDocument();
}

void CPellamDoc::SetDirectory(const QString& folder)
{
    QString dir = QString::fromStdString(win32::FullPath((folder.isEmpty() ? QStringLiteral(".") : folder).toStdString()));
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    // The final slash is a rule for this member: FindOpenDocumentByPath joins it directly to the
    // title.
    m_directory = dir;
}

void CPellamDoc::OnFileSave()
{
    DoFileSave();
    // Makes the next declaration outside a file command fetch the document from the active window,
    // although it has a path by then.
    m_savedByCommand = true;
}

void CPellamDoc::OnFileSaveAs()
{
    // Turns off saving without a question, so that SaveModified asks again about later changes.
    SetParam(DM_STOREFLAGSAVE, 0);
    // Lets DoSave retire the legacy counts during this command only; a save reached by another way
    // leaves them alone.
    m_saveAsCommand = true;
    DoSave(QString());
    m_saveAsCommand = false;
    m_savedByCommand = true;
}

std::array<int32_t, 2> CPellamDoc::GetDimensions()
{
    int32_t x = 0, y = 0;
    // Both sizes or none: if either cannot be read the answer is 0 by 0, never one valid side
    // beside a zero.
    if (GetParam(DM_XDIM, x) != DOC_DONE || GetParam(DM_YDIM, y) != DOC_DONE) return {0, 0};
    return {x, y};
}

// --- parameters by id ---

int16_t CPellamDoc::SetParam(int32_t id, int32_t value, int16_t index)
{
    const bool exempt = WritableWhenReadOnly(id);
    if (!exempt && m_readOnly) return DOC_READ_ONLY;
    int16_t code = DOC_DONE;
    switch (id) {
    case DM_PIXELSIZE:
        m_bytesPerPixel = static_cast<int16_t>(value);
        break;
    case DM_FRAMECOUNT:
        m_frames = SignExtend16(value);
        break;
    case DM_LASTFRAMERDY:
        m_lastFrameReady = static_cast<uint32_t>(value);
        break;
    case DM_FRAMEINPROS:
        m_frameInProcess = static_cast<uint32_t>(value);
        break;
    case DM_SCANCOUNT:
        m_stripsPerFrame = SignExtend16(value);
        break;
    case DM_TEMPFLAG:
        m_temporary = value != 0;
        break;
    case DM_STOREFLAG:
        m_storeFlag = static_cast<int16_t>(value);
        break;
    case DM_FRAMESIZE:
        m_frameBytes = static_cast<uint32_t>(value);
        break;
    case DM_INUSE:
        m_inUse = static_cast<int16_t>(value);
        break;
    case DM_STOREFLAGSAVE:
        m_storeFlagSave = static_cast<int16_t>(value);
        break;
    case DM_ISDISPLAYED:
    case DM_DOCTYPE:
        // Both are derived or fixed by the document, so GetParam answers them but they cannot be
        // set.
        return DOC_NO_PARAM;
    default:
        if (!m_header) return DOC_NO_HEADER;
        code = HeaderParams::SetParam(*m_header, id, value, index);
        // Leaves before the members below are touched, so that they keep matching the header when
        // it refuses a value.
        if (code != DOC_DONE) return code;
        if (id == DM_XDIM) m_xdim = static_cast<uint16_t>(value);
        if (id == DM_YDIM) m_ydim = static_cast<uint16_t>(value);
        if (id == DM_DATATYPE) {
            m_dataType = value;
            // The pixel size follows from the data type; setting DM_PIXELSIZE afterwards would
            // override it until the type is set again.
            m_bytesPerPixel = GetElementSize(value);
        }
        if (id == DM_NUMFRAMES) {
            m_frames = static_cast<uint32_t>(value);
            // Makes GetParam read DM_NUMFRAMES from the header again instead of answering
            // m_frames.
            m_fileFrames = 0; // the header holds the count set
        }
        break;
    }
    if (!exempt) SetModifiedFlag(TRUE);
    return code;
}

// Mirrors SetParam: members first, then the header. Without a header the ids kept there answer
// DOC_NO_HEADER and leave value as the caller had it.
int16_t CPellamDoc::GetParam(int32_t id, int32_t& value, int16_t index)
{
    switch (id) {
    case DM_PIXELSIZE:
        value = m_bytesPerPixel;
        return DOC_DONE;
    case DM_FRAMECOUNT:
        value = static_cast<int32_t>(m_frames);
        return DOC_DONE;
    case DM_LASTFRAMERDY:
        value = static_cast<int32_t>(m_lastFrameReady);
        return DOC_DONE;
    case DM_FRAMEINPROS:
        value = static_cast<int32_t>(m_frameInProcess);
        return DOC_DONE;
    case DM_SCANCOUNT:
        value = static_cast<int32_t>(m_stripsPerFrame);
        return DOC_DONE;
    case DM_TEMPFLAG:
        value = m_temporary ? 1 : 0;
        return DOC_DONE;
    case DM_STOREFLAG:
        value = m_storeFlag;
        return DOC_DONE;
    case DM_FRAMESIZE:
        value = static_cast<int32_t>(m_frameBytes);
        return DOC_DONE;
    case DM_ISDISPLAYED:
        value = GetViews().empty() ? 0 : 1;
        return DOC_DONE;
    case DM_INUSE:
        value = m_inUse;
        return DOC_DONE;
    case DM_STOREFLAGSAVE:
        value = m_storeFlagSave;
        return DOC_DONE;
    case DM_DOCTYPE:
        value = m_docType;
        return DOC_DONE;
    case DM_NUMFRAMES:
        // An appended run's frames count before the file's header counts them.
        if (m_header && m_fileFrames != 0) {
            value = static_cast<int32_t>(m_frames);
            return DOC_DONE;
        }
        [[fallthrough]];
    default:
        if (!m_header) return DOC_NO_HEADER;
        return HeaderParams::GetParam(*m_header, id, value, index);
    }
}

int16_t CPellamDoc::SetParamDouble(int32_t id, double value, int16_t index)
{
    if (m_readOnly) return DOC_READ_ONLY;
    if (!m_header) return DOC_NO_HEADER;
    const int16_t code = HeaderParams::SetParamDouble(*m_header, id, value, index);
    if (code == DOC_DONE) SetModifiedFlag(TRUE);
    return code;
}

int16_t CPellamDoc::GetParamDouble(int32_t id, double& value, int16_t index)
{
    if (!m_header) return DOC_NO_HEADER;
    return HeaderParams::GetParamDouble(*m_header, id, value, index);
}

int16_t CPellamDoc::GetParamString(int32_t id, char* buffer, uint16_t size)
{
    if (id == DM_FILENAME || id == DM_FILETITLE) {
        // DM_FILENAME falls back to the title while the document has no path, so an unsaved
        // document still answers with a name.
        const QString text = (id == DM_FILENAME && !GetPathName().isEmpty()) ? GetPathName() : GetTitle();
        // The size counts UTF-8 bytes, not characters; a name with accented letters fills the
        // buffer sooner than its length suggests.
        CopyPadded(text.toUtf8(), buffer, size);
        return DOC_DONE;
    }
    if (!m_header) return DOC_NO_HEADER;
    return HeaderParams::GetParamString(*m_header, id, buffer, size);
}

int16_t CPellamDoc::SetParamString(int32_t id, const char* text, uint16_t length)
{
    if (m_readOnly) return DOC_READ_ONLY;
    const bool name = id == DM_FILENAME || id == DM_FILETITLE;
    // The caller's buffer is read no further than the field takes, so an
    // unterminated text of exactly that size is safe.
    const std::size_t limit = name ? length : HeaderParams::TextLimit(id, length);
    // strnlen stops at the terminator or at the limit, whichever comes first, and a null text
    // becomes an empty one.
    const std::string_view view = text ? std::string_view(text, ::strnlen(text, limit)) : std::string_view();
    if (name) {
        const QString value = QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
        // The path is replaced only where one exists. Giving an unsaved document a path would make
        // it look like a named file, so its title changes instead.
        if (id == DM_FILENAME && !GetPathName().isEmpty())
            SetPathName(value);
        else
            SetTitle(value);
        return DOC_DONE;
    }
    if (!m_header) return DOC_NO_HEADER;
    return HeaderParams::SetParamString(*m_header, id, view, length);
}

int16_t CPellamDoc::GetRoi(int16_t index, RoiRecord& roi)
{
    if (!m_header) return DOC_NO_HEADER;
    return HeaderParams::GetRoi(*m_header, index, roi);
}

int16_t CPellamDoc::SetRoi(int16_t index, const RoiRecord& roi)
{
    if (m_readOnly) return DOC_READ_ONLY;
    if (!m_header) return DOC_NO_HEADER;
    return HeaderParams::SetRoi(*m_header, index, roi);
}

// --- frames ---

CDataBlock* CPellamDoc::GetFramePointer(uint32_t, BOOL)
{
    // The base has no frames of its own; a format that has them overrides this. Callers must
    // expect null, as GetStripPointer does.
    return nullptr;
}

bool CPellamDoc::PeekFrame(uint32_t, CDataBlock&) const
{
    return false;
}

uint8_t* CPellamDoc::GetStripPointer(uint32_t frame, int32_t strip)
{
    // Goes through the virtual call, so each format's own frame access and its range checks apply
    // to strips as well.
    CDataBlock* block = GetFramePointer(frame, FALSE);
    return block ? GetStripAddress(block, strip) : nullptr;
}

// --- watchers ---

void CPellamDoc::AddWatcher(CPellamDoc** pointer, uint8_t flag)
{
    // Stores the address of the caller's pointer, which is later set to null through it. The
    // pointer must therefore stay in place until its owner removes it or the document clears the
    // list.
    m_watchers.push_back({pointer, flag});
}

void CPellamDoc::RemoveWatcher(CPellamDoc** pointer, BOOL allFlagged)
{
    // Collected first: writing through a pointer may make its owner call back.
    std::vector<Watcher> removed;
    // Moves the entries to remove behind the ones to keep, which hold their order. With allFlagged
    // every entry with a nonzero flag goes, besides those registered for the given pointer.
    auto keep = std::stable_partition(m_watchers.begin(), m_watchers.end(), [&](const Watcher& w) {
        return !(w.pointer == pointer || (allFlagged && w.flag));
    });
    removed.assign(keep, m_watchers.end());
    // The list is already in its final state before the first pointer is written, so an owner that
    // calls back may change it freely.
    m_watchers.erase(keep, m_watchers.end());
    for (const Watcher& w : removed)
        if (w.pointer) *w.pointer = nullptr;
}

void CPellamDoc::ClearWatchers()
{
    std::vector<Watcher> removed;
    // Empties the member before writing, so that a call back from an owner finds no entries and
    // cannot disturb the loop.
    removed.swap(m_watchers);
    for (const Watcher& w : removed)
        if (w.pointer) *w.pointer = nullptr;
}

// --- converters ---

DocConverter CPellamDoc::GetConverter(int type) const
{
    // Refuses unknown types first, so that the index into m_converters below is used only for a
    // type the format table holds.
    const FileFormat* format = FileFormat::Find(type);
    if (!format) return nullptr;
    // A converter set for this document goes before the format's general writer. Where neither
    // applies the refusal is returned, so for a known type the caller always has something to
    // call.
    if (DocConverter own = m_converters[static_cast<std::size_t>(type)]) return own;
    if (type != m_docType && format->writer) return format->writer;
    return &CPellamDoc::RefuseConversion;
}

void CPellamDoc::SetConverter(int type, DocConverter converter)
{
    if (!FileFormat::Find(type)) return;
    // Passing null blocks the type: the slot then holds the refusal, which GetConverter finds
    // before the format's writer.
    m_converters[static_cast<std::size_t>(type)] = converter ? converter : &CPellamDoc::RefuseConversion;
}

fw::BOOL CPellamDoc::RefuseConversion(CPellamDoc*, const QString&)
{
    fw::AfxMessageBox(QStringLiteral("Can't do this type of conversion!"), fw::MB_ICONSTOP);
    return FALSE; // nothing was written
}

// --- paths ---

CPellamDoc* CPellamDoc::FindOpenDocumentByPath(const QString& path)
{
    fw::CWinApp* app = fw::AfxGetApp();
    fw::CDocManager* manager = app ? app->GetDocManager() : nullptr;
    if (!manager || path.isEmpty()) return nullptr;
    for (fw::CDocTemplate* t : manager->GetTemplates()) {
        // The static_cast below is valid only for classes derived from CPellamDoc, so templates of
        // other documents are passed over.
        if (!t->m_pDocClass || !t->m_pDocClass->IsDerivedFrom(RUNTIME_CLASS(CPellamDoc))) continue;
        for (fw::CDocument* d : t->GetDocuments()) {
            auto* doc = static_cast<CPellamDoc*>(d);
            QString docPath = doc->GetPathName();
            // A document without a path is looked up by where it would be saved, its directory and
            // title.
            if (docPath.isEmpty()) docPath = doc->m_directory + doc->GetTitle();
            if (SamePath(path, docPath)) return doc;
        }
    }
    return nullptr;
}

// Compares resolved paths, in which folder and name must match exactly but the extension may
// differ in case. So "/d/a.KXD" and "/d/a.kxd" are the same, unless both exist as separate files,
// while "/d/A.KXD" is a different one. An empty path equals nothing, not even another empty path.
bool CPellamDoc::SamePath(const QString& a, const QString& b)
{
    if (a.isEmpty() || b.isEmpty()) return false;
    const std::string ca = CanonicalLoose(a);
    const std::string cb = CanonicalLoose(b);
    if (ca == cb) return true;
    const win32::PathParts pa = win32::SplitPath(ca);
    const win32::PathParts pb = win32::SplitPath(cb);
    if (pa.folder != pb.folder || pa.name != pb.name || !win32::EqualsNoCase(pa.extension, pb.extension))
        return false;
    // Two spellings of the extension that both exist are two files unless they
    // are the same file underneath.
    struct stat sa{}, sb{};
    if (::stat(ca.c_str(), &sa) == 0 && ::stat(cb.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    // At most one of the two spellings exists, so they are taken to mean the same file.
    return true;
}

// Adds only what is missing: "scan" with "/data" and ".KXD" becomes "/data/scan.KXD", while
// "/tmp/scan.dat" stays as it is. A name with a relative folder, such as "sub/scan", counts as
// having one and gets only the extension.
void CPellamDoc::MakeFullName(QString& name, const QString& defaultDir, const QString& defaultExt)
{
    const win32::PathParts parts = win32::SplitPath(name.toStdString());
    if (parts.folder.empty() && !defaultDir.isEmpty()) {
        QString dir = defaultDir;
        if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
        name.prepend(dir);
    }
    if (parts.extension.empty() && !defaultExt.isEmpty()) name += defaultExt;
}

// Gives the second half of the status message shown by OpenDataFile, which passes the error of the
// failed read/write attempt. Its three fallback errors are the cases named here, so a code added
// there needs its own text or it gets the general one.
QString CPellamDoc::ReadOnlyReason(uint32_t systemError)
{
    switch (systemError) {
    case win32::ERROR_ACCESS_DENIED:
        return QStringLiteral("the file is write-protected.");
    case win32::ERROR_WRITE_PROTECT:
        return QStringLiteral("the file is on a write-protected disk.");
    case win32::ERROR_NETWORK_ACCESS_DENIED:
        return QStringLiteral("you don't have Write Access to the network directory.");
    default:
        return QStringLiteral("there was an error opening it in Read/Write mode.");
    }
}
