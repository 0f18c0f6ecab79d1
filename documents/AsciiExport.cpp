// ASCII export: the table writer (worker thread) and CPellamDoc::ExportAscii, which
// gathers the geometry, calibration and separators on the user-interface thread,
// runs the writer beside the modal "Status" dialog and hands the result over only
// when it is complete: a file through a temporary beside it, or an open ASCII
// window's text at the end.
#include "documents/AsciiExport.h"

#include "documents/AsciiView.h"
#include "documents/TextViewList.h"
#include "documents/DataBlock.h"
#include "documents/DmCmd.h"
#include "documents/DocHost.h"
#include "documents/PellamDoc.h"
#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/richedit/RichEditDoc.h"
#include "platform/framework/richedit/RichEditView.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Paths.h"
#include "platform/win32/SafeFileWriter.h"
#include "ui/StatusDlg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>

namespace {

// Turns a document's frames into delimited text, one line per frame and point, and delivers it to
// a file or to an open text window. ExportAscii fills an ExportJob on the user-interface thread; a
// worker then runs WriteAsciiTable over it, which pulls frames and pushes text through the three
// callbacks that RunExport supplies. The document's mutex is held only while a frame is copied,
// not while text is formatted or written. The worker sets finished last; the user-interface thread
// processes events until then, joins the worker and only afterwards reads the outcome.
std::atomic<uint32_t> g_lockTimeout{5000};

constexpr std::size_t kFlushBytes = 1u << 18;

enum class Step { Next, WriteFailed, Cancelled };

// Pixels lie strip after strip while the text runs point by point, so each line steps through the
// frame with a stride of xdim. With xdim 3, ydim 2, pixels 10 20 30 40 50 60, frame 1, x text "1"
// and a comma as delimiter, the first line is "1,1,10,40". bytes must hold xdim * ydim values of
// T.
template <class T>
Step FormatFrame(const AsciiTable& t, const std::string& prefix, const std::vector<std::string>& xText,
                 const uint8_t* bytes, std::string& out, uint64_t& lines, const AsciiTableIo& io)
{
    const T* pixels = reinterpret_cast<const T*>(bytes);
    for (uint32_t x = 0; x < t.xdim; ++x) {
        out += prefix;
        out += t.delimiter;
        out += xText[x];
        for (uint32_t y = 0; y < t.ydim; ++y) {
            out += t.delimiter;
            AppendG(out, static_cast<double>(pixels[std::size_t{y} * t.xdim + x]));
        }
        out += t.terminator;
        // Tested after a whole line, so a chunk never splits a line and may run past kFlushBytes
        // by part of one. Text below the limit stays in out for the next frame; WriteAsciiTable
        // writes the rest.
        if (out.size() >= kFlushBytes) {
            if (!io.write(out)) return Step::WriteFailed;
            out.clear();
        }
        // The last line reports too, so a cancel seen there still ends the export as Cancelled and
        // nothing is committed.
        if (!io.progress(++lines)) return Step::Cancelled;
    }
    return Step::Next;
}

} // namespace

// std::to_chars ignores the locale, so the decimal sign stays a point. Six significant digits are
// kept: 65535 stays "65535", while 1234567 becomes "1.23457e+06". The longest such text is well
// under 32 characters, which is why the result's error code is not examined.
void AppendG(std::string& out, double value)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    out.append(text, r.ptr);
}

// The extension is the fifth newline-separated field of the string. Empty fields keep their place
// in the split, so index 4 holds even when earlier fields are blank.
QString DefaultAsciiExtension()
{
    const QStringList fields = DocHost::Get().LoadString(2596).split(QLatin1Char('\n'));
    return fields.size() > 4 && !fields[4].isEmpty() ? fields[4] : QStringLiteral(".TXT");
}

// The worker loads the value anew for each frame, so a change also reaches an export that is
// already running.
void SetAsciiExportLockTimeout(uint32_t milliseconds) { g_lockTimeout = milliseconds; }

