// Process output control; see ProcessBase.h.
#include "processing/ProcessBase.h"

#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Paths.h"
#include "processing/ProcessDefaults.h"
#include "ui/MessageReporter.h"

#include <QStringList>

// Decides where a processing run's result goes and whether it reaches the disk. A process object
// copies the shared defaults when built, lets callers change its copy through the parameter
// methods, and then opens, saves or discards one result document. Inputs have to be registered
// before the output is opened, because opening refuses a path that names one of them. The result
// and input pointers are also watcher addresses held by their documents, so they are unregistered
// before being dropped or pointed elsewhere.
QString MissingOutputFolder(const QString& name)
{
    const win32::PathParts parts = win32::SplitPath(name.toStdString());
    std::string folder = parts.folder;
    // Drops one trailing separator, so "/data/out/" is tested as "/data/out". The size check keeps
    // a bare "/" from becoming empty, which would read as "no folder given".
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (folder.empty() || win32::FolderExists(folder)) return {};
    return QString::fromStdString(folder);
}

void ReportMissingOutputFolder(const QString& folder)
{
    ReportExpMessage(fw::SEV_ERROR,
                     QStringLiteral("The folder %1 does not exist. The result was not written.").arg(folder));
}

CProcessBase::CProcessBase()
{
    // Without a defaults object the initial values in the class declaration stand.
    if (CProcessDefaults* d = GetProcessDefaults()) {
        d->GetLongParam(PRC_AUTOSAVE, &m_saveOption);
        d->GetLongParam(PRC_FILEACCESS, &m_fileAccess);
        d->GetLongParam(PRC_FILEINCENABLE, &m_incrementEnable);
        d->GetLongParam(PRC_NEWWINDOW, &m_newWindow);
        d->GetLongParam(PRC_OVERWRITECONFIRM, &m_confirmOverwrite);
        d->GetStringParam(PRC_OUTFILENAME, m_outputName);
        d->GetLongParam(PRC_DISPLAYOUTPUT, &m_displayOutput);
    }
}

CProcessBase::~CProcessBase()
{
    // Both calls withdraw addresses of members of this object; a document closing later would
    // otherwise write null into freed memory.
    ReleaseResult();
    ClearInputDocuments();
}

void CProcessBase::ReleaseResult()
{
    // Stops the watching only; the document itself stays open.
    if (m_result) m_result->RemoveWatcher(&m_result);
    m_result = nullptr;
}

int32_t CProcessBase::SetDoubleParam(int32_t, double)
{
    return PROCERR_BADPARAM;
}
// The SetParam and GetParam overloads forward to the virtual typed methods, so an override of
// SetLongParam or GetLongParam in a derived class is reached through them too.
int32_t CProcessBase::SetParam(int32_t id, int32_t value)
{
    return SetLongParam(id, value);
}
int32_t CProcessBase::SetParam(int32_t id, long value)
{
    return SetLongParam(id, int32_t(value));
}
int32_t CProcessBase::SetParam(int32_t id, const QString& text)
{
    return SetStringParam(id, text);
}
int32_t CProcessBase::GetDoubleParam(int32_t, double*)
{
    return PROCERR_BADPARAM;
}
int32_t CProcessBase::GetParam(int32_t id, int32_t* value)
{
    return GetLongParam(id, value);
}
int32_t CProcessBase::GetParam(int32_t id, long* value)
{
    // int32_t* and long* are different types, hence the temporary. The caller's value is left
    // untouched when the id is refused.
    int32_t v = 0;
    const int32_t result = GetLongParam(id, &v);
    if (result == PROCERR_NOERROR) *value = v;
    return result;
}
bool CProcessBase::GetNoSave()
{
    return m_noSave;
}
bool CProcessBase::SetNoSave(bool noSave)
{
    const bool previous = m_noSave;
    m_noSave = noSave;
    return previous;
}
bool CProcessBase::IsRunning()
{
    // The base class has no run of its own. PRC_RUNNING is answered through this virtual call, so
    // an override is enough to make it report 1.
    return false;
}

