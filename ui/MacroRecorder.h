// The macro-line recorder: the mixin every recordable object embeds (its variable name and
// declaration state), the line generator that turns a routed command into VBScript text from
// the class's macro map, the program-wide recording state with its variable naming, and the
// handlers of the recording commands. User-interface thread only (command routing).
#pragma once

#include "platform/com/Guid.h"
#include "platform/framework/base/Types.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/CommandIds.h"
#include "ui/MacroMap.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace fw {
class CCmdUI;
class CDocument;
class CMDIFrameWnd;
class CObject;
class CWnd;
} // namespace fw

namespace ui {

// The macro document a recording writes into. The macro documents above implement it;
// the recorder only holds one while it records.
class IRecordingDoc
{
public:
    virtual fw::CDocument& AsDocument() = 0;
    virtual int GetLineCount() const = 0;
    virtual QString& GetLine(QString& out, int line) const = 0;
    virtual fw::BOOL InsertLine(int line, const QString& text, fw::BOOL scroll) = 0;
    virtual fw::BOOL AppendLine(const QString& text) = 0;
    virtual QString GetText() const = 0;
    virtual fw::BOOL StartRecording() = 0;
    virtual fw::BOOL StopRecording() = 0;
    virtual void SetUseActiveWindow(fw::BOOL on) = 0;
    // The recorder's pointer to the document, set to null when the document goes away.
    virtual void AddRecorderWatcher(IRecordingDoc** pointer) = 0;
    virtual void RemoveRecorderWatcher(IRecordingDoc** pointer) = 0;

protected:
    ~IRecordingDoc() = default;
};

// One fetched argument: the recorder renders it by the entry's (or the row's) type word.
struct MacroValue {
    enum class Kind { None, Integer, Real, Text };
    Kind kind = Kind::None;
    std::int64_t i = 0;
    double d = 0.0;
    QString text;

    static MacroValue Int(std::int64_t v) { return {Kind::Integer, v, static_cast<double>(v), {}}; }
    static MacroValue Real(double v) { return {Kind::Real, static_cast<std::int64_t>(v), v, {}}; }
    static MacroValue Text(const QString& v) { return {Kind::Text, 0, 0.0, v}; }
};

// What an argument provider is asked for, and what it may change.
struct MacroFetch {
    const MacroMapEntry& entry;
    std::uint32_t id;      // the routed command
    int argNumber;         // from 0
    int entryNumber;       // position of the entry in its table
    int argCount;          // read again after every argument (a multi-selection list sets it)
    std::uint32_t outType = 0;     // the row's type word (argument tables)
    const char* enumName = nullptr; // the row's enumeration (argument tables)
};

class MacroRecorder {
public:
    MacroRecorder() = default;
    virtual ~MacroRecorder() = default;
    MacroRecorder(const MacroRecorder&) = delete;
    MacroRecorder& operator=(const MacroRecorder&) = delete;

    // --- overridable slots ---
    virtual const MacroArgRow* GetArgumentTable() { return nullptr; }
    // Data documents, data windows and processing objects declare themselves on their first line.
    virtual bool NeedsDeclaration() const { return false; }
    // The ProgID registered for the class id ("" when none).
    virtual QString GetProgID(const com::Guid& clsid);
    // Writes the object's declaration line (the recordable bases do).
    virtual void RecordDeclaration(const com::Guid* clsid);
    virtual bool SetCallOpened(bool opened);
    virtual bool IsCallOpened() const { return m_callOpened; }
    // The window whose controls give argument values (null: none).
    virtual fw::CWnd* GetRecorderWindow() { return nullptr; }

    // The address member offsets count from: the complete object.
    const void* RecorderObject() const { return dynamic_cast<const void*>(this); }

    QString GetObjectName() const { return m_objectName; }
    void SetObjectName(const QString& name) { m_objectName = name; }
    QString GetNameAt(int slot) const;
    void SetNameAt(int slot, const QString& name);
    bool IsDeclared() const { return m_declared; }
    void SetDeclared(bool declared) { m_declared = declared; }
    // Declared again in the next recording.
    void Reset();

