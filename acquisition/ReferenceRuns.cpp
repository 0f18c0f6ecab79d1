// Background, flat-field and focus-store runs around StartRun, and their end in
// FinishRun. User-interface thread.
#include "acquisition/ReferenceRuns.h"

#include "acquisition/FramePath.h"
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "experiment/ExpSettings.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "platform/win32/Paths.h"

#include <QFileInfo>

namespace {

// Writes the values PrepareSpecialRun recorded back to the controller and the settings. Either
// pointer may be null, and that side is then skipped. The flags come from the record, not from the
// live settings, so FinishSpecialRun can switch a correction on by editing the record before it
// calls this.
void RestoreSaved(ControllerFunctionTable* c, CExpSettings* s, const SpecialRunRecord& r)
{
    if (s) s->SetStringParam(EXP_DATFILENAME, r.dataFileName);
    if (c) {
        (c->*ostrel::alias::SetFrameCount)(c, r.frameCount);
        c->SetShutterControl(c, r.shutterControl);
    }
    if (s) {
        s->SetParam(EXP_BBACKSUBTRACT, r.backgroundFlag);
        s->SetParam(EXP_BDOFLATFIELD, r.flatFieldFlag);
        s->SetParam(EXP_AUTOSTORE, r.autoStore);
    }
    if (c) {
        (c->*ostrel::alias::SetCollectionMode)(c, r.collectionMode);
        c->SetUseRoiX(c, r.useRoiX);
        c->SetUseRoiY(c, r.useRoiY);
    }
    if (s) s->SetParam(EXP_FILEINCENABLE, r.fileIncrement);
    // Comes after the controller setters so that one commit covers them all, and runs only when
    // the preparation committed something too.
    if (c && r.changed) (c->*ostrel::alias::CommitSettings)(c);
}

} // namespace

// Records the present settings, then changes them for the run: kind 1 is the background, 2 the
// flat field, 3 the focus store. The controller must not be null; the settings may be. For kind 3
// the name is not used and the data file name and frame count stay as they are.
int32_t PrepareSpecialRun(ControllerFunctionTable* c, int32_t kind, const QString& name)
{
    CExpSettings* s = GetRunSettings();
    SpecialRunRecord& r = GetRunState().special;
    // Clears what an earlier run left, above all the changed mark, which decides whether the
    // settings are committed here and again on restore.
    r = {};
    r.active = 1;
    r.kind = kind;
    if (s) s->GetStringParam(EXP_DATFILENAME, r.dataFileName);
    r.frameCount = (c->*ostrel::alias::GetFrameCount)(c);
    r.shutterControl = c->GetShutterControl(c);
    r.backgroundFlag = ExpLong(s, EXP_BBACKSUBTRACT);
    r.flatFieldFlag = ExpLong(s, EXP_BDOFLATFIELD);
    r.autoStore = ExpLong(s, EXP_AUTOSTORE);
    r.collectionMode = (c->*ostrel::alias::GetCollectionMode)(c);
    r.useRoiX = c->GetUseRoiX(c);
    r.useRoiY = c->GetUseRoiY(c);
    r.fileIncrement = ExpLong(s, EXP_FILEINCENABLE);
    // Must follow the recording above, or the restore would bring back 0 instead of the user's
    // value.
    if (s) s->SetParam(EXP_FILEINCENABLE, 0);
    if (kind == 1 || kind == 2) {
        if (s) s->SetStringParam(EXP_DATFILENAME, name);
        (c->*ostrel::alias::SetFrameCount)(c, 1);
        const int32_t id = kind == 1 ? ostrel::EXP_ACQBACK_SHUTTER : ostrel::EXP_ACQFLAT_SHUTTER;
        int32_t shutter = CtlLong(c, id, 0);
        // Zero means no shutter setting is stored yet. The default, 2 for a background and 1 for a
        // flat field, is written back, so the next run of that kind finds it.
        if (shutter == 0) {
            shutter = kind == 1 ? 2 : 1;
            c->SetParam(c, id, shutter);
        }
        if (c->GetShutterControl(c) != shutter) {
            c->SetShutterControl(c, shutter);
            r.changed = 1;
        }
        if (s) {
            // A background is taken without background subtraction. A flat field leaves that
            // switch as the user set it; flat-field correction is off for both.
            if (kind == 1) s->SetParam(EXP_BBACKSUBTRACT, 0);
            s->SetParam(EXP_BDOFLATFIELD, 0);
        }
    } else if (kind == 3) {
        c->SetUseRoiX(c, 0);
        c->SetUseRoiY(c, 0);
        if (s) s->SetParam(EXP_AUTOSTORE, 1);
        (c->*ostrel::alias::SetCollectionMode)(c, 0);
        r.changed = 1;
    }
    if (r.changed) (c->*ostrel::alias::CommitSettings)(c);
    return 1;
}