// Changes this object's copy only; the shared defaults and other process objects are unaffected.
int32_t CProcessBase::SetLongParam(int32_t id, int32_t value)
{
    switch (id) {
    case PRC_AUTOSAVE:
        m_saveOption = value;
        break;
    case PRC_FILEACCESS:
        m_fileAccess = value;
        break;
    case PRC_FILEINCENABLE:
        m_incrementEnable = value;
        break;
    case PRC_NEWWINDOW:
        m_newWindow = value;
        break;
    case PRC_OVERWRITECONFIRM:
        m_confirmOverwrite = value;
        break;
    case PRC_DISPLAYOUTPUT:
        m_displayOutput = value;
        break;
    default:
        return PROCERR_BADPARAM; // the counter is the defaults', running is read-only
    }
    return PROCERR_NOERROR;
}

int32_t CProcessBase::GetLongParam(int32_t id, int32_t* value)
{
    switch (id) {
    case PRC_AUTOSAVE:
        *value = m_saveOption;
        break;
    case PRC_FILEACCESS:
        *value = m_fileAccess;
        break;
    // The counter is not part of the snapshot, so the read goes to the shared defaults and fails
    // when there are none.
    case PRC_FILEINCCOUNT: {
        CProcessDefaults* d = GetProcessDefaults();
        if (!d) return PROCERR_BADPARAM;
        return d->GetLongParam(PRC_FILEINCCOUNT, value);
    }
    case PRC_FILEINCENABLE:
        *value = m_incrementEnable;
        break;
    case PRC_NEWWINDOW:
        *value = m_newWindow;
        break;
    case PRC_OVERWRITECONFIRM:
        *value = m_confirmOverwrite;
        break;
    case PRC_RUNNING:
        *value = IsRunning() ? 1 : 0;
        break;
    case PRC_DISPLAYOUTPUT:
        *value = m_displayOutput;
        break;
    default:
        return PROCERR_BADPARAM;
    }
    return PROCERR_NOERROR;
}

int32_t CProcessBase::GetStringParam(int32_t id, QString& text)
{
    if (id != PRC_OUTFILENAME) return PROCERR_BADPARAM;
    text = m_outputName;
    return PROCERR_NOERROR;
}

int32_t CProcessBase::SetStringParam(int32_t id, const QString& text)
{
    if (id != PRC_OUTFILENAME) return PROCERR_BADPARAM;
    m_outputName = text;
    return PROCERR_NOERROR;
}

void CProcessBase::AddInputDocument(CPellamDoc* document)
{
    if (!document) return;
    // The loop binds by reference because the address of the array slot itself is registered. The
    // document nulls that slot when it closes, which makes it free for another input.
    for (CPellamDoc*& slot : m_inputs) {
        if (slot == document) return;
        if (!slot) {
            slot = document;
            document->AddWatcher(&slot);
            return;
        }
    }
}

void CProcessBase::ClearInputDocuments()
{
    // By reference again: RemoveWatcher must get the same address that AddInputDocument
    // registered, and must get it before the slot is cleared.
    for (CPellamDoc*& slot : m_inputs) {
        if (slot) slot->RemoveWatcher(&slot);
        slot = nullptr;
    }
}

// Matches by identity or by path. An input without a path can match by identity only, and a null
// document leaves just the path comparison, since empty slots are skipped.
bool CProcessBase::IsInputDocument(CPellamDoc* document, const QString& path) const
{
    for (CPellamDoc* input : m_inputs) {
        if (!input) continue;
        if (input == document) return true;
        const QString inputPath = input->GetPathName();
        if (!inputPath.isEmpty() && CPellamDoc::SamePath(inputPath, path)) return true;
    }
    return false;
}

