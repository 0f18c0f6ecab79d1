// Macro editor view: editor set-up, colouring as the user types, the Macro commands.
#include "automation/macros/MacroView.h"

#include "automation/macros/MacroDoc.h"
#include "automation/macros/ScriptEngine.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/script/ActiveScript.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace fw;

namespace automation {

// Colours VBScript in the macro editor and carries out the commands to run, record and stop a
// macro. Edits arrive in OnTextChange, which picks the lines affected and passes them through
// FormatLines to FormatRange; that splits each line with Tokenise and repaints it only where its
// look differs. Two flags steer this: m_formattingOn holds colouring back while a word is being
// typed, and m_formattingBusy makes OnTextChange ignore changes the view makes itself. SetUpEditor
// must have filled the word table before words can be recognised. Commands go to the main window,
// or straight to the recorder when there is none.
IMPLEMENT_DYNCREATE(CMacroView, CTextView)

const CMacroView::TextStyle CMacroView::kStyles[StyleCount] = {
    {gdi::RGB(0, 128, 0), false},   // comment
    {gdi::RGB(255, 0, 255), false}, // number
    {gdi::RGB(255, 0, 0), false},   // string
    {gdi::RGB(0, 0, 255), false},   // keyword
    {gdi::RGB(0, 0, 0), true},      // constant
    {gdi::RGB(128, 0, 128), false}, // function
    {gdi::RGB(0, 0, 0), false},     // plain
};

namespace {

// The spelling here is the one Tokenise writes back when case fixing is on, so an entry's capitals
// matter although the lookup ignores case.
constexpr const char* kKeywords =
    " Call Const Dim Do Loop Erase Exit For To Step Next Each Function If Then Else On Error Resume Option "
    "Explicit Private Public Randomize ReDim Rem Select Case Set Sub End While Wend And Eqv Imp Is Mod Not Or "
    "Xor Preserve ";
constexpr const char* kFallbackConstants =
    "vbBlack vbRed vbGreen vbYellow vbBlue vbMagenta vbCyan vbWhite vbBinaryCompare vbTextCompare "
    "vbDatabaseCompare vbGeneralDate vbLongDate vbShortDate vbLongTime vbShortTime vbSunday vbMonday vbTuesday "
    "vbWednesday vbThursday vbFriday vbSaturday vbFirstJan1 vbFirstFourDays vbFirstFullWeek vbUseSystem "
    "vbUseSystemDayOfWeek vbObjectError vbOKOnly vbOKCancel vbAbortRetryIgnore vbYesNoCancel vbYesNo "
    "vbRetryCancel vbCritical vbQuestion vbExclamation vbInformation vbDefaultButton1 vbDefaultButton2 "
    "vbDefaultButton3 vbDefaultButton4 vbApplicationModal vbSystemModal vbCr vbCrLf vbFormFeed vbLf vbNewLine "
    "vbNullChar vbNullString vbTab vbVerticalTab vbEmpty vbNull vbInteger vbLong vbSingle vbDouble vbCurrency "
    "vbDate vbString vbObject vbError vbBoolean vbVariant vbDataObject vbDecimal vbByte vbArray ";
constexpr const char* kFallbackFunctions = " VarType IsEmpty IsNull LBound UBound Now InputBox MsgBox CreateObject TypeName ";
// The leading blank matters: SetWordLists appends this text directly to the constants, and without
// it the last constant and Empty could merge into one word.
constexpr const char* kLiteralConstants = " Empty False True Nothing Null ";

// A dot may start a word but not continue one, so obj.Select splits into obj and .Select. The
// second is looked up with its dot, misses the keyword Select, and a member name stays plain.
bool IsWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c == QLatin1Char('.'); }
bool IsWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Length of the decimal number at the start of text (digits, fraction, exponent).
int NumberLength(const QString& text, int from)
{
    int i = from;
    const int n = static_cast<int>(text.size());
    while (i < n && text[i].isDigit())
        ++i;
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit())
            ++i;
    }
    // An exponent counts only when a digit follows it. For 1.5e+3 the length is 6, while for 2e or
    // 2e+ it is 1 and the rest is scanned as separate text.
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        int j = i + 1;
        if (j < n && (text[j] == QLatin1Char('+') || text[j] == QLatin1Char('-')))
            ++j;
        if (j < n && text[j].isDigit()) {
            while (j < n && text[j].isDigit())
                ++j;
            i = j;
        }
    }
    return i - from;
}

} // namespace