AsciiOutcome WriteAsciiTable(const AsciiTable& t, const AsciiTableIo& io)
{
    // The x column is the same in every frame, so its text is made once. A point without an entry
    // in t.x gets its own number, counted from 1.
    std::vector<std::string> xText(t.xdim);
    for (uint32_t x = 0; x < t.xdim; ++x)
        AppendG(xText[x], x < t.x.size() ? t.x[x] : double(x + 1));
    std::vector<uint8_t> pixels;
    std::string out;
    out.reserve(kFlushBytes + 4096);
    uint64_t lines = 0;
    for (uint32_t f = 1; f <= t.frames; ++f) {
        if (!io.readFrame(f, pixels)) return AsciiOutcome::Failed;
        std::string prefix;
        char number[16];
        prefix.assign(number, std::to_chars(number, number + sizeof number, f).ptr);
        // Stays WriteFailed if the visitor does not call the lambda for this data type, so such a
        // table ends as Failed instead of passing for an empty success.
        Step step = Step::WriteFailed;
        VisitPixelType(t.dataType, [&](auto sample) {
            step = FormatFrame<decltype(sample)>(t, prefix, xText, pixels.data(), out, lines, io);
        });
        if (step == Step::Cancelled) return AsciiOutcome::Cancelled;
        if (step == Step::WriteFailed) return AsciiOutcome::Failed;
    }
    // Writes what the last flush left behind. A table with no frames or no points reaches this
    // with out empty and is Done without a single write.
    if (!out.empty() && !io.write(out)) return AsciiOutcome::Failed;
    return AsciiOutcome::Done;
}