// Ends a special run: a completed background or flat field becomes the correction file in use,
// then the recorded settings return. Kind 3 only has its settings restored. Answers 0 when no
// special run is active.
int32_t FinishSpecialRun(ControllerFunctionTable* c)
{
    SpecialRunRecord& r = GetRunState().special;
    if (!r.active) return 0;
    // Cleared first, so a later call here or to RestoreSpecialRunSettings does nothing.
    r.active = 0;
    CExpSettings* s = GetRunSettings();
    if (s && (r.kind == 1 || r.kind == 2) && !SpecialRunCompleted()) {
        // A stopped or failed run holds part of the accumulations at best: the
        // correction file and switch in use stay as they were.
        ReportRunError(r.kind == 1 ? QStringLiteral("The background run did not complete: the previous background "
                                                    "file and setting are kept")
                                   : QStringLiteral("The flat-field run did not complete: the previous flat-field "
                                                    "file and setting are kept"));
    } else if (s && (r.kind == 1 || r.kind == 2)) {
        QString name;
        // Read before RestoreSaved, which puts the user's own data file name back over it.
        s->GetStringParam(EXP_DATFILENAME, name);
        // A bare name such as "Back" gets the default extension; a name that already has a suffix
        // keeps it.
        if (QFileInfo(name).suffix().isEmpty())
            if (IDocumentServices* services = GetDocumentServices()) name += services->GetDefaultExtension();
        // The file the run wrote, wherever the working folder is when the correction reads it
        // or a later (hidden) run writes it again.
        name = QString::fromStdString(win32::FullPath(name.toStdString()));
        if (r.kind == 1) {
            s->SetStringParam(EXP_DARKNAME, name);
            // Set in the record because RestoreSaved copies this flag into the settings; a value
            // written straight to the settings would be overwritten there.
            r.backgroundFlag = 1;
        } else {
            s->SetStringParam(EXP_FLATFLDNAME, name);
            r.flatFieldFlag = 1;
        }
        // A single accumulation is already its own average. The call precedes the restore because
        // it reads the frame count, which is still the special run's 1.
        if (c && c->GetAccumulations(c) > 1) AverageCorrectionFile(c, name);
    }
    RestoreSaved(c, s, r);
    return 1;
}

// Puts the settings back without taking over a correction file, then empties the record so that a
// second call has no effect.
void RestoreSpecialRunSettings(ControllerFunctionTable* c)
{
    SpecialRunRecord& r = GetRunState().special;
    if (!r.active) return;
    RestoreSaved(c, GetRunSettings(), r);
    r = {};
}

bool SpecialRunCompleted()
{
    // Set by the frame path once the last frame holds every accumulation.
    return GetRunState().lastFrameCode == 5;
}