CMacroView::CMacroView()
{
    MapCommand(ui::ID_MACRO_RUN, [this] { OnRunMacro(); });
    MapCommand(ui::ID_MACRO_RECORD, [this] { OnRecordMacro(); });
    MapCommand(ui::ID_MACRO_STOP, [this] { OnStopRecording(); });
    MapCommand(ui::ID_MACRO_USE_ACTIVE_WINDOW, [this] { OnUseActiveWindow(); });
    // The view that is recording keeps this command enabled; other views get it only while nothing
    // is being recorded.
    MapUpdate(ui::ID_MACRO_RECORD, [this](CCmdUI* cmdUI) {
        cmdUI->Enable(!ui::IsMacroRecording() || m_recording);
        cmdUI->SetCheck(m_recording ? 1 : 0);
    });
    MapUpdate(ui::ID_MACRO_RUN,
              [](CCmdUI* cmdUI) {
                  cmdUI->Enable(!ui::IsMacroRecording() && !ui::IsMacroRunning() && !CMacroDoc::AnyRunning());
              });
    MapUpdate(ui::ID_MACRO_STOP, [this](CCmdUI* cmdUI) { cmdUI->Enable(m_recording); });
    MapUpdate(ui::ID_MACRO_USE_ACTIVE_WINDOW, [this](CCmdUI* cmdUI) {
        cmdUI->Enable(m_recording);
        cmdUI->SetCheck(m_useActiveWindow ? 1 : 0);
    });

    MapMessage(WM_KEYDOWN, [this](WPARAM key, LPARAM) {
        // The selection is read before Default handles the key, because afterwards the caret may
        // already be on another line and the line it left could not be found.
        CRichEditCtrl ctrl = GetRichEditCtrl();
        long selStart = 0;
        long selEnd = 0;
        ctrl.GetSel(selStart, selEnd);
        const int startLine = ctrl.LineFromChar(selStart);
        const int endLine = ctrl.LineFromChar(selEnd);
        // Letters, digits, Backspace and Delete switch colouring off, so the change they cause
        // passes through OnTextChange uncoloured. Typing Dim leaves the word as it was; the blank
        // after it switches colouring on again and the whole line is coloured.
        const bool wordKey = (key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z) ||
                             key == Qt::Key_Backspace || key == Qt::Key_Delete;
        // Colouring waits for the end of a word, so typing stays smooth.
        m_formattingOn = !wordKey;
        Default();
        // The caret has left both ends of the old selection, for example by an arrow key or Enter.
        // The lines left behind are coloured now, since a word finished there may still be
        // waiting.
        if (ctrl.LineFromChar(-1) != startLine && ctrl.LineFromChar(-1) != endLine) {
            m_formattingOn = true;
            FormatLines(selStart, selEnd);
        }
        return LRESULT(0);
    });
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
        CRichEditCtrl ctrl = GetRichEditCtrl();
        long selStart = 0;
        long selEnd = 0;
        ctrl.GetSel(selStart, selEnd);
        // A click also ends a word. The old lines are coloured before Default moves the caret,
        // while the selection still points at them.
        m_formattingOn = true;
        FormatLines(selStart, selEnd);
        Default();
        UpdateLineColumnPane();
        return LRESULT(0);
    });
}

CMacroView::~CMacroView() = default;

// Gives null when the view has no document or one of another type, so callers must test the result
// before using it.
CMacroDoc* CMacroView::GetMacroDocument() const { return dynamic_cast<CMacroDoc*>(GetDocument()); }

int CMacroView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    SetUpEditor();
    return 0;
}

