// What the data documents need of the rest of the program: string resources,
// the message reporter and status bar, experiment geometry, display defaults,
// the run engine's state and the macro recorder. The application installs its
// own host at start-up; until then (and in tests) the default host answers.
// User-interface thread only.
#pragma once

#include "documents/CalibRecord.h"
#include "platform/framework/dialogs/MessageSeverity.h"

#include <QString>
#include <cstdint>

class CPellamDoc;

// The run engine's view of an acquisition, as the documents ask it.
class IRunState
{
public:
    virtual ~IRunState() = default;
    // True while an acquisition runs on any controller.
    virtual bool IsRunActive() const = 0;
    // The document the running acquisition writes into; null outside a run.
    virtual CPellamDoc* RunDocument() const = 0;
    virtual void StopAcquisition() = 0;
};

// The macro recorder, as the documents call it.
class IDocRecorder
{
public:
    virtual ~IDocRecorder() = default;
    virtual bool IsRecording() const = 0;
    // Records the document command through the document's macro map; phase 1
    // before routing, 0 after.
    virtual void RecordCommand(CPellamDoc& doc, unsigned id, int phase) = 0;
    virtual void RecordLine(const QString& line) = 0;
    // A fresh object variable name with the kind prefix ("Doc1", "Doc2", ...).
    virtual QString NewObjectVarName(const QString& prefix) = 0;
    // A document made by a command (a run's) takes its variable now; the command's
    // own line assigns and declares it.
    virtual void NameCreatedDocument(const QString& var) { (void)var; }
};

// Ids of the string resources the documents use.
enum DocStringId : int
{
    IDS_SW_VERSION = 81,
    IDS_SW_DATE = 82,
    IDS_KXD_TEMPLATE = 1974,
    IDS_FIX_FRAME_COUNT = 2304,
    IDS_NOT_EXPERIMENT_FORMAT = 6281,
    IDS_CLOSE_STOPS_RUN = 7418,
    IDS_READ_ONLY_BECAUSE = 7486,
};

class IDocumentHost
{
public:
    virtual ~IDocumentHost() = default;

    // The string resource; empty for an id the program has not.
    virtual QString LoadString(int id) const;
    // The message reporter, by fw::MessageSeverity; answers the button pressed.
    virtual int ReportMessage(int severity, const QString& text, uint32_t type);
    // The system's text of an error under a caption (the failing call), after the path of
    // the file it is about, where there is one.
    virtual void ShowLastSystemError(const QString& caption, uint32_t code, const QString& file);
    virtual void ShowStatusMessage(const QString& text);
    // True while the application's own File Open or Save command runs.
    virtual bool IsInFileCommand() const { return false; }
    // The frame geometry of the current experiment for a new file that names none.
    virtual void ExperimentGeometry(uint32_t& xdim, uint32_t& ydim, uint32_t& frames) const;
    // Axis labels and x calibration of the main window's default display state.
    virtual void DisplayDefaults(QString& xLabel, QString& yLabel, QString& dLabel, CalibRecord& calib) const;
    // Column delimiter and line terminator of the ASCII export (experiment settings).
    virtual void AsciiSeparators(QString& delimiter, QString& terminator) const;
    // Stores either or both (null: kept).
    virtual void SetAsciiSeparators(const QString* delimiter, const QString* terminator);
    // The main frame's count of documents a Close All still has to close.
    virtual int CloseAllPending() const { return 0; }
    virtual void DecrementCloseAllPending() {}

    virtual IRunState* RunState() const { return nullptr; }
    virtual IDocRecorder* Recorder() const { return nullptr; }

private:
    QString m_asciiDelimiter = QStringLiteral(",");
    QString m_asciiTerminator = QStringLiteral("\n\r");
};

class DocHost
{
public:
    // The installed host (never null: the default host when none is installed).
    static IDocumentHost& Get();
    // Installs a host the caller keeps alive; null restores the default.
    static IDocumentHost* Install(IDocumentHost* host);
};