    // Records every entry of map (and its base maps) that answers id in this phase (1 before
    // routing, 0 after). force FALSE keeps only MMF_ALWAYS entries. TRUE when no argument was
    // fetched; nothing relies on the result.
    static bool RecordCommand(const MacroMap* map, MacroRecorder& owner, const QString& objectName, std::uint32_t id,
                              int phase, bool force);
    // The default argument provider: control values, member values and argument-table rows.
    static bool GetControlValue(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out);

private:
    bool m_callOpened = false;
    bool m_declared = false;
    QString m_objectName;
    QStringList m_objectNames;
};

// --- program-wide recording state ---
bool IsMacroRecording();
bool IsUseActiveWindow();
// The toggle of command 32809 (on while a macro runs from its window).
bool IsMacroAltMode();
bool IsMacroRunning();
IRecordingDoc* GetRecordingMacroDoc();
// Appends one line to the recording document (or the hold open, below); FALSE and nothing
// written when recording is off or there is no recording document.
bool RecordMacroLine(const QString& text);

// A sheet's session holds its lines: from the declaration of its object, every line written
// (its pages', its commands', the answers given meanwhile) waits, and the OK that makes the
// edits count writes them; a sheet left with Cancel leaves none, as the calibration dialog
// and Statistics write nothing before their OK. A hold opened inside another one ends in it.
// Nothing is held while recording is off.
void HoldLines(const void* owner);
// Ends owner's hold: keep writes its lines where they would have gone, otherwise they are
// dropped with the answers not yet written. FALSE when owner held none.
bool EndHeldLines(const void* owner, bool keep);
bool IsHoldingLines(const void* owner);

void SetCurrentObjectName(const QString& name, bool pending);
QString GetCurrentObjectName();
// TRUE when the recording document declares the variable (a "Dim" of it). A created
// document is named before any line declares it; lines may use the name only after.
bool IsDeclaredInRecording(const QString& name);
// "Var%d" with the running number; also the last "Var" variable.
QString NewVarName();
// The variable made n steps before the last one (0: the last); nothing is stored.
QString VarNameFromIndex(int n);
// The variable a file prompt recorded while a macro records: the last one when it differs
// from before (VarNameFromIndex(0) taken before the prompt); empty otherwise.
QString RecordedPromptVariable(const QString& before);
// Prefix of the class ("Obj" for null) followed by its running number.
QString MakeObjectVarNameForClass(const char* className);
QString MakeMacroObjectName(const char* className);
// The kind of the object by its run-time class (dialog, sheet, page, document, window).
QString GetObjectVarName(const fw::CObject* object);
QString GetLastObjectVarName();
void ResetRecorder(MacroRecorder& recorder);
// The name of enumeration enumName's member with this value, or the value in decimal.
QString EnumConstantName(const char* enumName, std::int32_t value);
// A text as one VBScript string literal: quotes doubled, line breaks joined with vbCrLf,
// so a recorded line always reads back as the same text.
QString QuoteMacroText(const QString& text);

// A question answered while recording is kept and written, in front of the next line, as a
// comment line ("' Answered Yes: " and the question as a string literal); a macro run hands
// the answers its text holds to the message-box service, so its steps' questions take them.
QString AnswerCommentLine(int answer, const QString& question);
std::vector<fw::RecordedAnswer> RecordedAnswersIn(const QString& macroText);
// Drops a kept answer to question not yet written: the step it answered leaves no line.
void ForgetPendingAnswer(const QString& question);
// While one lives, the boxes asked are not kept: the recorder's own questions, whose answer
// the recorded line already holds.
class UnrecordedQuestion {
public:
    UnrecordedQuestion();
    ~UnrecordedQuestion();
    UnrecordedQuestion(const UnrecordedQuestion&) = delete;
    UnrecordedQuestion& operator=(const UnrecordedQuestion&) = delete;
};

// Starts a fresh program run of the naming counters (test programs only).
void ResetRecorderStateForTests();

// --- the recording commands (bound by the main frame) ---
enum : unsigned
{
    ID_MACRO_RECORD = cmd::RecordMacro,
    ID_MACRO_RECORD_KEYSTROKE = cmd::RecordKeystrokes,
    ID_MACRO_STOP = cmd::StopMacroRecording,
    ID_MACRO_STOP_RECORDING = cmd::StopRecording,
    ID_MACRO_RUN = cmd::RunMacro,
    ID_MACRO_USE_ACTIVE_WINDOW = cmd::RecordActiveWindow,
    ID_MACRO_TOGGLE_ACTIVE_WINDOW = cmd::KeystrokeActiveWindow,
    ID_MACRO_ALT_MODE = 32809,
};

// Record Macro: the active macro window's document, or a new one from the "Pellam.MacroFile"
// template; FALSE when none could be had (recording stays off) or recording is on already.
bool OnRecordMacro(fw::CMDIFrameWnd* mainFrame);
// Starts recording into doc (its view is marked as the recording one); FALSE when recording
// is on already or there is no document.
bool StartRecordingInto(IRecordingDoc* doc);
void OnStopRecording();
void OnUseActiveWindow();
void OnToggleMacroAltMode();
void OnUpdateRecordMacro(fw::CCmdUI* cmdUI);
void OnUpdateStopRecording(fw::CCmdUI* cmdUI);
void OnUpdateRunMacro(fw::CCmdUI* cmdUI);
void OnUpdateUseActiveWindow(fw::CCmdUI* cmdUI);
// The main frame closes while recording: the recording document is asked to save (FALSE:
// the user cancelled, the frame stays) and is closed.
bool CloseRecordingDocument();

} // namespace ui