void CMacroView::SetUpEditor()
{
    CHARFORMAT cf;
    // CFM_BOLD is in the mask while dwEffects is 0, which turns bold off explicitly instead of
    // leaving it as it was.
    cf.dwMask = CFM_FACE | CFM_SIZE | CFM_CHARSET | CFM_BOLD;
    cf.szFaceName = QStringLiteral("Courier New");
    cf.yHeight = 200;
    cf.bCharSet = 238;
    cf.dwEffects = 0;
    GetRichEditCtrl().SetDefaultCharFormat(cf);
    if (QTextEdit* edit = GetRichEditCtrl().widget()) {
        QFont font = edit->font();
        // The hint and the fixed pitch steer Qt to another monospaced font when Courier New is not
        // installed, so columns still line up.
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
        edit->setFont(font);
    }

    m_caseSensitive = false;
    m_stringDelimiters = QStringLiteral("\"");
    m_commentChar = QLatin1Char('\'');
    // A null second character means that the first alone opens a comment; Tokenise asks for both
    // only when this one is set.
    m_commentChar2 = QChar();
    // This word must also be in the keyword list, because Tokenise compares it only after the
    // table has returned a keyword.
    m_commentWord = QStringLiteral("rem");
    m_keywords = QString::fromLatin1(kKeywords);

    QString constants;
    QString functions;
    // The language's own lists, registered by the script host on first use, so
    // the first macro window colours as every later one.
    if (!CScriptEngine::GetEngineGlobalNames(script::LIBID_VBScriptGlobals, &constants, &functions)) {
        constants = QString::fromLatin1(kFallbackConstants);
        functions = QString::fromLatin1(kFallbackFunctions);
    }
    SetWordLists(constants, functions);
}

void CMacroView::SetWordLists(const QString& constants, const QString& functions)
{
    // Reduces runs of white space to one blank and puts one blank at each end. Framing a framed
    // list changes nothing, so m_keywords can pass through here again on a later call.
    auto framed = [](QString list) {
        list = list.simplified();
        return QLatin1Char(' ') + list + QLatin1Char(' ');
    };
    m_keywords = framed(m_keywords);
    m_constants = framed(constants + QString::fromLatin1(kLiteralConstants));
    m_functions = framed(functions);
    m_keywordsLower = m_keywords.toLower();
    m_constantsLower = m_constants.toLower();
    m_functionsLower = m_functions.toLower();
    // One table for the colouring: a word found in an earlier list keeps that list's style.
    m_words.clear();
    const std::pair<const QString*, Style> lists[] = {
        {&m_constants, Constant}, {&m_functions, Function}, {&m_keywords, Keyword}};
    for (const auto& [list, style] : lists)
        for (const QString& word : list->split(QLatin1Char(' '), Qt::SkipEmptyParts))
            m_words.insert(word.toLower(), {word, style});
}

void CMacroView::OnInitialUpdate()
{
    CTextView::OnInitialUpdate();
    FormatAll();
}

void CMacroView::LoadText(const QString& text)
{
    CRichEditCtrl ctrl = GetRichEditCtrl();
    // While the flag is set OnTextChange returns at once, so the incoming text is not coloured
    // piece by piece; FormatAll below does it in one pass.
    m_formattingBusy = true;
    ctrl.SetText(text);
    m_formattingBusy = false;
    m_lastKind = None;
    // Must come before FormatAll: the last key pressed may have left colouring off, and
    // FormatRange would then do nothing.
    m_formattingOn = true;
    // A fresh text has nothing to undo; its colouring is no step of the user's either.
    QTextDocument* document = ctrl.widget() ? ctrl.widget()->document() : nullptr;
    // Switching undo off also empties Qt's undo stack, so Undo cannot bring back the previous
    // text. It is switched on again only after colouring, which therefore leaves no undo step.
    if (document) document->setUndoRedoEnabled(false);
    FormatAll();
    if (document) document->setUndoRedoEnabled(true);
    ctrl.SetSel(0, 0);
}

