// Macro document: line operations, completion, macro files and running.
#include "automation/macros/MacroDoc.h"

#include "automation/macros/MacroView.h"
#include "automation/macros/PellamScriptEngine.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/script/ActiveScript.h"
#include "ui/MacroRecorder.h"

#include <QFontMetrics>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

using namespace fw;

namespace automation {

IMPLEMENT_DYNCREATE(CMacroDoc, CTextDoc)

const char* const CMacroDoc::kNewMacroLines[] = {
    "Dim Pellam: Set Pellam = CreateObject(\"Pellam32.Pellam32App\")",
    "Dim ExpVB: Set ExpVB = CreateObject(\"Pellam32.ExpSetup\")",
    "Dim Docs: Set Docs = CreateObject(\"Pellam32.DocFiles\")",
    "Dim Winds: Set Winds = CreateObject(\"Pellam32.DocWindows\")",
};

namespace {

// Windows-1252 characters of bytes 0x80..0x9F (the rest is Latin-1).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsBlankLine(const QString& line)
{
    for (QChar c : line)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t') && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

// The line declares the text's own Sub Main.
bool IsMainLine(const QString& line)
{
    static const QRegularExpression main(
        QStringLiteral(R"(^\s*(?:(?:public|private)\s+)?sub\s+main(?:$|[\s(':]))"),
        QRegularExpression::CaseInsensitiveOption);
    return main.match(line).hasMatch();
}

// The line opens a procedure or class, or declares a script-level variable: inside a
// Sub Main it would be a syntax error, so a text holding one runs as it stands.
bool IsScriptLevelLine(const QString& line)
{
    static const QRegularExpression level(
        QStringLiteral(
            R"(^\s*(?:(?:public|private)\s+\S|(?:sub|function|class)\s+\S|property\s+(?:get|let|set)\s))"),
        QRegularExpression::CaseInsensitiveOption);
    return level.match(line).hasMatch();
}

// The line ends a Sub: one of its statements is End Sub. Words inside a string or a comment
// are no statement, or a plain text mentioning End Sub would be wrapped without its end.
bool IsEndSubLine(const QString& line)
{
    QString code;
    bool inString = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) inString = !inString;
        else if (inString) continue;
        else if (c == QLatin1Char('\'')) break;
        code += c;
    }
    static const QRegularExpression rem(QStringLiteral(R"((?:^|:)\s*rem(?:\s|$))"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch comment = rem.match(code);
    if (comment.hasMatch()) code.truncate(comment.capturedStart());
    static const QRegularExpression endSub(QStringLiteral(R"((?:^|:)\s*end\s+sub\b)"),
                                           QRegularExpression::CaseInsensitiveOption);
    return endSub.match(code).hasMatch();
}

} // namespace

CMacroDoc::CMacroDoc() { m_bRTF = FALSE; }

CMacroDoc::~CMacroDoc() = default;

CMacroView* CMacroDoc::GetMacroView() const
{
    for (CView* view : GetViews())
        if (auto* macroView = dynamic_cast<CMacroView*>(view))
            return macroView;
    return nullptr;
}

int CMacroDoc::GetLineCount() const
{
    CMacroView* view = GetMacroView();
    return view ? view->GetRichEditCtrl().GetLineCount() : 0;
}

BOOL CMacroDoc::InsertLine(int line, const QString& text, BOOL scroll)
{
    CMacroView* view = GetMacroView();
    if (!view)
        return TRUE;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    ctrl.HideSelection(true);
    if (line == -1)
        line = ctrl.GetLineCount() - 1;
    line = std::clamp(line, 0, ctrl.GetLineCount() - 1);
    const long start = ctrl.LineIndex(line);
    const long next = ctrl.LineIndex(line + 1);
    ctrl.SetSel(start, next < 0 ? -1 : next);
    const QString written = QString(m_indent, QLatin1Char(' ')) + text + QStringLiteral("\r\n");
    ctrl.ReplaceSel(written, false);
    ctrl.SetSel(start, start + written.size() - 1);
    ctrl.HideSelection(false);
    if (scroll) {
        const int first = ctrl.GetFirstVisibleLine();
        if (line < first) {
            ctrl.LineScroll(line - first);
        } else if (QTextEdit* edit = ctrl.widget()) {
            const int charHeight = std::max(1, QFontMetrics(edit->currentFont()).height());
            const int lastVisible = ctrl.GetRect().height() / charHeight + first - 1;
            if (line > lastVisible)
                ctrl.LineScroll(line - lastVisible);
        }
    }
    return TRUE;
}

BOOL CMacroDoc::AppendLine(const QString& text) { return InsertLine(-1, text, TRUE); }

QString& CMacroDoc::GetLine(QString& out, int line) const
{
    out.clear();
    CMacroView* view = GetMacroView();
    if (!view)
        return out;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    const int count = ctrl.GetLineCount();
    if (line > count - 1)
        line = count - 1;
    out = ctrl.GetLine(line - 1, kMaxLineChars);
    return out;
}

QString& CMacroDoc::GetText(QString& out) const
{
    CMacroView* view = GetMacroView();
    out = view ? view->GetRichEditCtrl().GetText() : QString();
    return out;
}

QString CMacroDoc::GetText() const
{
    QString text;
    return GetText(text);
}

void CMacroDoc::Indent() { m_indent += kIndentStep; }

void CMacroDoc::Outdent() { m_indent = std::max(m_indent - kIndentStep, 0); }

BOOL CMacroDoc::StartRecording()
{
    CMacroView* view = GetMacroView();
    if (!view)
        return FALSE;
    view->SetRecording(true);
    Outdent();
    Indent();
    return TRUE;
}

BOOL CMacroDoc::StopRecording()
{
    CMacroView* view = GetMacroView();
    if (!view)
        return FALSE;
    view->SetRecording(false);
    view->SetUseActiveWindow(false);
    Outdent();
    return TRUE;
}

void CMacroDoc::SetUseActiveWindow(BOOL on)
{
    if (CMacroView* view = GetMacroView())
        view->SetUseActiveWindow(on);
}

void CMacroDoc::InsertNewLine(int line, const QString& text)
{
    CMacroView* view = GetMacroView();
    if (!view)
        return;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    const long start = ctrl.LineIndex(line);
    ctrl.SetSel(start, start);
    ctrl.ReplaceSel(QString(m_indent, QLatin1Char(' ')) + text + QStringLiteral("\r\n"), false);
}

BOOL CMacroDoc::FinishScript()
{
    m_insertedLine = -1;
    CMacroView* view = GetMacroView();
    if (!view)
        return FALSE;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    int count = ctrl.GetLineCount();
    int mainLine = -1;
    int endLine = -1;
    bool hasText = false;
    bool scriptLevel = false;
    for (int i = 0; i < count; ++i) {
        const QString line = ctrl.GetLine(i, 4095);
        if (line == QLatin1String("\r\n"))
            continue;
        hasText = hasText || !IsBlankLine(line);
        scriptLevel = scriptLevel || IsScriptLevelLine(line);
        if (IsMainLine(line)) mainLine = i;
        if (IsEndSubLine(line)) endLine = i;
    }
    if (!hasText)
        return FALSE;
    // A plain script without a Sub Main of its own: its statements already run in order.
    if (mainLine < 0 && scriptLevel) return TRUE;

    // Only the recorder's own end statement is turned into a marker; a user's End Sub stays.
    if (endLine >= 0 && endLine < count - 2 &&
        ctrl.GetLine(endLine, 4095).trimmed() == QLatin1String(kEndLine)) {
        InsertLine(endLine, QString::fromLatin1(kRestartLine), FALSE);
        endLine = -1;
    }

    if (mainLine < 0) {
        // In front of the first statement, after a leading Option Explicit and comments.
        int at = 0;
        for (; at < count - 1; ++at) {
            const QString t = ctrl.GetLine(at, 4095).trimmed();
            const bool lead = t.isEmpty() || t.startsWith(QLatin1Char('\'')) ||
                              t.startsWith(QLatin1String("rem "), Qt::CaseInsensitive) ||
                              t.compare(QLatin1String("rem"), Qt::CaseInsensitive) == 0 ||
                              t.startsWith(QLatin1String("option explicit"), Qt::CaseInsensitive);
            if (!lead)
                break;
        }
        InsertNewLine(at, QString::fromLatin1(kSubMainLine));
        m_insertedLine = at;
        count = ctrl.GetLineCount();
        if (endLine >= at)
            ++endLine;
    }

    if (endLine < 0) {
        const QString last = ctrl.GetLine(count - 1);
        if (last.isEmpty()) {
            InsertLine(count - 1, QString(), FALSE);
        } else {
            // An unterminated last line only gets its line break; its text stays as it is.
            const long end = ctrl.GetTextLength();
            ctrl.SetSel(end, end);
            ctrl.ReplaceSel(QStringLiteral("\r\n"), false);
        }
        count = ctrl.GetLineCount();
        InsertLine(count - 1, QString::fromLatin1(kEndLine), FALSE);
    }
    return TRUE;
}

void CMacroDoc::MarkError(int line, int character)
{
    CMacroView* view = GetMacroView();
    if (!view)
        return;
    CFrameWnd* frame = view->GetParentFrame();
    if (frame && !frame->IsWindowVisible())
        frame->ShowWindow(SW_SHOW);
    view->SetColouringDeferred(false);
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    const long lineStart = ctrl.LineIndex(std::max(line, 0));
    if (lineStart < 0)
        return;
    const long from = lineStart + std::max(character, 0);
    const QString text = ctrl.GetText().replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const long blank = text.indexOf(QLatin1Char(' '), from);
    ctrl.SetSel(from, blank < 0 ? from : blank);
    if (QTextEdit* edit = ctrl.widget())
        edit->ensureCursorVisible();
    if (auto* child = dynamic_cast<CMDIChildWnd*>(frame))
        child->MDIActivate();
}

namespace {
int g_runs = 0;
} // namespace

bool CMacroDoc::AnyRunning() { return g_runs > 0; }

fw::BOOL CMacroDoc::RefuseWhileRunning() const
{
    if (!IsRunning())
        return TRUE;
    fw::AfxMessageBox(QStringLiteral("This macro is running. Press Esc to stop it first."),
                      fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return FALSE;
}

fw::BOOL CMacroDoc::CanCloseFrame(fw::CFrameWnd* frame)
{
    return RefuseWhileRunning() && CTextDoc::CanCloseFrame(frame);
}

// Only the user's own close is refused: the close-alls spare a running macro themselves.
void CMacroDoc::OnFileClose()
{
    if (RefuseWhileRunning())
        CTextDoc::OnFileClose();
}

com::HRESULT CMacroDoc::RunMacro()
{
    m_errorLine = -1;
    m_errorChar = -1;
    // The completion a run needs is not an edit of the user's: a file nobody changed is not
    // asked about, nor rewritten, when its run fails and the document stays open.
    const BOOL wasModified = IsModified();
    const BOOL finished = FinishScript();
    if (!wasModified)
        SetModifiedFlag(FALSE);
    if (!finished)
        return com::S_OK;
    const QString text = GetText();
    // The questions answered while the macro was recorded are answered so again.
    const fw::ScopedMacroAnswers answers(ui::RecordedAnswersIn(text));
    ++m_runDepth;
    ++g_runs;
    struct EndOfRun
    {
        int& depth;
        ~EndOfRun()
        {
            --depth;
            --g_runs;
        }
    } endOfRun{m_runDepth};

    // The host shows its own message when the engine cannot be made.
    auto host = std::make_unique<CPellamScriptEngine>(this);
    if (!host->Create(script::CLSID_VBScript))
        return com::E_FAIL;
    com::HRESULT hr = host->AddNamedItem(QStringLiteral("Application"), script::SCRIPTITEM_ISVISIBLE);
    if (com::SUCCEEDED(hr))
        hr = host->AddTypeLib(LIBID_PELLAM32Lib, kTypeLibMajor, kTypeLibMinor, 0);
    if (com::SUCCEEDED(hr)) {
        host->SetInsertedLine(m_insertedLine);
        hr = host->ParseScriptText(text);
        if (com::SUCCEEDED(hr))
            hr = host->Run();
        std::uint32_t context = 0;
        std::uint32_t line = 0;
        std::int32_t character = 0;
        if (com::FAILED(hr) && host->GetErrorInfo(&context, &line, &character) != com::S_OK) {
            m_errorLine = static_cast<int>(line);
            m_errorChar = character;
            MarkError(m_errorLine, m_errorChar);
        }
    }
    host->Close();
    return hr;
}

BOOL CMacroDoc::SaveModified()
{
    const ui::UnrecordedQuestion own;
    return CTextDoc::SaveModified();
}

BOOL CMacroDoc::OnNewDocument()
{
    if (!CTextDoc::OnNewDocument())
        return FALSE;
    AppendLine(QStringLiteral("Option Explicit"));
    AppendLine(QStringLiteral("Sub Main()"));
    Indent();
    for (const char* line : kNewMacroLines)
        AppendLine(QString::fromLatin1(line));
    Outdent();
    AppendLine(QStringLiteral("' Do Not Edit Above This Line!"));
    AppendLine(QLatin1Char('\'') + QStringLiteral("<>").repeated(39));
    Indent();
    SetModifiedFlag(TRUE);
    return TRUE;
}

BOOL CMacroDoc::OnSaveDocument(const QString& path)
{
    FinishScript();
    return CTextDoc::OnSaveDocument(path);
}

void CMacroDoc::OnCloseDocument()
{
    CMacroView* view = GetMacroView();
    if (view && view->IsRecording())
        view->SendMainCommand(ui::ID_MACRO_STOP_RECORDING);
    CTextDoc::OnCloseDocument();
}

CMacroDoc* CMacroDoc::OpenHidden(CDocTemplate* macroTemplate, const QString& path)
{
    if (!macroTemplate)
        return nullptr;
    auto* doc = dynamic_cast<CMacroDoc*>(macroTemplate->CreateNewDocument());
    if (!doc)
        return nullptr;
    // The text lives in the view, so the document needs its frame even when nobody sees it.
    const BOOL autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = FALSE;
    CFrameWnd* frame = macroTemplate->CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
        delete doc;
        return nullptr;
    }
    if (CMacroView* view = doc->GetMacroView()) view->SetColouringDeferred(true);
    if (!doc->OnOpenDocument(path)) {
        frame->DestroyWindow(); // the last view going closes the document
        return nullptr;
    }
    doc->SetPathName(path);
    macroTemplate->InitialUpdateFrame(frame, doc, FALSE);
    return doc;
}

QByteArray CMacroDoc::EncodeMacroText(const QString& text) { return text.toUtf8(); }

QString CMacroDoc::DecodeMacroText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    text.clear();
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += QChar(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return text;
}

BOOL CMacroDoc::Serialize(QIODevice& device, BOOL storing)
{
    CMacroView* view = GetMacroView();
    if (!view)
        return FALSE;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    if (storing)
        return device.write(EncodeMacroText(ctrl.GetText())) >= 0 ? TRUE : FALSE;
    const QByteArray bytes = device.readAll();
    QString text = DecodeMacroText(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    view->LoadText(text);
    return TRUE;
}

} // namespace automation
