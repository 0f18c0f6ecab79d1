// The document of one macro: VBScript text held in the rich-edit control of its macro view,
// with the line operations the recorders write through, the completion of the text into a
// runnable script, and running it synchronously in the VBScript engine.
// User-interface thread only.
#pragma once

#include "documents/TextDoc.h"
#include "platform/com/HResult.h"
#include "ui/MacroRecorder.h"

#include <QByteArray>
#include <QString>

namespace fw {
class CDocTemplate;
}

namespace automation {

class CMacroView;

class CMacroDoc : public documents::CTextDoc, public ui::IRecordingDoc
{
    DECLARE_DYNCREATE(CMacroDoc)
public:
    CMacroDoc();
    ~CMacroDoc() override;

    // Blanks in front of every line the document writes (steps of 6).
    static constexpr int kIndentStep = 6;
    static constexpr int kMaxLineChars = 127;

    CMacroView* GetMacroView() const;
    // Lines of the control, the empty line after the last break included; 0 without a view.
    int GetLineCount() const override;
    // Writes indent + text + CRLF in place of line (from 0; -1 the empty last line: appends),
    // selects it and, with scroll, scrolls it into view. TRUE (nothing written without a view).
    fw::BOOL InsertLine(int line, const QString& text, fw::BOOL scroll) override;
    fw::BOOL AppendLine(const QString& text) override;
    // Line `line` counted from 1, at most 127 characters; a number at or above the line count
    // gives the last complete line.
    QString& GetLine(QString& out, int line) const override;
    QString& GetText(QString& out) const;
    QString GetText() const override;

    int GetIndent() const { return m_indent; }
    void Indent();
    void Outdent();

    fw::BOOL StartRecording() override;
    fw::BOOL StopRecording() override;
    void SetUseActiveWindow(fw::BOOL on) override;
    fw::CDocument& AsDocument() override { return *this; }
    void AddRecorderWatcher(ui::IRecordingDoc** pointer) override { AddWatcher(pointer); }
    void RemoveRecorderWatcher(ui::IRecordingDoc** pointer) override { RemoveWatcher(pointer); }

    // Completes the text into a script whose last statement runs Main; FALSE (nothing
    // changed) for a text of blank lines. A text without a Sub Main that declares procedures,
    // classes or script-level variables is a plain script and stays as it is.
    fw::BOOL FinishScript();
    // Completes and runs the macro; S_OK also when there was nothing to run.
    com::HRESULT RunMacro();
    // While its macro runs a document is not closed by a close-all (the macro
    // would free itself); nested runs count.
    bool IsRunning() const { return m_runDepth > 0; }
    // Whether any macro runs now: the program serves its events while one does, and
    // what would start another or close the running one is refused meanwhile.
    static bool AnyRunning();
    // Where the last run's error was (line and character from 0), -1 when none.
    int GetErrorLine() const { return m_errorLine; }
    int GetErrorCharacter() const { return m_errorChar; }

    fw::BOOL OnNewDocument() override;
    // Whether to save a macro is no step a recording repeats.
    fw::BOOL SaveModified() override;
    fw::BOOL OnSaveDocument(const QString& path) override;
    void OnCloseDocument() override;
    // The running macro's window and document stay until the macro ends.
    fw::BOOL CanCloseFrame(fw::CFrameWnd* frame) override;
    void OnFileClose() override;
    fw::BOOL Serialize(QIODevice& device, fw::BOOL storing) override;

    // Opens a macro file in a window that stays hidden (a macro opened only to run); null when
    // the file cannot be read. The document has its view, so it can run and show its error.
    static CMacroDoc* OpenHidden(fw::CDocTemplate* macroTemplate, const QString& path);

    // Macro files: written as UTF-8; read as UTF-8, or as Windows-1252 when they are not.
    static QByteArray EncodeMacroText(const QString& text);
    static QString DecodeMacroText(const QByteArray& bytes);

    // The lines of a new macro and the recorder's own marker lines.
    static const char* const kNewMacroLines[];
    static constexpr const char* kSubMainLine = "Sub Main() ' auto-recorded macro script";
    static constexpr const char* kEndLine = "End Sub : Main ' finish and run this script";
    static constexpr const char* kRestartLine = "' Script recording restarted here";

private:
    // Puts a new line in front of line `line` (nothing is overwritten).
    void InsertNewLine(int line, const QString& text);
    void MarkError(int line, int character);
    fw::BOOL RefuseWhileRunning() const;

    int m_indent = 0;
    int m_errorLine = -1;
    int m_runDepth = 0;
    int m_errorChar = -1;
    // The line FinishScript put its Sub Main in front of, -1 when it put none there.
    int m_insertedLine = -1;
};

} // namespace automation