// Divides each frame of the file by the number of accumulations, in place: with 4 accumulations a
// summed pixel of 4000 becomes 1000. Answers 0 when the document, the operation or a frame cannot
// be had, otherwise the last processing answer.
int32_t AverageCorrectionFile(ControllerFunctionTable* c, const QString& name)
{
    CExpSettings* s = GetRunSettings();
    const double a = double(c->GetAccumulations(c));
    const int32_t frames = (c->*ostrel::alias::GetFrameCount)(c);
    const int32_t binnedX = ExpLong(s, EXP_XBINNED), binnedY = ExpLong(s, EXP_YBINNED);
    bool opened = false;
    CPellamDoc* d = OpenRunInputDocument(QString::fromStdString(win32::FullPath(name.toStdString())), &opened);
    if (!d) return 0;
    int32_t type = 0;
    d->GetParam(DM_DATATYPE, type);
    const QVDP_HANDLE h = QVDP_Create(IMAGE_MATH);
    int32_t answer = 1;
    if (h) {
        QVDP_SetLongParam(h, IMAGEMATH_OPERATION, IMAGEMATH_DIVISION);
        QVDP_SetLongParam(h, IMAGEMATH_CONSTANT_FLAG, 1);
        QVDP_SetDoubleParam(h, IMAGEMATH_CONSTANT, a);
        QVDP_SetLongParam(h, IF1_DATATYPE, type);
        QVDP_SetLongParam(h, XPIXELS, binnedY);
        QVDP_SetLongParam(h, YPIXELS, binnedX);
        QVDP_SetLongParam(h, DEST_DATATYPE, type);
        // Frames count from 1, and the first answer other than 1 ends the loop.
        for (int32_t f = 1; f <= frames && answer == 1; ++f) {
            CDataBlock* block = d->GetFramePointer(uint32_t(f), TRUE);
            if (!block) {
                answer = 0;
                break;
            }
            QVDP_SetLongParam(h, IF1_INPUT_PTR, reinterpret_cast<QVDP_LONG>(block->data));
            // Source and destination are the same block, so no second buffer is needed.
            QVDP_SetLongParam(h, DEST_PTR, reinterpret_cast<QVDP_LONG>(block->data));
            void* cell = nullptr;
            answer = QVDP_Process(h, &cell);
        }
        QVDP_Destroy(h);
    } else {
        answer = 0;
    }
    // The averaged frames are the file's from now on: written through to disk, and the
    // file as it now stands is what a No at close goes back to.
    if (!d->TakeStoredFileAsSaved()) d->FlushFile();
    d->SetModifiedFlag(FALSE);
    // A document that was already open stays open.
    if (opened) d->OnCloseDocument();
    return answer;
}

int32_t AcquireBackground(ControllerFunctionTable* c, const char* name)
{
    if (!c) c = GetCurrentController();
    if (!c) return StartRun(nullptr, nullptr);
    // Checked before the preparation, which would otherwise overwrite the record and change
    // settings under the run in progress.
    if ((c->*ostrel::alias::IsRunActive)(c)) return 0;
    PrepareSpecialRun(c, 1, QString::fromUtf8(name ? name : "Back"));
    return StartRun(c, nullptr);
}

int32_t AcquireFlatField(ControllerFunctionTable* c, const char* name)
{
    if (!c) c = GetCurrentController();
    if (!c) return StartRun(nullptr, nullptr);
    if ((c->*ostrel::alias::IsRunActive)(c)) return 0;
    PrepareSpecialRun(c, 2, QString::fromUtf8(name ? name : "FlatField"));
    return StartRun(c, nullptr);
}

// Goes through the same steps as the other two starts, but as kind 3: both ROI switches off,
// automatic storing on and collection mode 0 for this run.
int32_t StartFocusStoreRun(ControllerFunctionTable* c)
{
    if (!c) c = GetCurrentController();
    if (!c) return StartRun(nullptr, nullptr);
    if ((c->*ostrel::alias::IsRunActive)(c)) return 0;
    PrepareSpecialRun(c, 3, QString());
    return StartRun(c, nullptr);
}