// Settles the name, checks it against the inputs, handles append, asks the user, closes what is in
// the way and only then opens the new document. The user's refusals all come before the first
// close, so saying No leaves the open windows in place.
CPellamDoc* CProcessBase::OpenOutputDocument(DataDescription& record, bool show)
{
    IDocumentServices* services = GetDocumentServices();
    CProcessDefaults* defaults = GetProcessDefaults();
    if (!services) return nullptr;
    m_userRefused = false;
    const bool append = m_fileAccess == PRCFA_APPEND;
    record.append = append ? 1 : 0;
    const bool confirm = m_confirmOverwrite != 0;
    bool untitled = false;

    QString base = record.path ? *record.path : QString();
    // The name in the record wins over this object's output name, and the services' untitled name
    // is the last resort.
    if (base.isEmpty()) GetStringParam(PRC_OUTFILENAME, base);
    if (base.isEmpty()) {
        base = services->UntitledName();
        untitled = true;
    } else {
        // A result goes where it was asked to go or nowhere: never silently elsewhere.
        const QString missing = MissingOutputFolder(base);
        if (!missing.isEmpty()) {
            ReportMissingOutputFolder(missing);
            m_userRefused = true;
            return nullptr;
        }
        base = ResolveOutputBaseName(base);
    }
    const QString extension = services->GetDefaultExtension();
    QString outputName = base;
    // Untitled results in new windows are numbered even with the increment off, so that they get
    // distinct names. With the counter at 5, "out" becomes "out5" and the next run gets 6. The
    // counter advances here, so a run refused further down has still used up its number.
    if (m_incrementEnable || (m_newWindow && untitled)) {
        const QString number = QString::number(defaults ? defaults->NextIncrement() : 1);
        // The number goes before a data-file extension ("out5.kxd"): after it ("out.kxd5") the
        // result would be a file of no known type that cannot be opened.
        if (!extension.isEmpty() && base.size() > extension.size() &&
            base.endsWith(extension, Qt::CaseInsensitive))
            outputName = base.left(base.size() - extension.size()) + number + base.right(extension.size());
        else
            outputName = base + number;
    }
    const QString fullPath = QString::fromStdString(win32::FullPath(outputName.toStdString()));

    // The name may have been given without its extension, so an open document is looked for both
    // as "out5" and as "out5.kxd".
    CPellamDoc* found = services->FindOpenDataDocument(fullPath);
    if (!found) found = services->FindOpenDataDocument(fullPath + extension);

    // Writing the result over an input of this run would close the input mid-run.
    if (IsInputDocument(found, fullPath) || IsInputDocument(nullptr, fullPath + extension)) {
        ReportExpMessage(fw::SEV_ERROR,
                         QStringLiteral("The output %1 is an input of this process.").arg(fullPath));
        return nullptr;
    }

    // Appending to an open document adds frameCount frames to it and returns it without recording
    // it in m_result. When no such document is open, the append request travels on in
    // record.append.
    if (found && append) {
        NewFileInfo info;
        info.frames = uint32_t(record.frameCount);
        info.append = true;
        return found->AppendFrames(info) ? found : nullptr;
    }
    // 0 from SaveModified ends the run as a user refusal, and 2 skips the overwrite question
    // below. The starting value 1 leaves that question in force when nothing is asked here.
    int saveAnswer = 1;
    // Only a document that has no path yet is offered for saving before it is closed.
    if (found && found->GetPathName().isEmpty()) {
        if (m_saveOption == PRCAS_NOSAVE) found->SetModifiedFlag(FALSE);
        saveAnswer = found->SaveModified();
        if (saveAnswer == 0) {
            m_userRefused = true;
            return nullptr;
        }
    }
    if (!fullPath.isEmpty() && confirm && !append && saveAnswer != 2) {
        QString existing;
        if (win32::FileExists(fullPath.toStdString()))
            existing = fullPath;
        else if (win32::FileExists((fullPath + extension).toStdString()))
            existing = fullPath + extension;
        if (!existing.isEmpty() &&
            !ReportExpMessage(fw::SEV_WARNING,
                              QStringLiteral("File %1 already exists! Overwrite ?").arg(fullPath))) {
            m_userRefused = true;
            return nullptr;
        }
    }
    // If this document was also the previous result, its close nulls m_result through the watcher,
    // so the next block does not close it a second time.
    if (found) {
        found->SetParam(DM_INUSE, 1);
        found->OnCloseDocument();
    }
    if (m_result && !m_newWindow) {
        // The new result replaces the previous result window.
        CPellamDoc* previous = m_result;
        // The watcher is withdrawn first, which also nulls m_result; the local copy is what the
        // close still needs.
        ReleaseResult();
        previous->SetParam(DM_INUSE, 1);
        previous->OnCloseDocument();
    }

    // The exact opposite of the numbering condition above: a window position is kept only for a
    // name that will come back in later runs.
    const bool savePosition = !m_incrementEnable && !(m_newWindow && untitled);
    const bool previousFlag = services->SetSaveWindowPos(savePosition);
    const QString* previousName = record.path;
    // Lends the record a pointer to a local string. It has to be put back before returning, or the
    // caller's record would point at a destroyed string.
    record.path = &fullPath;
    CPellamDoc* document = services->OpenNewDataDocument(show, record);
    record.path = previousName;
    // Restored before the null check, so a failed open does not leave the changed setting behind.
    services->SetSaveWindowPos(previousFlag);
    if (!document) return nullptr;
    // With m_newWindow set the older result is still open and watched. Without this release, its
    // later close would null the pointer that now belongs to the new document.
    ReleaseResult();
    m_result = document;
    m_resultNamed = !untitled;
    document->AddWatcher(&m_result, 0);
    return document;
}

