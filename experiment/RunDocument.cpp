// Choice of the run document and its automatic save, part of CExpSettings.
// User-interface thread, before a run starts and after it finished.
#include "experiment/ExpSettings.h"

#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "hardware/ControllerTable.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/Paths.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace {

std::string Std(const QString& s)
{
    return s.toStdString();
}
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// The name part of a path as the title of a new, unsaved document shows it.
QString AfterLastSeparator(const QString& path)
{
    const int slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

// A data file whose folder has gone is stored in the working folder instead; the user
// hears of it at the first run that does so, naming the folder, and not at every run.
void ReportGoneDataFolder(const QString& name, const QString& stored)
{
    static QSet<QString> told;
    const QString folder = QFileInfo(name).path();
    if (told.contains(folder)) return;
    told.insert(folder);
    ReportExpMessage(fw::SEV_INFORMATION,
                     QStringLiteral("The data folder %1 no longer exists. Runs are stored as %2 instead; "
                                    "choose a folder in Experiment Setup, Data File.")
                         .arg(folder, stored));
}

} // namespace

// The base name for a run (or a processing output): the name itself when its
// folder exists, else the bare file name without folder and extension, which
// then resolves against the current folder.
QString ResolveOutputBaseName(const QString& name)
{
    const win32::PathParts parts = win32::SplitPath(Std(name));
    std::string folder = parts.folder;
    if (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (folder.empty() || !win32::FolderExists(folder)) return Q(parts.name);
    return name;
}

CPellamDoc* CExpSettings::GetRunDocument(CPellamDoc* previous, CPellamDoc* appendTo)
{
    IDocumentServices* services = GetDocumentServices();
    const bool confirm = m_overwriteConfirm != 0;
    const bool append = m_fileAccess == 2;
    bool untitled = false;
    bool replace = true;
    DataDescription record;
    ControllerFunctionTable* c = GetCurrentController();
    m_runPath.clear();
    m_runDocumentNew = false;

    if (appendTo) {
        if (!append) return appendTo;
        int32_t x = 0, y = 0, frames = 0, type = 0;
        appendTo->GetParam(DM_XDIM, x);
        appendTo->GetParam(DM_YDIM, y);
        appendTo->GetParam(DM_DATATYPE, type);
        // The run's own frames are added after the document's: the frame count of
        // the controller that runs, as for a run into a new file.
        if (c)
            frames = (c->*ostrel::alias::GetFrameCount)(c);
        else
            GetParam(ostrel::EXP_SEQUENTS, &frames);
        const QString path = appendTo->GetPathName();
        record.path = &path;
        record.xSize = int16_t(x);
        record.ySize = int16_t(y);
        record.frameCount = int16_t(frames);
        record.dataType = type;
        record.append = 1;
        if (!services || !services->PrepareForRun(appendTo, record)) return nullptr;
        return appendTo;
    }
    if (!services) return nullptr;

    const auto describeRun = [&] {
        if (!c) return;
        record.frameCount = (c->*ostrel::alias::GetFrameCount)(c);
        GetParam(EXP_XBINNED, &record.xSize);
        GetParam(EXP_YBINNED, &record.ySize);
        record.dataType = services->RunDataType(c);
        record.append = append ? 1 : 0;
    };
    describeRun();
    record.path = &m_runPath;

    CPellamDoc* target = nullptr;
    const bool storing = m_autoStore != 0;
    if (previous && !m_newWindow && !append) {
        int32_t x = 0, y = 0, frames = 0, type = 0;
        previous->GetParam(DM_XDIM, x);
        previous->GetParam(DM_YDIM, y);
        previous->GetParam(DM_FRAMECOUNT, frames);
        previous->GetParam(DM_DATATYPE, type);
        if (x == record.xSize && y == record.ySize && frames == record.frameCount &&
            type == record.dataType) {
            replace = false;
            target = previous;
        }
    }

    QString name = m_dataFileName;
    if (name.isEmpty()) {
        name = services->UntitledName();
        untitled = true;
    } else {
        const QString resolved = ResolveOutputBaseName(name);
        if (name.contains(QLatin1Char('/')) && resolved != name)
            ReportGoneDataFolder(name, Q(win32::FullPath(Std(resolved))));
        name = resolved;
    }
    QString runName = name;
    if (m_fileIncEnable || (m_newWindow && untitled)) runName = name + QString::number(TakeFileIncrement());
    m_runPath = Q(win32::FullPath(Std(runName)));
    const QString extension = services->GetDefaultExtension();
    // A previous run's document saved under another name holds that file: the frames of
    // a run that stores elsewhere must not go into it.
    if (storing && target && !target->GetPathName().isEmpty() && !CPellamDoc::SamePath(target->GetPathName(), m_runPath) &&
        !CPellamDoc::SamePath(target->GetPathName(), m_runPath + extension)) {
        target = nullptr;
        replace = true;
    }

    if (!target) {
        target = services->FindOpenDataDocument(m_runPath);
        if (!target) target = services->FindOpenDataDocument(m_runPath + extension);
    }
    if (target && append) {
        GetParam(ostrel::EXP_SEQUENTS, &record.frameCount);
        record.frameCount = int16_t(record.frameCount);
        return services->PrepareForRun(target, record) ? target : nullptr;
    }

    const bool hidden = fw::MessageBoxService::IsHiddenMode();
    const bool unattended = hidden || fw::MessageBoxService::Unattended();
    // A run the user made and has not saved is never replaced by a script's or another
    // program's run, unless the user chose "Don't auto-save or ask to save": that run takes
    // a window of its own, or the one its own earlier run left.
    if (target && unattended && !hidden && m_autoSave != 3 && target->GetPathName().isEmpty() &&
        !target->IsUnattendedRun() && target->IsModified()) {
        const bool ownEarlier = previous && previous != target && previous->GetPathName().isEmpty() &&
                                previous->IsUnattendedRun();
        // That earlier run did not fit this one (else it were the target): it is replaced.
        target = ownEarlier ? previous : nullptr;
        replace = true;
        if (runName == name) {
            // Two windows of one title would each stand for the other's file.
            runName = name + QString::number(TakeFileIncrement());
            m_runPath = Q(win32::FullPath(Std(runName)));
        }
    }

    // A run whose data the system refused to store is never replaced by a script's or another
    // program's run without a word: it keeps its window, and that start is refused with why.
    if (target && unattended && !target->RunNotStored().isEmpty() && target->IsModified()) {
        ReportExpMessage(
            fw::SEV_ERROR,
            QStringLiteral("The run did not start: the last run, in the window %1, could not be "
                           "stored (%2) and is kept there unsaved. Save it elsewhere or close it "
                           "first.")
                .arg(target->GetTitle(), target->RunNotStored()));
        return nullptr;
    }

    int saveAnswer = 1;
    if (target && target->GetPathName().isEmpty()) {
        // A run a script or another program starts, or any run of a hidden program, has nobody
        // to answer "Save changes?" nor to name the file: over its own earlier run it goes on as
        // "Don't auto-save or ask to save" does, into the same document, and writes nothing
        // nobody named. The caller had the earlier run's data and saves what it keeps
        // (DocFile.SaveAs).
        if (m_autoSave == 3 || unattended) target->SetModifiedFlag(FALSE);
        const bool unsaved = target->IsModified() != 0;
        saveAnswer = target->SaveModified();
        if (saveAnswer == 0) return nullptr;
        // Saved at the user's word: that file keeps what it was saved with, and the run
        // takes a new document.
        if (unsaved && saveAnswer == 1 && !target->GetPathName().isEmpty()) replace = true;
    }
    // A focus run stores nothing until the user starts storage, which asks then.
    if (storing && confirm && !append && saveAnswer != 2 && !ConfirmRunOverwrite(target)) return nullptr;
    // The run is described as it stands after the questions: a region or a frame count set
    // while one waited is this run's, and a document of the earlier shape no longer fits it.
    const DataDescription asked = record;
    describeRun();
    if (record.xSize != asked.xSize || record.ySize != asked.ySize || record.frameCount != asked.frameCount ||
        record.dataType != asked.dataType)
        replace = true;
    // Frames go straight into a document's file: a focus run never looks through a stored one.
    if (target && !storing && !target->GetPathName().isEmpty()) replace = true;
    if (target && !append && replace) {
        // Closing the target may close the previous run document with it.
        if (previous) previous->AddWatcher(&previous);
        target->SetParam(DM_INUSE, 1);
        // The run takes the window over; a replay's run does the same by itself.
        target->CloseUnrecorded();
        target = nullptr;
        if (previous) previous->RemoveWatcher(&previous);
    }
    if (!target) {
        target = services->OpenNewDataDocument(m_showWindow != 0, record);
        if (!target) return nullptr;
        m_runDocumentNew = true;
        // A file opened to append to keeps its header, as one open already does: a run
        // refused for its size leaves it as it was.
        if (append && !target->GetPathName().isEmpty()) return target;
    } else if (target->GetPathName().isEmpty()) {
        CPellamDoc* holder = services->FindOpenDataDocument(m_runPath);
        if (!holder) holder = services->FindOpenDataDocument(m_runPath + extension);
        // Titled as the new document of a first run is, so every run's window reads alike;
        // not when another window (a run the user keeps) shows that title.
        if (!holder || holder == target) {
            target->TitleAsNewFile(AfterLastSeparator(runName));
            // Its automatic save goes by the title into this folder, not the earlier run's.
            target->SetDirectory(QFileInfo(m_runPath).path());
        }
    }
    target->SetUnattendedRun(unattended);
    target->SetRunNotStored({});

    if (c) {
        int32_t w = c->GetDetectorXDim(c), h = c->GetDetectorYDim(c);
        const bool rotated = Rotated(c), flipped = Flipped(c);
        if (rotated) std::swap(w, h);
        target->SetParam(DM_XDIMDET, w);
        target->SetParam(DM_YDIMDET, h);
        int16_t stored = 0;
        int32_t counted = 0;
        if (c->GetUseRoiX(c) || c->GetUseRoiY(c)) {
            for (int32_t n = 1;; ++n) {
                int32_t r[4] = {0, 0, 0, 0};
                int32_t g1 = 1, g2 = 1;
                if (!(c->*ostrel::alias::GetRoiEntry)(c, r, &g1, &g2, n)) break;
                // Under software binning the controller reads unbinned; the data carries the list's groups.
                if (m_swBinning != 0 && std::size_t(n) <= m_rois.size()) {
                    g1 = std::max(1, m_rois[std::size_t(n - 1)].xGroup);
                    g2 = std::max(1, m_rois[std::size_t(n - 1)].yGroup);
                }
                ++counted;
                if (stored >= 10) continue;
                int32_t ys = r[0], xs = r[1], ye = r[2], xe = r[3];
                if (rotated) {
                    const int32_t nys = h - xe + 1, nxs = ys, nye = h - xs + 1, nxe = ye;
                    ys = nys;
                    xs = nxs;
                    ye = nye;
                    xe = nxe;
                    std::swap(g1, g2);
                }
                if (flipped) {
                    const int32_t s = h - ye + 1, e = h - ys + 1;
                    ys = s;
                    ye = e;
                }
                if (m_reverse) {
                    const int32_t s = w - xe + 1, e = w - xs + 1;
                    xs = s;
                    xe = e;
                }
                RoiRecord roi{uint16_t(xs), uint16_t(ys), uint16_t(xe),
                              uint16_t(ye), uint16_t(g1), uint16_t(g2)};
                target->SetRoi(stored, roi);
                ++stored;
            }
        }
        target->SetParam(DM_NUMROISINEXPERIMENT, std::max<int32_t>(counted, 1));
        if (stored == 0) {
            target->SetRoi(0, RoiRecord{1, 1, uint16_t(w), uint16_t(h), 1, 1});
            stored = 1;
        }
        target->SetParam(DM_NUMROI, stored);
        services->ResetRunDocumentViews(target);
    }
    return target;
}

bool CExpSettings::ConfirmRunOverwrite(const CPellamDoc* target) const
{
    if (m_runPath.isEmpty()) return true;
    IDocumentServices* services = GetDocumentServices();
    const QString extension = services ? services->GetDefaultExtension() : QString();
    QString existing;
    if (win32::FileExists(Std(m_runPath)))
        existing = m_runPath;
    else if (((target && !target->GetPathName().isEmpty()) || m_autoSave == 2) &&
             win32::FileExists(Std(m_runPath + extension)))
        existing = m_runPath + extension;
    if (existing.isEmpty()) return true;
    const QString question = QStringLiteral("File %1 already exists! Overwrite ?").arg(existing);
    // Overwriting the file is the user's word: with nobody at the screen (a hidden program, a
    // script's or another program's run, also on a program the user sees) only a macro's
    // recorded answer gives it; otherwise nobody is asked, the run does not start and the file
    // stays as it is.
    const bool unattended = fw::MessageBoxService::IsHiddenMode() || fw::MessageBoxService::Unattended();
    if (unattended && !fw::MessageBoxService::HasMacroAnswer(question, fw::MB_YESNO | fw::MB_ICONWARNING)) {
        ReportExpMessage(
            fw::SEV_ERROR,
            fw::AboutFile(existing, QStringLiteral("The file exists and \"Confirm before overwriting\" "
                                                   "is on: the run did not start and the file is "
                                                   "unchanged.")));
        return false;
    }
    return ReportExpMessage(fw::SEV_WARNING, question);
}

bool CExpSettings::ConfirmStorageStart(const CPellamDoc* document) const
{
    if (m_overwriteConfirm == 0 || m_fileAccess == 2) return true;
    return ConfirmRunOverwrite(document);
}

int32_t CExpSettings::AutoSaveDocument(CPellamDoc* document, bool force)
{
    if (!document) return 0;
    const int32_t option = (!force && m_showWindow) ? m_autoSave : 2;
    const int32_t access = document->GetPathName().isEmpty() ? 1 : m_fileAccess;
    if (access != 2 && option == 2 && !m_dataFileName.isEmpty())
        return document->DoSave(document->GetTitle(), TRUE) ? 1 : -1;
    // A named file that the run stored into (or appended to) holds the run as saved: a
    // later change of its header is asked about at close, and No goes back to this.
    if (!document->TakeStoredFileAsSaved()) document->FlushFile();
    return 0;
}