namespace {

// Shared by both threads without a lock: the user-interface thread fills table, doc, mutex,
// outPath and toMemory before the worker starts, and reads memory, outcome and error only after
// joining it. finished is the one field that both use at the same time.
struct ExportJob
{
    AsciiTable table;
    CPellamDoc* doc = nullptr;
    win32::HANDLE mutex{};
    std::string outPath;
    bool toMemory = false;
    std::string memory;
    AsciiOutcome outcome = AsciiOutcome::Failed;
    QString error;
    std::atomic<bool> finished{false};
};

// The worker: copies each frame under the document's mutex, formats it, and
// commits only a complete text.
void RunExport(ExportJob& job, ui::CStatusDlg& dialog, int range)
{
    {
        // The updater lives in an inner block so that it is gone before finished is set. After
        // that flag the user-interface thread stops processing events and blocks in join, so a
        // send from here would go unanswered.
        CProgressUpdater updater(&dialog);
        const AsciiTable& t = job.table;
        const uint64_t total = uint64_t{t.frames} * t.xdim;
        win32::SafeFileWriter writer;
        // An export to memory does not open the writer, so the target's file on disk is left
        // alone.
        bool open = job.toMemory || writer.Open(job.outPath);
        if (!open) {
            job.error = QStringLiteral("Cannot write %1: %2")
                            .arg(QString::fromStdString(job.outPath),
                                 QString::fromStdString(win32::SystemErrorText(win32::GetLastError())));
            job.outcome = AsciiOutcome::Failed;
        } else {
            int lastPercent = -1;
            const std::size_t frameBytes = std::size_t{t.xdim} * t.ydim * GetElementSize(t.dataType);
            AsciiTableIo io;
            io.readFrame = [&](uint32_t frame, std::vector<uint8_t>& pixels) {
                const win32::DWORD wait = win32::WaitForSingleObject(job.mutex, g_lockTimeout.load());
                // An abandoned mutex is still acquired by this thread, so it counts as success and
                // must be released below. On a timeout or a failed wait the mutex is not owned,
                // hence the return without a release.
                if (wait != win32::WAIT_OBJECT_0 && wait != win32::WAIT_ABANDONED) {
                    job.error = QStringLiteral("The data is busy: the ASCII export was stopped and nothing written.");
                    return false;
                }
                bool ok = false;
                CDataBlock* block = job.doc->GetFramePointer(frame, FALSE);
                // Checked under the mutex because the document may have changed since its geometry
                // was gathered. points must match exactly, as it is the row stride; additional
                // strips do no harm because they lie behind the bytes copied.
                if (block && block->data && block->points == t.xdim && block->strips >= t.ydim &&
                    block->pixelType == t.dataType) {
                    pixels.resize(frameBytes);
                    std::memcpy(pixels.data(), block->data, frameBytes);
                    ok = true;
                }
                win32::ReleaseMutex(job.mutex);
                if (!ok) job.error = QStringLiteral("Frame %1 could not be read: nothing was written.").arg(frame);
                return ok;
            };
            io.write = [&](std::string_view bytes) {
                if (job.toMemory) {
                    job.memory.append(bytes);
                    return true;
                }
                if (writer.Write(bytes.data(), bytes.size())) return true;
                job.error = QStringLiteral("Cannot write %1: %2")
                                .arg(QString::fromStdString(job.outPath),
                                     QString::fromStdString(win32::SystemErrorText(win32::GetLastError())));
                return false;
            };
            io.progress = [&](uint64_t lines) {
                if (updater.IsCancelled()) return false;
                const int position = total ? static_cast<int>(lines * uint64_t(range) / total) : range;
                const int percent = ui::CStatusDlg::PercentOf(position, 0, range);
                // The dialog is sent a position only when the percentage changes, not once per
                // line.
                if (percent != lastPercent) {
                    lastPercent = percent;
                    updater.SetPercent(position);
                }
                return !updater.IsCancelled();
            };
            job.outcome = WriteAsciiTable(t, io);
            if (job.outcome == AsciiOutcome::Done && !job.toMemory && !writer.Commit()) {
                job.error = QStringLiteral("Cannot write %1: %2")
                                .arg(QString::fromStdString(job.outPath),
                                     QString::fromStdString(win32::SystemErrorText(win32::GetLastError())));
                job.outcome = AsciiOutcome::Failed;
            }
            // Also runs after a failed Commit, whose outcome has just been changed to Failed.
            if (job.outcome != AsciiOutcome::Done) writer.Abandon();
        }
        updater.Close();
    }
    job.finished = true;
}

// The view of the open ASCII window whose file is path. Reached through the
// view list and the framework's bases alone, so the export needs nothing of the
// ASCII window's own code.
fw::CRichEditView* FindOpenAsciiTarget(const QString& path)
{
    using Views = documents::TextViewList<documents::CAsciiView>;
    for (int i = 0; i < Views::Count(); ++i) {
        fw::CRichEditView* view = Views::At(i);
        fw::CDocument* doc = view ? view->GetDocument() : nullptr;
        // A window that has no file path yet can't be a target. The first match in list order
        // wins.
        if (doc && !doc->GetPathName().isEmpty() && CPellamDoc::SamePath(doc->GetPathName(), path)) return view;
    }
    return nullptr;
}

} // namespace