// Works through the control's selection and leaves it on the given range, so a caller that cares
// about the caret must put it back. An empty or reversed range is ignored.
void CMacroView::SetTextStyle(long first, long last, bool bold, gdi::COLORREF colour)
{
    if (last <= first)
        return;
    CRichEditCtrl ctrl = GetRichEditCtrl();
    ctrl.SetSel(first, last);
    CHARFORMAT cf;
    // The returned mask tells which attributes are the same over the whole selection. Only when
    // colour and weight are both uniform and already as wanted can the write be skipped; a mixed
    // range is always set.
    const DWORD uniform = ctrl.GetSelectionCharFormat(cf);
    if ((uniform & CFM_COLOR) && (uniform & CFM_BOLD) && !(cf.dwEffects & CFE_AUTOCOLOR) &&
        cf.crTextColor == colour && ((cf.dwEffects & CFE_BOLD) != 0) == bold)
        return;
    CHARFORMAT set;
    set.dwMask = CFM_COLOR | CFM_BOLD;
    set.crTextColor = colour;
    set.dwEffects = bold ? CFE_BOLD : 0;
    ctrl.SetSelectionCharFormat(set);
}

namespace {

// Text without an explicit foreground does not count as showing a style, even a black one, so
// fresh text is painted once and matches from then on.
bool Shows(const QTextCharFormat& f, const CMacroView::TextStyle& style)
{
    return f.hasProperty(QTextFormat::ForegroundBrush) &&
           f.foreground().color() == gdi::ToQColor(style.colour) &&
           (f.fontWeight() >= QFont::Bold) == style.bold;
}

QTextCharFormat FormatOf(const CMacroView::TextStyle& style)
{
    QTextCharFormat f;
    f.setForeground(gdi::ToQColor(style.colour));
    f.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    return f;
}

} // namespace

void CMacroView::Tokenise(const QString& line, int from, int to, std::vector<Token>& tokens,
                          std::vector<std::pair<int, QString>>& rewrites) const
{
    // Tokens are offsets within the line, added in ascending order and without overlap; whatever
    // lies between them is plain. FormatRange relies on this when it builds its runs.
    auto add = [&](int a, int b, Style s) { tokens.push_back({a, b, s}); };
    // The canonical spelling differs from the found word only in case, so it has the same length
    // and replacing it leaves later offsets valid: dim at 0 becomes Dim and the next token stays
    // where it was.
    auto rewrite = [&](int at, const QString& canonical) {
        if (m_fixCase && !m_caseSensitive && line.mid(at, canonical.size()) != canonical)
            rewrites.emplace_back(at, canonical);
    };
    int i = from;
    while (i < to) {
        const QChar c = line[i];
        const bool comment =
            c == m_commentChar && (m_commentChar2.isNull() || (i + 1 < to && line[i + 1] == m_commentChar2));
        if (comment) {
            add(i, to, Comment);
            i = to;
        } else if (m_stringDelimiters.contains(c)) {
            // A string without a closing quote runs to the end of the range. A doubled quote needs
            // no special case: "a""b" gives two touching strings, 0 to 3 and 3 to 6, which look
            // like one.
            const int close = static_cast<int>(line.indexOf(c, i + 1));
            const int end = (close >= 0 && close < to) ? close + 1 : to;
            add(i, end, String);
            i = end;
        } else if (c.isDigit()) {
            const int end = std::min(to, i + std::max(1, NumberLength(line, i)));
            add(i, end, Number);
            i = end;
        } else if (IsWordStart(c)) {
            // Digits inside a word are taken here, so the 1 in x1 is not coloured as a number.
            int end = i + 1;
            while (end < to && IsWordChar(line[end]))
                ++end;
            const QString word = line.mid(i, end - i);
            const auto known = m_words.constFind(word.toLower());
            if (known != m_words.cend()) {
                rewrite(i, known->entry);
                // The comparison is with the whole word, so Rem turns the rest of the line into a
                // comment while Remark does not. A rem in a string or after a comment mark is not
                // reached, as those are consumed first.
                if (known->style == Keyword && word.compare(m_commentWord, Qt::CaseInsensitive) == 0) {
                    add(i, to, Comment);
                    i = to;
                    continue;
                }
                add(i, end, known->style);
            }
            i = end;
        } else {
            ++i;
        }
    }
}