bool CProcessBase::SaveOutputDocument(CPellamDoc* document, bool force)
{
    // Cleared first, so the text belongs to this call alone.
    m_saveFailure.clear();
    if (!document) return false;
    int32_t option = PRCAS_AUTO;
    // A forced save keeps PRCAS_AUTO whatever the user's save option says.
    if (!force) GetLongParam(PRC_AUTOSAVE, &option);
    QString name;
    GetStringParam(PRC_OUTFILENAME, name);
    int32_t access = PRCFA_OVERWRITE;
    // Append counts only for a document that already has a path; one without is treated as an
    // overwrite and can be saved.
    if (!document->GetPathName().isEmpty()) GetLongParam(PRC_FILEACCESS, &access);
    // From here on the name only decides whether to save at all, by being empty or not. The file
    // itself is written under the document's title.
    if (force && name.isEmpty()) name = document->GetTitle();
    // The run's own output name counts: a fresh profile has none in the defaults.
    if (name.isEmpty() && document == m_result && m_resultNamed) name = document->GetTitle();
    if (access != PRCFA_APPEND && option == PRCAS_AUTO && !name.isEmpty()) {
        // Both counts are taken before DoSave, so that MessagesSaidSince can pick out the messages
        // of this save.
        const uint64_t boxes = fw::MessageBoxService::AskedCount(), masked = MaskedMessageCount();
        if (document->DoSave(document->GetTitle(), TRUE)) return true;
        // The caller, who may not see the boxes, is told what the user would have read.
        QString target = document->GetTitle();
        CPellamDoc::MakeFullName(target, document->GetDirectory(), QString());
        const QStringList said = MessagesSaidSince(boxes, masked);
        QString why = said.join(QLatin1Char(' '));
        if (why.isEmpty()) {
            // Nothing is saved while data collection runs; the box says so only for the run's own document.
            const IRunState* run = DocHost::Get().RunState();
            why = run && run->IsRunActive() ? QStringLiteral("data collection is running.")
                                            : QStringLiteral("the save failed.");
        }
        m_saveFailure = QStringLiteral("The result %1 could not be written: %2").arg(target, why);
        // Stays false when the reason is one of the fallback texts above, because the user was
        // shown nothing.
        m_userRefused = !said.isEmpty();
        return false;
    }
    // A result appended to a named file is in it: the file as it now stands is saved.
    document->TakeStoredFileAsSaved();
    // False with an empty m_saveFailure means there was nothing to write here, as opposed to a
    // save that failed.
    return false;
}

void CProcessBase::DiscardOutputDocument(CPellamDoc* document)
{
    if (!document) return;
    // Other documents than the current result can be discarded too; m_result is then left alone.
    if (document == m_result) ReleaseResult();
    // The modified flag and the data file are dealt with before the close, while the document
    // still exists.
    document->SetModifiedFlag(FALSE);
    document->AbandonDataFile();
    document->SetParam(DM_INUSE, 1);
    document->OnCloseDocument();
}