fw::BOOL CPellamDoc::ExportAscii(CPellamDoc* doc, const QString& name)
{
    if (!doc) return FALSE;
    QString out = name;
    if (out.isEmpty()) {
        // The folder of the document's file; a new document's own folder.
        const win32::PathParts title = win32::SplitPath(doc->GetTitle().toStdString());
        QString folder = doc->GetPathName().isEmpty()
                             ? doc->GetDirectory()
                             : QString::fromStdString(win32::SplitPath(doc->GetPathName().toStdString()).folder);
        if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        out = folder + QString::fromStdString(title.name) + DefaultAsciiExtension();
    }
    // The full path is needed before the search for an open window, which compares paths, and
    // before the worker opens the file.
    out = QString::fromStdString(win32::FullPath(out.toStdString()));

    auto job = std::make_shared<ExportJob>();
    AsciiTable& t = job->table;
    int32_t value = 0;
    // A parameter that can't be read counts as 0. Together with the clamping below, the sizes are
    // never negative when they become unsigned.
    auto read = [&](int32_t id) { return doc->GetParam(id, value) == DOC_DONE ? value : 0; };
    t.frames = static_cast<uint32_t>(std::max(read(DM_NUMFRAMES), 0));
    t.xdim = static_cast<uint32_t>(std::max(read(DM_XDIM), 0));
    t.ydim = static_cast<uint32_t>(std::max(read(DM_YDIM), 0));
    t.dataType = read(DM_DATATYPE);
    if (!IsPixelType(t.dataType)) {
        DocHost::Get().ReportMessage(
            fw::SEV_ERROR, QStringLiteral("The data type of this document cannot be exported as text."), 0);
        return FALSE;
    }
    CalibRecord calibration;
    doc->ReadCalibration(calibration);
    t.x.resize(t.xdim);
    // Data points count from 1, so index 0 holds the value of point 1.
    for (uint32_t x = 0; x < t.xdim; ++x) t.x[x] = calibration.PixelToUnit(double(x + 1));
    QString delimiter, terminator;
    DocHost::Get().AsciiSeparators(delimiter, terminator);
    t.delimiter = delimiter.toStdString();
    t.terminator = terminator.toStdString();

    fw::CRichEditView* target = FindOpenAsciiTarget(out);
    job->doc = doc;
    job->mutex = doc->GetFileMutex();
    job->outPath = out.toStdString();
    job->toMemory = target != nullptr;

    const uint64_t total = uint64_t{t.frames} * t.xdim;
    // The dialog's range is an int, so the line count is capped at 2^30; 5 frames of 1000 points
    // give 5000.
    const int range = static_cast<int>(std::min<uint64_t>(total, 1u << 30));
    fw::CWinApp* app = fw::AfxGetApp();
    ui::CStatusDlg dialog(false, app ? app->m_pMainWnd : nullptr);
    dialog.SetRange(0, range);
    dialog.SetStatusText(QStringLiteral("Storing ASCII Data to: ") + out + QStringLiteral("..."));
    // Busy before the window shows, so an early Cancel only asks the worker.
    dialog.m_busy = 1;

    std::thread worker;
    auto starter = std::make_unique<QObject>();
    // The timer fires inside the modal loop, so the worker starts only once the dialog is running.
    // The thread captures locals of this function by reference, so the function must not return
    // before the join.
    QTimer::singleShot(0, starter.get(), [&] { worker = std::thread([&] { RunExport(*job, dialog, range); }); });
    dialog.DoModal();
    // Destroying the context object drops a start that has not fired yet. Otherwise the event
    // processing below could still launch it.
    starter.reset();
    // Answer the worker's sends until it is gone; the user's input waits.
    if (worker.joinable()) {
        while (!job->finished) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
    } else {
        // The dialog ended before the worker was started, so there is no outcome to read.
        dialog.m_busy = 0;
        return FALSE;
    }

    switch (job->outcome) {
    case AsciiOutcome::Done:
        // The window may have been closed while the dialog ran.
        if (target && FindOpenAsciiTarget(out) == target) {
            target->GetRichEditCtrl().SetText(QString::fromStdString(job->memory));
            if (fw::CDocument* doc = target->GetDocument()) {
                // The text went to the window and not to its file, so the two now differ.
                doc->SetModifiedFlag(TRUE);
                doc->UpdateAllViews(nullptr);
            }
        }
        return TRUE;
    case AsciiOutcome::Cancelled:
        return FALSE;
    case AsciiOutcome::Failed:
        break;
    }
    // A failure that left no text of its own, such as a data type the visitor did not handle, gets
    // the general message.
    DocHost::Get().ReportMessage(
        fw::SEV_ERROR, job->error.isEmpty() ? QStringLiteral("The ASCII export failed.") : job->error, 0);
    return FALSE;
}