void CMacroView::FormatRange(long first, long last)
{
    // While colouring is off or deferred the request is dropped, not queued. The lines stay as
    // they are until a later call covers them.
    if (!m_formattingOn || m_colouringDeferred || last <= first) return;
    QTextEdit* edit = GetRichEditCtrl().widget();
    if (!edit) return;
    QTextDocument* document = edit->document();
    // Stays set until after endEditBlock, because Qt reports the grouped changes when the block
    // ends and OnTextChange must ignore them too.
    m_formattingBusy = true;
    // Colouring, and the spelling it gives keywords, is the view's and no edit of the user's:
    // a macro nobody edited closes without asking to be saved.
    fw::CDocument* owner = GetDocument();
    const bool ownerModified = owner && owner->IsModified();
    const bool updates = edit->updatesEnabled();
    edit->setUpdatesEnabled(false);
    const QTextCursor shown = edit->textCursor();
    bool rewritten = false;

    // Tokens never run past a line, so each line is walked and compared on its own, and only
    // a line whose colours differ from its tokens' is touched. One edit block: Qt lays the
    // document out once, not once per token.
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    std::vector<Token> tokens;
    std::vector<Token> runs;
    std::vector<std::pair<int, QString>> rewrites;
    for (QTextBlock block = document->findBlock(static_cast<int>(first));
         block.isValid() && block.position() < last; block = block.next()) {
        const int at = block.position();
        const QString line = block.text();
        // Clips the range to this line. With the block at 100 holding 20 characters, first 105 and
        // last 400, from is 5 and to is 20; empty lines are skipped.
        const int from = std::max(0, static_cast<int>(first) - at);
        const int to = std::min(static_cast<int>(line.size()), static_cast<int>(last) - at);
        if (to <= from) continue;
        tokens.clear();
        rewrites.clear();
        Tokenise(line, from, to, tokens, rewrites);
        for (const auto& [offset, canonical] : rewrites) {
            cursor.setPosition(at + offset);
            cursor.setPosition(at + offset + static_cast<int>(canonical.size()), QTextCursor::KeepAnchor);
            cursor.insertText(canonical);
            rewritten = true;
        }

        // Runs of the line as it should look: the tokens with plain text between them, one run
        // per style change. The line is left alone when each of its fragments lies within one
        // run and shows that run's style.
        runs.clear();
        int runEnd = from;
        // Joins touching pieces of one style and drops empty ones. For Dim x the runs are 0 to 3
        // keyword and 3 to 5 plain.
        auto addRun = [&](int a, int b, Style style) {
            if (b <= a) return;
            if (!runs.empty() && runs.back().style == style && runs.back().last == a)
                runs.back().last = b;
            else
                runs.push_back({a, b, style});
        };
        for (const Token& t : tokens) {
            addRun(runEnd, t.first, Plain);
            addRun(t.first, t.last, t.style);
            runEnd = t.last;
        }
        addRun(runEnd, to, Plain);
        // A line with a respelled word is always repainted, without comparing its fragments.
        bool differs = !rewrites.empty();
        // Fragments and runs both go left to right, so the run index only moves forward and the
        // line is compared in one pass. A fragment 0 to 5 against runs 0 to 3 and 3 to 5 reaches
        // past its run, so the line differs.
        std::size_t run = 0;
        for (auto it = block.begin(); !differs && !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(from, fragment.position() - at);
            const int b = std::min(to, fragment.position() + fragment.length() - at);
            if (a >= b) continue;
            while (run < runs.size() && runs[run].last <= a)
                ++run;
            differs = run == runs.size() || runs[run].first > a || runs[run].last < b ||
                      !Shows(fragment.charFormat(), kStyles[runs[run].style]);
        }
        if (!differs) continue;
        cursor.setPosition(at + from);
        cursor.setPosition(at + to, QTextCursor::KeepAnchor);
        // setCharFormat replaces all character properties of the range, which clears leftover
        // formatting; the tokens then merge only colour and weight on top. The order matters, as
        // plain applied last would wipe the tokens out.
        cursor.setCharFormat(FormatOf(kStyles[Plain]));
        for (const Token& t : tokens) {
            if (t.style == Plain) continue;
            cursor.setPosition(at + t.first);
            cursor.setPosition(at + t.last, QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(FormatOf(kStyles[t.style]));
        }
    }
    cursor.endEditBlock();

    if (rewritten) {
        QTextCursor restored = edit->textCursor();
        restored.setPosition(shown.anchor());
        restored.setPosition(shown.position(), QTextCursor::KeepAnchor);
        edit->setTextCursor(restored);
    }
    // Restores the earlier state instead of switching updates on, so a caller that had disabled
    // them keeps them disabled.
    edit->setUpdatesEnabled(updates);
    // Clears the flag only if the document was unmodified on entry; a user's unsaved edit stays
    // marked.
    if (owner && !ownerModified) owner->SetModifiedFlag(FALSE);
    m_formattingBusy = false;
}

void CMacroView::SetColouringDeferred(bool deferred)
{
    if (m_colouringDeferred == deferred) return;
    m_colouringDeferred = deferred;
    // Which lines changed in the meantime was not recorded, so the whole text is coloured once
    // when deferral ends.
    if (!deferred && m_formattingOn) FormatAll();
}

// Widens the range to whole lines, because a quote or comment mark earlier in a line decides the
// colour of what follows it.
void CMacroView::FormatLines(long first, long last)
{
    CRichEditCtrl ctrl = GetRichEditCtrl();
    const long length = ctrl.GetTextLength();
    // First is limited to the text, then last to between first and the end, so a reversed range
    // shrinks to the line of first. With length 50, a range of 60 to 70 becomes 50 to 50.
    first = std::clamp(first, 0L, length);
    last = std::clamp(last, first, length);
    const long start = ctrl.LineIndex(ctrl.LineFromChar(first));
    const long lastLineStart = ctrl.LineIndex(ctrl.LineFromChar(last));
    const long end = lastLineStart + ctrl.LineLength(lastLineStart);
    FormatRange(std::max(start, 0L), std::min(end, length));
}

void CMacroView::FormatAll() { FormatRange(0, GetRichEditCtrl().GetTextLength()); }

void CMacroView::OnTextChange(const EditChange& change)
{
    if (m_formattingBusy || change.kind == EditKind::Format)
        return;
    switch (change.kind) {
    case EditKind::Typed:
        m_lastKind = Typed;
        break;
    case EditKind::DeleteKey:
        m_lastKind = DeleteKey;
        break;
    case EditKind::BackspaceKey:
        m_lastKind = BackspaceKey;
        break;
    case EditKind::Cut:
        m_lastKind = Cut;
        break;
    case EditKind::Paste:
        // Only a paste that directly follows a cut counts as its second half. Any other edit in
        // between has replaced Cut in m_lastKind by the time the paste arrives.
        m_lastKind = m_lastKind == Cut ? PasteAfterCut : Paste;
        break;
    default:
        m_lastKind = OtherKey;
        break;
    }
    // Keeps the place of the previous change before it is overwritten. For a paste after a cut
    // this is where the text was cut, and the members are left untouched.
    const long cutPlaceFirst = m_changeFirst;
    const long cutPlaceLast = m_changeLast;
    if (m_lastKind != PasteAfterCut) {
        m_changeFirst = change.position;
        m_changeLast = change.position + change.added;
    }

    CRichEditCtrl ctrl = GetRichEditCtrl();
    long selStart = 0;
    long selEnd = 0;
    ctrl.GetSel(selStart, selEnd);
    // A paste that added nothing has no pasted lines of its own, so it is handled as an ordinary
    // paste.
    if (m_lastKind == PasteAfterCut && selStart == selEnd && change.added == 0)
        m_lastKind = Paste;
    switch (m_lastKind) {
    case None:
    case DeleteKey:
    case BackspaceKey:
    case Cut:
        FormatLines(selStart, selEnd);
        break;
    case Typed:
    case Paste:
        // The caret stands after the inserted text, so starting at the change's position takes in
        // all lines of a paste, not only the last.
        FormatLines(std::min(m_changeFirst, selStart), selEnd);
        break;
    case PasteAfterCut: {
        // The pasted lines, then the line the text was cut from.
        FormatLines(change.position, change.position + change.added);
        // The cut place moves by the pasted length when the paste lies at or before it. After a
        // cut at 40, pasting 5 characters at 10 moves it to 45; pasting at 60 leaves it at 40.
        const long cutAt = change.position <= cutPlaceFirst ? cutPlaceLast + change.added : cutPlaceFirst;
        FormatLines(cutAt, cutAt);
        break;
    }
    default:
        FormatAll();
        break;
    }
    m_lastKind = None;
    // Cut is the one kind carried over to the next call, where the paste is matched against it.
    if (change.kind == EditKind::Cut)
        m_lastKind = Cut;
    CTextView::OnTextChange(change);
}

void CMacroView::SendMainCommand(UINT id)
{
    if (CWnd* main = AfxGetMainWnd(); main && main->IsWindow()) {
        // SendMessage returns only after the command has been handled, so callers may read the
        // recorder's state right afterwards, as OnRecordMacro does.
        main->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        return;
    }
    // No main window (a macro window used on its own): the recorder's handlers directly.
    switch (id) {
    case ui::ID_MACRO_RECORD_KEYSTROKE:
        ui::StartRecordingInto(GetMacroDocument());
        break;
    case ui::ID_MACRO_STOP_RECORDING:
        ui::OnStopRecording();
        break;
    case ui::ID_MACRO_TOGGLE_ACTIVE_WINDOW:
        ui::OnUseActiveWindow();
        break;
    case ui::ID_MACRO_ALT_MODE:
        ui::OnToggleMacroAltMode();
        break;
    default:
        break;
    }
}

namespace {
// Shared by all macro views. Each hook may be empty and is tested before it is called.
CMacroView::FrameHooks g_frameHooks;
}

void CMacroView::SetFrameHooks(FrameHooks hooks) { g_frameHooks = std::move(hooks); }

void CMacroView::RefocusLastDataWindow()
{
    // Without a hook, or with a window that no longer exists, the focus stays where it is and no
    // messages are pumped.
    CWnd* window = g_frameHooks.lastDataWindow ? g_frameHooks.lastDataWindow() : nullptr;
    if (!window || !window->IsWindow())
        return;
    window->SetFocus();
    window->ShowWindow(SW_SHOW);
    window->BringWindowToTop();
    if (auto* child = dynamic_cast<CMDIChildWnd*>(window))
        child->MDIActivate();
    // Lets the pending activation and paint messages run before the caller goes on, so a macro
    // starts with the data window in front.
    if (CWinApp* app = AfxGetApp())
        app->PumpWaitingMessages();
}

void CMacroView::OnRunMacro()
{
    if (CMacroDoc::AnyRunning())
        return;
    // Recording is stopped first, so the macro's own actions are not recorded.
    SendMainCommand(ui::ID_MACRO_STOP_RECORDING);
    // Sent once before and once after the run. An exit added between the two must still send the
    // second.
    SendMainCommand(ui::ID_MACRO_ALT_MODE);
    if (CWinApp* app = AfxGetApp())
        app->PumpWaitingMessages();
    if (CMacroDoc* doc = GetMacroDocument()) {
        // The path is kept first: a macro may close its own window.
        const QString path = doc->GetPathName();
        RefocusLastDataWindow();
        doc->RunMacro();
        // The result of the run does not matter here: a macro that failed is listed too. The path
        // is compared in lower case, so Test.VBS qualifies, while an empty path does not.
        if (path.toLower().contains(QLatin1String(".vbs")) && g_frameHooks.addRecentMacro)
            g_frameHooks.addRecentMacro(path);
    }
    SendMainCommand(ui::ID_MACRO_ALT_MODE);
}

void CMacroView::OnRecordMacro()
{
    SendMainCommand(ui::ID_MACRO_RECORD_KEYSTROKE);
    // Asks the recorder instead of assuming success, so the flag stays false when recording did
    // not start or goes into another document. The second test also covers the case where both
    // pointers are null.
    m_recording = ui::GetRecordingMacroDoc() == GetMacroDocument() && ui::IsMacroRecording();
    RefocusLastDataWindow();
}

void CMacroView::OnStopRecording()
{
    SendMainCommand(ui::ID_MACRO_STOP_RECORDING);
    m_recording = false;
    m_useActiveWindow = false;
}

void CMacroView::OnUseActiveWindow() { SendMainCommand(ui::ID_MACRO_TOGGLE_ACTIVE_WINDOW); }

} // namespace automation
