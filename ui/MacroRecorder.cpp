// The macro-line recorder: line generation from macro maps, value fetching and rendering,
// program-wide recording state and the recording command handlers. UI thread only.
#include "ui/MacroRecorder.h"

#include "platform/com/ClassRegistry.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/DocTemplate.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/View.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/CLocale.h"
#include "ui/TypeLibIds.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QSpinBox>
#include <QTextEdit>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>

namespace ui {

namespace {

// Kinds of recordable objects, tested in this order; the prefix starts their variables.
struct KindEntry {
    const char* className;
    const char* prefix;
};
// GetObjectVarName takes the first row whose name occurs in the object's class chain, so the order
// matters when a chain holds two of these names.
constexpr KindEntry kKinds[] = {
    {"CQVDialog", "Dlg"}, {"CQVPropSheet", "Sheet"}, {"CQVPropPage", "Page"},
    {"CPellamDoc", "Doc"}, {"CSplitFrame", "Wnd"},
};
// Stands in for a null class name, which gives Obj1, Obj2 and so on.
constexpr KindEntry kNoClassKind{"NOCLASS", "Obj"};

// One instance serves the whole program without a lock; ObserveAnswer brings answers from other
// threads over to the application's thread before they touch it.
struct RecorderState {
    // This flag, not the document pointer, says that a recording runs: OnStopRecording leaves the
    // pointer set.
    bool recordingOn = false;
    // Its address is registered with the document as a watcher, so it can turn null while
    // recordingOn is still true. The functions that write lines test both.
    IRecordingDoc* recordingDoc = nullptr;
    bool useActiveWindowOn = false;
    bool altModeOn = false;
    QString currentObjectName;
    // Set together with a fresh current object name. The first line that assigns this object
    // writes its Dim and clears the flag.
    bool newObjectPending = false;
    QString lastVarName;
    QString lastObjectName;
    // Number of the next variable; the newest one is varCounter - 1. Starting a recording sets
    // neither this nor the kind counters back, so names keep rising from one recording to the
    // next.
    int varCounter = 1;
    // Last number used for a prefix, so Doc1 and Wnd1 are counted apart.
    std::map<QString, int> kindCounters;
    // Questions answered since the last line, written in front of the next one.
    std::vector<fw::RecordedAnswer> pendingAnswers;
    // A depth rather than a flag, so UnrecordedQuestion objects can nest; answers are kept again
    // when it is back at 0.
    int unrecordedQuestions = 0;
    // Open holds, innermost last: a sheet's lines waiting for its OK.
    struct Hold
    {
        // Compared as an address and not followed; HoldLines and EndHeldLines must be given the
        // same one.
        const void* owner;
        QStringList lines;
    };
    std::vector<Hold> holds;
};

RecorderState& State()
{
    // The static keeps one address for the life of the program, which StartRecordingInto relies on
    // when it hands &recordingDoc to the document.
    static RecorderState state;
    return state;
}

struct AnswerWord {
    int answer;
    const char* word;
};
// Used in both directions: AnswerCommentLine turns a code into its word and RecordedAnswersIn
// turns the word back. Changing a word makes answers in macros already recorded unreadable.
constexpr AnswerWord kAnswerWords[] = {{fw::IDOK, "OK"},       {fw::IDCANCEL, "Cancel"}, {fw::IDABORT, "Abort"},
                                       {fw::IDRETRY, "Retry"}, {fw::IDIGNORE, "Ignore"}, {fw::IDYES, "Yes"},
                                       {fw::IDNO, "No"}};

// A line goes to the innermost hold, else to the document.
void WriteLine(IRecordingDoc* doc, const QString& text)
{
    // While a hold is open the document is not touched, so dropping the hold drops its lines. With
    // neither a hold nor a document the text is lost.
    RecorderState& s = State();
    if (!s.holds.empty())
        s.holds.back().lines << text;
    else if (doc)
        doc->AppendLine(text);
}

// The answers given since the last line go in front of the line about to be written.
void WritePendingAnswers(IRecordingDoc* doc)
{
    RecorderState& s = State();
    // The list is emptied before anything is written, so an answer is used once, and without a
    // document it is dropped.
    std::vector<fw::RecordedAnswer> answers;
    answers.swap(s.pendingAnswers);
    if (!doc) return;
    for (const fw::RecordedAnswer& a : answers)
        WriteLine(doc, AnswerCommentLine(a.answer, a.text));
}

void KeepAnswer(const fw::MessageBoxRecord& box)
{
    RecorderState& s = State();
    // A box with a single button leaves no choice to record, and a count above 0 mutes the
    // questions asked inside an UnrecordedQuestion scope.
    if (!s.recordingOn || s.unrecordedQuestions > 0 || fw::ButtonsOf(box.type).size() < 2) return;
    // Asked again before any line was written: the earlier step came to nothing, and the
    // later answer is the one the step that follows was given.
    std::erase_if(s.pendingAnswers, [&](const fw::RecordedAnswer& a) { return a.text == box.text; });
    s.pendingAnswers.push_back({box.text, box.answer});
}

// A box may be answered on another thread, while the state belongs to the application's thread.
// The record is captured by value because the queued call runs after this function has returned.
void ObserveAnswer(const fw::MessageBoxRecord& box)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        KeepAnswer(box);
        return;
    }
    QMetaObject::invokeMethod(app, [box] { KeepAnswer(box); }, Qt::QueuedConnection);
}

// Compares names from the object's own class towards the root. A root class may give itself as its
// base, and without the second test the walk would then not end.
bool ClassChainHas(const fw::CObject* object, const char* className)
{
    for (const fw::CRuntimeClass* c = object->GetRuntimeClass(); c; c = c->m_pBaseClass) {
        if (std::strcmp(c->m_lpszClassName, className) == 0)
            return true;
        if (c->m_pBaseClass == c)
            break;
    }
    return false;
}

// Null stands both for an owner without a window and for an id without a control; GetControlValue
// then reports the argument as not fetched.
QWidget* ControlOf(MacroRecorder& owner, std::uint32_t id)
{
    fw::CWnd* window = owner.GetRecorderWindow();
    if (!window)
        return nullptr;
    if (auto* dialog = dynamic_cast<fw::CDialog*>(window))
        return dialog->GetControl(id);
    fw::CWnd* child = window->GetDlgItem(id);
    return child ? child->GetSafeHwnd() : nullptr;
}

QString ControlText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* edit = qobject_cast<QTextEdit*>(control))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->text();
    // A widget of another kind is asked for its text property; if it has none, the invalid variant
    // gives an empty string.
    return control->property("text").toString();
}

// The leading unsigned number of a text, as the dialog manager reads an edit.
std::uint32_t UnsignedOf(const QString& text)
{
    // Stops at the first character that is no digit: "12ab" gives 12, "-5" and empty text give 0.
    // The value wraps at 32 bits, so "4294967297" gives 1.
    const QString t = text.trimmed();
    std::uint32_t value = 0;
    for (QChar c : t) {
        if (!c.isDigit())
            break;
        value = value * 10 + static_cast<std::uint32_t>(c.digitValue());
    }
    return value;
}

// Reads one value of the code's form at address.
MacroValue ReadAt(const char* address, std::uint32_t code, std::uint32_t type)
{
    if (!address)
        return {};
    // Here the address must hold a live QString; the forms below are read as plain bytes.
    if (type & MMT_STRING_OBJECT)
        return MacroValue::Text(*reinterpret_cast<const QString*>(address));
    // The bytes are copied into a variable of the wanted type, so the address needs no particular
    // alignment.
    auto load = [address](auto sample) {
        decltype(sample) v;
        std::memcpy(&v, address, sizeof v);
        return v;
    };
    switch (code) {
    case MMT_BOOL:
    case MMT_BOOL2:
        return MacroValue::Text(load(std::int32_t{}) ? QStringLiteral("True") : QStringLiteral("False"));
    case MMT_PCHAR:
        return MacroValue::Int(static_cast<unsigned char>(*address));
    case MMT_PU16:
        return MacroValue::Int(load(std::uint16_t{}));
    case MMT_PI32:
    case MMT_PI32B:
        return MacroValue::Int(load(std::int32_t{}));
    case MMT_PTEXT:
        return MacroValue::Text(QString::fromUtf8(address));
    case MMT_PF32:
        return MacroValue::Real(load(float{}));
    case MMT_PF64:
        return MacroValue::Real(load(double{}));
    default:
        break;
    }
    // For the codes left over, the low nibble gives the width and the next one the form: 0x12 is
    // two bytes read signed, 0x02 two bytes unsigned, 0x28 eight bytes read as a double.
    switch (type & MMT_SIZE_MASK) {
    case 1:
        return MacroValue::Int(static_cast<unsigned char>(*address));
    case 2:
        return (code & 0x10) ? MacroValue::Int(load(std::int16_t{})) : MacroValue::Int(load(std::uint16_t{}));
    case 4:
        if ((code & 0xF0) == 0x20)
            return MacroValue::Real(load(float{}));
        return (code & 0x10) ? MacroValue::Int(load(std::int32_t{})) : MacroValue::Int(load(std::uint32_t{}));
    case 8:
        if ((code & 0xF0) == 0x20)
            return MacroValue::Real(load(double{}));
        return MacroValue::Int(load(std::int64_t{}));
    default:
        return {};
    }
}

// A member (or pointed-to) value of the owner at offset.
MacroValue MemberValue(MacroRecorder& owner, std::intptr_t offset, std::intptr_t extra, std::uint32_t type)
{
    // The offset counts from the address RecorderObject answers, so a table must be built for that
    // very type; nothing here can check it.
    const char* address = static_cast<const char*>(owner.RecorderObject()) + offset;
    if (type & MMT_INDIRECT) {
        const char* pointer = nullptr;
        // The member is itself a pointer here. extra is added to the address it holds, not to the
        // member's own place, and a null pointer gives an empty value.
        std::memcpy(&pointer, address, sizeof pointer);
        if (!pointer)
            return {};
        address = pointer + extra;
    }
    return ReadAt(address, type & MMT_CODE_MASK, type);
}

// Answers false on each path, so the argument counts as fetched even without a matching row. It is
// then an empty value, and as the entry's own MMT_TABLE has no text form, nothing is written for
// it.
bool TableValue(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    const MacroArgRow* rows = owner.GetArgumentTable();
    if (!rows)
        return false;
    const MacroArgRow* row = rows;
    // The search uses the entry's firstId, not the command that came in, so the commands of a
    // range share the rows of its first id.
    while (row->commandId != 0 && row->commandId != fetch.entry.firstId)
        ++row;
    if (row->commandId == 0) {
        out = {};
        return false;
    }
    // Argument 2 is the third row from the first match. The loop watches for the end of the table
    // but not for a change of command, so argCount must not exceed the rows the command has.
    for (int k = 0; k < fetch.argNumber; ++k) {
        if (row->commandId == 0)
            break;
        ++row;
    }
    if (row->commandId == 0) {
        out = {};
        return false;
    }
    // The row's type takes the place of the entry's, so the arguments of one command can have
    // different forms.
    fetch.outType = row->type;
    if (row->enumName)
        fetch.enumName = row->enumName;
    const std::uint32_t code = row->type & MMT_CODE_MASK;
    // The flags are tested in a fixed order: slot, word, variable name. A row with none of them is
    // an offset into the object, read as a member.
    if (row->rowFlags & MAR_NAME_SLOT)
        out = MacroValue::Text(owner.GetNameAt(static_cast<int>(row->value)));
    else if (row->rowFlags & MAR_WORD)
        out = (row->type & MMT_POINTER) ? ReadAt(static_cast<const char*>(row->pointer), code, row->type)
                                       : MacroValue::Int(static_cast<std::int32_t>(row->value));
    else if (row->rowFlags & MAR_VAR_NAME)
        out = MacroValue::Text((row->rowFlags & MAR_LAST_OBJECT) ? GetLastObjectVarName()
                                                                 : VarNameFromIndex(static_cast<int>(row->value)));
    else
        out = MemberValue(owner, row->value, row->extra, row->type);
    return false;
}

QString Printf(const char* format, auto value)
{
    // The size passed to snprintf bounds the result, so longer text is cut at 511 bytes.
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromUtf8(buffer);
}

// C-locale "%g" of a double.
QString FormatG(double v) { return QString::fromStdString(win32::FormatC("%g", v)); }

// C-locale formatting of one double with a conversion built at run time.
QString FormatDouble(const std::string& fmtSpec, double v) { return QString::fromStdString(win32::FormatC(fmtSpec.c_str(), v)); }

// Renders one argument by its type word.
QString Render(MacroRecorder& owner, const MacroMapEntry& e, std::uint32_t type, const char* enumName,
               const MacroValue& v, int argNumber)
{
    // Quotes are left off when the type asks for it, when the entry is raw, or when an assignment
    // gets its value from a provider, whose text then goes in as it stands.
    const bool bare = (type & MMT_BARE) || (e.flags & MMF_RAW) || ((e.flags & MMF_ASSIGN) && e.argumentProvider);
    const QString text = v.kind == MacroValue::Kind::Text ? v.text : QString();
    switch (type & MMT_CODE_MASK) {
    case MMT_U8:
    case MMT_U16:
    case MMT_EDIT_U16:
        // The cast goes to 32 unsigned bits, so -1 is written as 4294967295, while the signed
        // codes below write -1.
        return QString::number(static_cast<std::uint32_t>(v.i));
    case MMT_U32:
    case MMT_COMBO_DATA:
        return QString::number(static_cast<std::uint32_t>(v.i));
    case MMT_I16:
    case MMT_I32:
    case MMT_PU16:
    case MMT_PI32:
    case MMT_PI32B:
    case MMT_SPIN_POS:
    case MMT_TRACKBAR_POS:
        return QString::number(static_cast<std::int32_t>(v.i));
    case MMT_EDIT_UINT:
        return QString::number(static_cast<std::int32_t>(v.i));
    case MMT_F32:
    case MMT_F64:
    case MMT_PF32:
    case MMT_PF64:
    case MMT_EDIT_DOUBLE:
        // A provider may answer an integer for a floating type, so the value's kind decides which
        // member is read.
        return FormatG(v.kind == MacroValue::Kind::Integer ? static_cast<double>(v.i) : v.d);
    case MMT_PCHAR:
        return QString(QChar(static_cast<char16_t>(v.i)));
    case MMT_PTEXT:
    case MMT_LIST_TEXT:
    case MMT_COMBO_TEXT:
    case MMT_EDIT_TEXT:
        return bare ? text : QuoteMacroText(text);
    case MMT_VAR_NAME:
        // The fetched value is not used: argument 0 names the newest variable and argument 1 the
        // one before it.
        return VarNameFromIndex(argNumber);
    case MMT_BOOL:
    case MMT_BOOL2:
    case MMT_CHECK:
        // ReadAt and GetControlValue answer booleans as finished words; an integer from a provider
        // is turned into a word here.
        if (v.kind == MacroValue::Kind::Text)
            return text;
        return v.i ? QStringLiteral("True") : QStringLiteral("False");
    case MMT_OBJECT_NAME:
        return (type & MMT_SELF_NAME) ? owner.GetObjectName() : GetLastObjectVarName();
    case MMT_ENUM:
    case MMT_COMBO_ENUM:
        return EnumConstantName(enumName, static_cast<std::int32_t>(v.i));
    default:
        return {};
    }
}

// The help text: the entry's printf format over the fetched values, in order.
QString FormatHelp(const char* format, const std::vector<MacroValue>& values)
{
    QString out;
    std::size_t next = 0;
    const char* p = format;
    while (*p) {
        if (*p != '%') {
            const char* start = p;
            while (*p && *p != '%')
                ++p;
            out += QString::fromUtf8(start, static_cast<int>(p - start));
            continue;
        }
        if (p[1] == '%') {
            out += QLatin1Char('%');
            p += 2;
            continue;
        }
        // The flags, width and precision are collected here and the conversion letter is added
        // below, so "%5.2f" reaches FormatDouble whole.
        std::string fmtSpec = "%";
        ++p;
        while (*p && std::strchr("-+ #0123456789.", *p))
            fmtSpec += *p++;
        while (*p && std::strchr("hlLqjzt", *p))
            ++p; // length modifiers: the value's own width is used
        // A percent sign that ends the format counts as %s.
        const char conversion = *p ? *p++ : 's';
        // Conversions take the values in order; one without a value gets an empty MacroValue
        // instead of reading past the end of the list.
        const MacroValue v = next < values.size() ? values[next] : MacroValue{};
        ++next;
        switch (conversion) {
        case 'd':
        case 'i':
            // Integers are passed as 64 bits, so "ll" goes in whatever length the format named:
            // "%5d" runs as "%5lld".
            out += Printf((fmtSpec + "lld").c_str(), static_cast<long long>(v.i));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            // Cut to 32 bits first, so -1 under %x gives eight f's rather than sixteen.
            out += Printf((fmtSpec + "ll" + conversion).c_str(), static_cast<unsigned long long>(v.i) & 0xFFFFFFFFull);
            break;
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
            // FormatDouble uses the C locale, so the decimal point does not follow the user's
            // settings.
            out += FormatDouble(fmtSpec + conversion,
                                       v.kind == MacroValue::Kind::Integer ? static_cast<double>(v.i) : v.d);
            break;
        case 'c':
            out += QChar(static_cast<char16_t>(v.i));
            break;
        default:
            out += v.kind == MacroValue::Kind::Text ? v.text : QString::number(v.i);
            break;
        }
    }
    // A comment never spans lines: the line must replay as one statement.
    out.replace(QRegularExpression(QStringLiteral("[\r\n]+")), QStringLiteral(" "));
    return out;
}

// The last line written where the next one goes: a hold's own lines only, since a held
// line never replaces or repeats one written before the hold.
QString LastMacroLine(IRecordingDoc* doc)
{
    QString line;
    if (const RecorderState& s = State(); !s.holds.empty())
        line = s.holds.back().lines.isEmpty() ? QString() : s.holds.back().lines.back();
    else
        doc->GetLine(line, doc->GetLineCount());
    // Leading spaces and line breaks are taken off so that the result can be compared with a line
    // as WriteEntry builds it.
    int start = 0;
    while (start < line.size() && line[start] == QLatin1Char(' '))
        ++start;
    line = line.mid(start);
    const int cut = line.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
    return cut >= 0 ? line.left(cut) : line;
}

// Writes the line of one matching entry; FALSE when an argument was fetched.
bool WriteEntry(const MacroMapEntry& e, MacroRecorder& owner, QString& obj, std::uint32_t id, int entryNumber)
{
    // The line grows from head to arguments, closing bracket and help text. It then replaces the
    // last line, is dropped as a repeat, or is appended. The early returns of true write no line
    // for the entry.
    RecorderState& s = State();
    IRecordingDoc* doc = s.recordingDoc;
    // The declaration comes before the rest because it may give the object the name the head
    // needs, and because LastMacroLine must see a line it writes.
    if (owner.NeedsDeclaration() && !owner.IsDeclared()) {
        owner.RecordDeclaration(nullptr);
        obj = owner.GetObjectName();
        owner.SetDeclared(true);
    }
    const QString target = e.objectName ? QString::fromUtf8(e.objectName) : obj;
    const QString lastLine = LastMacroLine(doc);
    const QString method = QString::fromUtf8(e.methodName ? e.methodName : "");
    auto named = [&](const QString& fallback) {
        return (e.flags & MMF_NAMED_OBJECT) ? owner.GetNameAt(e.nameIndex) : fallback;
    };

    QString line;
    // Assignments of objects use Set: a new object gives "Dim Obj1: Set Obj1 =", one already
    // declared just "Set Obj1 =".
    if ((e.flags & MMF_ASSIGN) && (e.flags & MMF_OBJECT)) {
        QString v;
        QString d;
        if (e.flags & MMF_PROPERTY) {
            if (owner.GetObjectName().isEmpty())
                return true;
            v = owner.GetObjectName() + QLatin1Char('.') + method;
        } else if (e.flags & MMF_CURRENT_OBJECT) {
            v = GetCurrentObjectName();
            if (v.isEmpty()) {
                v = MakeMacroObjectName("CPellamDoc");
                SetCurrentObjectName(v, true);
            }
            // Clearing the flag makes Dim appear once; the next line that assigns the current
            // object has Set alone.
            if (s.newObjectPending) {
                s.newObjectPending = false;
                d = QStringLiteral("Dim %1: ").arg(v);
            }
        } else if (e.flags & MMF_LAST_OBJECT) {
            v = s.lastObjectName;
        } else if (e.flags & MMF_SELF) {
            v = owner.GetObjectName();
        } else {
            v = MakeMacroObjectName(nullptr);
            d = QStringLiteral("Dim %1: ").arg(v);
        }
        line = QStringLiteral("%1Set %2 =").arg(d, v);
        // The name is kept in the owner's slot, from where entries with MMF_NAMED_OBJECT can use
        // it later.
        if (e.flags & MMF_STORE_NAME)
            owner.SetNameAt(e.index, v);
    } else if (e.flags & MMF_ASSIGN) {
        if (e.flags & MMF_PROPERTY) {
            const QString o = named(owner.GetObjectName());
            if (o.isEmpty())
                return true;
            // In a range the index comes from the command: firstId 100 and id 103 give 3, written
            // as "(3)" after the method when MMF_INDEXED is set.
            const std::int64_t i = (e.flags & MMF_RANGE) ? static_cast<std::int64_t>(id) - e.firstId : e.index;
            line = o + QLatin1Char('.') + method;
            if (e.flags & MMF_INDEXED)
                line += QStringLiteral("(%1)").arg(i);
            line += QStringLiteral(" =");
        } else if (e.flags & MMF_LAST_OBJECT) {
            // Index 0 is the newest variable, so this assigns again to the one made last and needs
            // no Dim.
            line = VarNameFromIndex(0) + QStringLiteral(" =");
        } else {
            // This uses up a number of the counter: the first such line starts with "Dim Var1:
            // Var1 =".
            const QString v = NewVarName();
            line = QStringLiteral("Dim %1: %1 =").arg(v);
        }
    } else if (e.flags & MMF_RAW) {
        // no head
    } else if (named(target).isEmpty()) {
        // A line must name its object; an owner that has none to name (a window nobody
        // declared) writes nothing rather than a line the macro cannot run.
        return true;
    } else if (e.flags & MMF_SETPARAM) {
        // The parameter's name is the first argument, so the head ends in a comma and the values
        // follow it, as in "Doc1.SetParam NAME, 5".
        const QString m = (e.flags & MMF_NAMED_SETPARAM) ? method : QStringLiteral("SetParam");
        line = QStringLiteral("%1.%2 %3,").arg(named(target), m, EnumConstantName(e.paramEnumName, e.index));
    } else {
        line = named(target) + QLatin1Char('.') + method;
    }

    const bool rhsCall = (e.flags & MMF_ASSIGN) && (e.flags & MMF_CALL_RHS);
    if (rhsCall) {
        QString r = target;
        if (e.flags & MMF_NAMED_OBJECT)
            r = owner.GetNameAt(e.nameIndex);
        else if (e.flags & MMF_RHS_LAST_OBJECT)
            r = s.lastObjectName;
        // Without an object the method is called by its bare name. The bracket opened here is
        // closed after the arguments, under the same rhsCall test.
        line += r.isEmpty() ? QStringLiteral(" %1(").arg(method) : QStringLiteral(" %1.%2(").arg(r, method);
        owner.SetCallOpened(true);
    }

    // Tested while line holds just the head, so the values do not count: with "Doc1.M 2" as the
    // last line, the same entry with value 3 is a replacement.
    const bool replace = (e.flags & MMF_REPLACE_SAME_HEAD) && lastLine.startsWith(line);

    bool result = true;
    std::vector<MacroValue> values;
    if (e.argCount > 0) {
        if (!rhsCall && !(e.flags & MMF_RAW))
            line += QLatin1Char(' ');
        MacroFetch fetch{e, id, 0, entryNumber, e.argCount};
        // argCount is read again on each turn because a fetch may change it: a list with multiple
        // selection sets it to the number of selected items.
        for (int n = 0; n < fetch.argCount; ++n) {
            fetch.argNumber = n;
            fetch.outType = 0;
            MacroValue value;
            // True means not fetched, for providers and GetControlValue alike. result keeps the
            // outcome of the last argument, not a sum over them.
            const bool failed = e.argumentProvider ? e.argumentProvider(owner, fetch, value)
                                                   : MacroRecorder::GetControlValue(owner, fetch, value);
            result = failed;
            if (failed)
                continue;
            const std::uint32_t type = fetch.outType ? fetch.outType : e.valueType;
            line += Render(owner, e, type, fetch.enumName ? fetch.enumName : e.enumName, value, n);
            // The help format gets the values rather than their rendered text, and an argument
            // left out takes no place in the list.
            values.push_back(value);
            if (fetch.argCount > 1 && n < fetch.argCount - 1 && !(e.flags & MMF_RAW))
                line += QStringLiteral(", ");
        }
    }
    if (rhsCall)
        line += QLatin1Char(')');
    // The apostrophe starts a VBScript comment, so the help text does not run. It is still part of
    // the line and counts in the repeat test below.
    if (e.helpText && *e.helpText)
        line += QStringLiteral(" ' ") + FormatHelp(e.helpText, values);

    // A held line is replaced inside its hold, so the document stays untouched until the hold
    // ends.
    if (replace && !s.holds.empty() && !s.holds.back().lines.isEmpty()) {
        s.holds.back().lines.back() = line;
    } else if (replace) {
        doc->InsertLine(doc->GetLineCount() - 2, line, true);
    } else if (!((e.flags & MMF_NO_REPEAT) && line == lastLine)) {
        // Waiting answers go in front of an appended line; a replaced or dropped line leaves them
        // for a later one.
        WritePendingAnswers(doc);
        WriteLine(doc, line);
    }
    return result;
}

} // namespace

// --- the mixin ---

QString MacroRecorder::GetProgID(const com::Guid& clsid)
{
    // The version-independent ProgID when the class has one.
    QString found;
    // Matches a version number at the end, such as ".1" in "Name.App.1".
    static const QRegularExpression versioned(QStringLiteral("\\.\\d+$"));
    for (const QString& progId : com::ClassRegistry::ProgIds()) {
        com::Guid id;
        if (com::ClassRegistry::CLSIDFromProgID(progId, id) != com::S_OK || !(id == clsid))
            continue;
        // The first match is taken and given up only for one without a version, so an unversioned
        // name wins wherever it stands in the list.
        if (found.isEmpty() || (versioned.match(found).hasMatch() && !versioned.match(progId).hasMatch()))
            found = progId;
    }
    // Empty when no ProgID belongs to the class.
    return found.left(80);
}

// Does nothing here. WriteEntry sets the declared mark itself after the call, so the call is not
// repeated until Reset clears the mark.
void MacroRecorder::RecordDeclaration(const com::Guid*) {}

// Answers the earlier state, so a caller can test and change it in one call.
bool MacroRecorder::SetCallOpened(bool opened) { return std::exchange(m_callOpened, opened); }

QString MacroRecorder::GetNameAt(int slot) const
{
    // A slot outside the list reads as an empty name, which WriteEntry takes as having no object
    // to name.
    return slot >= 0 && slot < m_objectNames.size() ? m_objectNames[slot] : QString();
}

void MacroRecorder::SetNameAt(int slot, const QString& name)
{
    if (slot < 0)
        return;
    // The gap is filled with empty names: slot 2 in an empty list makes three entries.
    while (m_objectNames.size() <= slot)
        m_objectNames.append(QString());
    m_objectNames[slot] = name;
}

void MacroRecorder::Reset()
{
    m_declared = false;
    m_callOpened = false;
    m_objectName.clear();
    m_objectNames.clear();
}

// Goes through the maps from the class towards its root and has WriteEntry write a line for the
// entries that match. Phase 0 takes entries without MMF_BEFORE, another phase those with it.
// Without force, only entries with MMF_ALWAYS write. The answer is that of the last entry written,
// and true when there was none.
bool MacroRecorder::RecordCommand(const MacroMap* map, MacroRecorder& owner, const QString& objectName,
                                  std::uint32_t id, int phase, bool force)
{
    RecorderState& s = State();
    if (!s.recordingOn || !s.recordingDoc)
        return true;
    bool result = true;
    QString obj = objectName;
    // The loop ends at a null base or, by the test at its end, at a map that is its own base.
    for (const MacroMap* m = map; m && m->entries;) {
        const MacroMapEntry* entries = m->entries;
        const MacroMapEntry* endedAt = nullptr;
        for (int n = 0;; ++n) {
            const MacroMapEntry& e = entries[n];
            if (e.valueType == MMT_END) {
                endedAt = &e;
                break;
            }
            const bool before = (e.flags & MMF_BEFORE) != 0;
            const bool idMatch =
                e.firstId == id || ((e.flags & MMF_RANGE) && e.firstId <= id && id <= e.lastId);
            if ((phase != 0) != before || !idMatch)
                continue;
            // An entry with 0xFFFF and nothing to read or call shuts a command off: it matches,
            // writes nothing, and its lastId keeps the base map from being searched.
            const bool stopper = e.lastId == 0xFFFF && e.source == 0 && !e.argumentProvider && !e.methodName;
            const bool skipped = stopper || (e.skipTest && e.skipTest(owner, e, id, n)) ||
                                 (!force && !(e.flags & MMF_ALWAYS));
            // obj goes by reference, so a name made by a declaration in one entry also serves the
            // entries after it.
            if (!skipped)
                result = WriteEntry(e, owner, obj, id, n);
            // A recorder that stopped recording or lost its document meanwhile writes no more.
            if (!s.recordingOn || !s.recordingDoc)
                return result;
            // Set for a skipped entry too, so that its 0xFFFF still bars the base map.
            endedAt = &e;
            // Entries of one command must stand next to each other: the scan of this map stops as
            // soon as the next one has another first id, and a later entry for the command would
            // not be reached.
            if (entries[n + 1].valueType != MMT_END && entries[n + 1].firstId == id)
                continue;
            break;
        }
        // A table closed with MacroMapEnd(0xFFFF) bars the base for commands that ran to its end;
        // 0xFFFF on a matched entry bars it for that command.
        if (endedAt->lastId == 0xFFFF || m->base == m)
            break;
        m = m->base;
    }
    return result;
}

// True means there is no value, and WriteEntry leaves the argument out. The first half settles
// where to read, a control id or an offset in the object; the second reads in the form the type
// code names.
bool MacroRecorder::GetControlValue(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    const MacroMapEntry& e = fetch.entry;
    const std::uint32_t type = e.valueType;
    const std::uint32_t code = type & MMT_CODE_MASK;
    const std::uint32_t size = type & MMT_SIZE_MASK;
    const bool isControl = (type & MMT_CONTROL) != 0;
    std::intptr_t offset = e.source;
    std::uint32_t control = e.firstId;
    if (fetch.argCount > 1) {
        // A list's argCount is the number of selected items in one control, so it has no table of
        // ids, and its second argument must not look for one.
        if (isControl && code != MMT_LIST_TEXT) {
            const auto* ids = static_cast<const std::uint32_t*>(e.sourcePointer);
            if (!ids)
                return true;
            control = ids[fetch.argNumber];
        } else {
            // Several members lie side by side: with a 4-byte type, argument 2 is read 8 bytes
            // after source.
            offset += static_cast<std::intptr_t>(fetch.argNumber) * size;
        }
    } else if (isControl && e.source != 0) {
        // A control id given in the entry goes before the range rule below.
        control = static_cast<std::uint32_t>(e.source);
    } else if (isControl && (e.flags & MMF_RANGE)) {
        // A range of commands goes with a range of controls: firstId 1000 and id 1003 read control
        // 1003.
        control += fetch.id - e.firstId;
    }

    QWidget* widget = nullptr;
    if (isControl) {
        widget = ControlOf(owner, code == MMT_LIST_TEXT ? e.firstId : control);
        if (!widget)
            return true;
    }

    switch (code) {
    case MMT_EDIT_UINT:
        out = MacroValue::Int(UnsignedOf(ControlText(widget)));
        return false;
    case MMT_EDIT_U16:
        out = MacroValue::Int(UnsignedOf(ControlText(widget)) & 0xFFFF);
        return false;
    case MMT_EDIT_DOUBLE:
        // The text is cut to 4096 characters before it is converted.
        out = MacroValue::Real(win32::AtofC(ControlText(widget).left(4096).toStdString()));
        return false;
    case MMT_EDIT_TEXT:
        out = MacroValue::Text(ControlText(widget).left(4096));
        return false;
    case MMT_CHECK: {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        // A widget that is no button reads as False rather than as not fetched.
        const bool checked = button && button->isChecked();
        out = MacroValue::Text(checked ? QStringLiteral("True") : QStringLiteral("False"));
        return false;
    }
    case MMT_COMBO_TEXT: {
        fw::CComboBox combo(qobject_cast<QComboBox*>(widget));
        const int sel = combo.GetCurSel();
        // Without a selection the argument is left out, so no index of -1 gets into the line.
        if (sel < 0)
            return true;
        out = MacroValue::Text(combo.GetLBText(sel));
        return false;
    }
    case MMT_COMBO_DATA:
    case MMT_COMBO_ENUM: {
        fw::CComboBox combo(qobject_cast<QComboBox*>(widget));
        const int sel = combo.GetCurSel();
        if (sel < 0)
            return true;
        out = MacroValue::Int(static_cast<std::int32_t>(combo.GetItemData(sel)));
        return false;
    }
    case MMT_SPIN_POS: {
        // The position may come from the framework's own stepper or from a plain QSpinBox; another
        // widget counts as not fetched.
        if (auto* stepper = dynamic_cast<fw::CSpinStepper*>(widget))
            out = MacroValue::Int(stepper->GetPos32());
        else if (auto* spin = qobject_cast<QSpinBox*>(widget))
            out = MacroValue::Int(spin->value());
        else
            return true;
        return false;
    }
    case MMT_TRACKBAR_POS: {
        auto* slider = qobject_cast<QSlider*>(widget);
        if (!slider)
            return true;
        out = MacroValue::Int(slider->value());
        return false;
    }
    case MMT_LIST_TEXT: {
        auto* list = qobject_cast<QListWidget*>(widget);
        if (!list)
            return true;
        fw::CListBox box(list);
        if (list->selectionMode() == QAbstractItemView::MultiSelection ||
            list->selectionMode() == QAbstractItemView::ExtendedSelection) {
            const std::vector<int> selected = box.GetSelItems();
            // Tells the loop in WriteEntry how many items there are: three selected make it fetch
            // arguments 0, 1 and 2. With nothing selected the count is 1 and the single fetch
            // fails.
            fetch.argCount = std::max<int>(1, static_cast<int>(selected.size()));
            if (selected.empty() || fetch.argNumber >= static_cast<int>(selected.size()))
                return true;
            out = MacroValue::Text(box.GetText(selected[fetch.argNumber]));
            return false;
        }
        const int current = box.GetCurSel();
        if (current < 0)
            return true;
        out = MacroValue::Text(box.GetText(current));
        return false;
    }
    case MMT_TABLE:
        return TableValue(owner, fetch, out);
    default:
        break;
    }
    // The value is in the entry itself. The control codes have returned above, so the flag has no
    // effect on them.
    if (e.flags & MMF_IMMEDIATE) {
        if (type & MMT_POINTER)
            out = ReadAt(static_cast<const char*>(e.sourcePointer), code, type);
        else if (code == MMT_BOOL || code == MMT_BOOL2)
            out = MacroValue::Text(e.source ? QStringLiteral("True") : QStringLiteral("False"));
        else
            out = MacroValue::Int(e.source);
        return false;
    }
    out = MemberValue(owner, offset, e.extra, type);
    return false;
}

// --- program-wide state ---

bool IsMacroRecording() { return State().recordingOn; }

// before is the newest variable name as it was earlier. A different one now means that a variable
// was made in between, and its name is the answer; otherwise the answer is empty.
QString RecordedPromptVariable(const QString& before)
{
    if (!IsMacroRecording()) return {};
    const QString now = VarNameFromIndex(0);
    return now != before ? now : QString();
}
bool IsUseActiveWindow() { return State().useActiveWindowOn; }
bool IsMacroAltMode() { return State().altModeOn; }
bool IsMacroRunning() { return State().altModeOn; }
IRecordingDoc* GetRecordingMacroDoc()
{
    return State().recordingDoc;
}

// Appends without the repeat and replace tests of WriteEntry; the answers still waiting go in
// front.
bool RecordMacroLine(const QString& text)
{
    RecorderState& s = State();
    if (!s.recordingOn || !s.recordingDoc)
        return false;
    WritePendingAnswers(s.recordingDoc);
    WriteLine(s.recordingDoc, text);
    return true;
}

void HoldLines(const void* owner)
{
    RecorderState& s = State();
    // A second call by the same owner changes nothing, so a single EndHeldLines closes the hold
    // however often this ran.
    if (!s.recordingOn || !s.recordingDoc || IsHoldingLines(owner)) return;
    // Answers given before the session belong to the lines before it.
    WritePendingAnswers(s.recordingDoc);
    s.holds.push_back({owner, {}});
}

// Kept lines move one level out: with B opened inside A, ending B adds its lines to A, and the
// document gets them when A is kept. Not keeping also drops the waiting answers, which would
// otherwise stand in front of an unrelated line.
bool EndHeldLines(const void* owner, bool keep)
{
    RecorderState& s = State();
    const auto at =
        std::find_if(s.holds.begin(), s.holds.end(), [owner](const auto& h) { return h.owner == owner; });
    if (at == s.holds.end()) return false;
    // Copied before the erase, which destroys the hold and its list.
    const QStringList lines = at->lines;
    const auto enclosing = s.holds.erase(at);
    if (!keep) {
        s.pendingAnswers.clear();
        return true;
    }
    // erase answers the element after the removed one, so the element before that is the enclosing
    // hold. At the beginning there is none and the lines go to the document.
    if (enclosing != s.holds.begin())
        std::prev(enclosing)->lines << lines;
    else if (s.recordingOn && s.recordingDoc)
        for (const QString& line : lines)
            s.recordingDoc->AppendLine(line);
    return true;
}

bool IsHoldingLines(const void* owner)
{
    const auto& holds = State().holds;
    return std::any_of(holds.begin(), holds.end(), [owner](const auto& h) { return h.owner == owner; });
}

void ForgetPendingAnswer(const QString& question)
{
    // The question must match the box's text exactly, line breaks included.
    std::erase_if(State().pendingAnswers, [&](const fw::RecordedAnswer& a) { return a.text == question; });
}

QString AnswerCommentLine(int answer, const QString& question)
{
    // A code without a word is written as its number. RecordedAnswersIn finds no word for it and
    // skips such a line.
    QString word = QString::number(answer);
    for (const AnswerWord& w : kAnswerWords)
        if (w.answer == answer) word = QString::fromLatin1(w.word);
    return QStringLiteral("' Answered %1: %2").arg(word, QuoteMacroText(question));
}

std::vector<fw::RecordedAnswer> RecordedAnswersIn(const QString& macroText)
{
    // Captures the word and then the rest of the line from its first quote; the line may be
    // indented with spaces or tabs.
    static const QRegularExpression line(QStringLiteral("^[ \\t]*' Answered (\\w+): (\".*)$"),
                                         QRegularExpression::MultilineOption);
    std::vector<fw::RecordedAnswer> out;
    for (auto it = line.globalMatch(macroText); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        int answer = 0;
        for (const AnswerWord& w : kAnswerWords)
            if (m.captured(1) == QLatin1String(w.word)) answer = w.answer;
        // The question as QuoteMacroText wrote it: quoted pieces joined by line breaks.
        const QString literal = m.captured(2).trimmed();
        QString text;
        qsizetype at = 0;
        bool whole = false;
        // One turn reads one quoted piece: "Save ""a""?" & vbCrLf & "Now" gives Save "a"?, a line
        // feed and Now.
        while (at < literal.size() && literal[at] == QLatin1Char('"')) {
            ++at;
            bool closed = false;
            while (at < literal.size()) {
                if (literal[at] == QLatin1Char('"')) {
                    // Two quotes in a row are one quote of the text; a single one closes the
                    // piece.
                    if (at + 1 < literal.size() && literal[at + 1] == QLatin1Char('"')) {
                        text += QLatin1Char('"');
                        at += 2;
                        continue;
                    }
                    ++at;
                    closed = true;
                    break;
                }
                text += literal[at++];
            }
            if (!closed) break;
            static const QString join = QStringLiteral(" & vbCrLf & ");
            // The literal counts when it is used up right after a closing quote. An unclosed
            // piece, or other text behind a piece, leaves whole false and the line is skipped.
            if (at == literal.size()) {
                whole = true;
                break;
            }
            if (!literal.mid(at).startsWith(join)) break;
            // The break comes back as a line feed, even if the question had a carriage return.
            text += QLatin1Char('\n');
            at += join.size();
        }
        if (answer != 0 && whole) out.push_back({text, answer});
    }
    return out;
}

// KeepAnswer reads this count when it runs. For a box answered on another thread that is when the
// queued call arrives, not when the answer was given.
UnrecordedQuestion::UnrecordedQuestion() { ++State().unrecordedQuestions; }
UnrecordedQuestion::~UnrecordedQuestion() { --State().unrecordedQuestions; }

void SetCurrentObjectName(const QString& name, bool pending)
{
    State().currentObjectName = name;
    State().newObjectPending = pending;
}

QString GetCurrentObjectName() { return State().currentObjectName; }

bool IsDeclaredInRecording(const QString& name)
{
    const RecorderState& s = State();
    if (!s.recordingDoc || name.isEmpty())
        return false;
    // Dim must start a line or follow a colon, and the name must be whole: "Dim a, Doc1: Set"
    // declares Doc1, "Dim Doc10" does not. Case is ignored, as VBScript ignores it in names.
    const QRegularExpression dim(QStringLiteral("(^|[\\r\\n:])\\s*Dim\\s+([^\\r\\n:]*,\\s*)?%1\\s*([,:\\r\\n]|$)")
                                     .arg(QRegularExpression::escape(name)),
                                 QRegularExpression::CaseInsensitiveOption);
    // Held lines are searched as well, since a declaration in an open hold has not reached the
    // document yet.
    QString text = s.recordingDoc->GetText();
    for (const auto& hold : s.holds)
        text += QStringLiteral("\r\n") + hold.lines.join(QStringLiteral("\r\n"));
    return dim.match(text).hasMatch();
}

QString NewVarName()
{
    RecorderState& s = State();
    s.lastVarName = QStringLiteral("Var%1").arg(s.varCounter++);
    return s.lastVarName;
}

// Counts back from the newest: once Var3 is made the counter is 4, so index 0 gives Var3 and index
// 1 gives Var2. Before the first variable, index 0 gives Var0, a name NewVarName does not make.
QString VarNameFromIndex(int n) { return QStringLiteral("Var%1").arg(State().varCounter - n - 1); }

QString MakeObjectVarNameForClass(const char* className)
{
    const char* key = className ? className : kNoClassKind.className;
    QString prefix;
    if (std::strcmp(key, kNoClassKind.className) == 0)
        prefix = QString::fromLatin1(kNoClassKind.prefix);
    for (const KindEntry& k : kKinds)
        if (std::strcmp(key, k.className) == 0)
            prefix = QString::fromLatin1(k.prefix);
    RecorderState& s = State();
    // The number is used up by the call itself, whether or not a line is written with the name,
    // and the name becomes the one GetLastObjectVarName answers.
    const int count = ++s.kindCounters[prefix];
    s.lastObjectName = prefix + QString::number(count);
    return s.lastObjectName;
}

QString MakeMacroObjectName(const char* className) { return MakeObjectVarNameForClass(className); }

// Makes a new name on each call, so a caller that needs the same name again has to keep it. A null
// object, or one of no listed class, gets the Obj prefix.
QString GetObjectVarName(const fw::CObject* object)
{
    if (object)
        for (const KindEntry& k : kKinds)
            if (ClassChainHas(object, k.className))
                return MakeObjectVarNameForClass(k.className);
    return MakeObjectVarNameForClass(nullptr);
}

QString GetLastObjectVarName() { return State().lastObjectName; }

// Clears the program-wide current object too, not just the recorder's own names.
void ResetRecorder(MacroRecorder& recorder)
{
    recorder.Reset();
    SetCurrentObjectName(QString(), false);
}

// A value without a named constant is written as its number, which the script can use just as
// well.
QString EnumConstantName(const char* enumName, std::int32_t value)
{
    QString out;
    if (enumName && automation::GetTypeLibConstantName(QString::fromUtf8(enumName), value, out) == com::S_OK &&
        !out.isEmpty())
        return out;
    return QString::number(value);
}

QString QuoteMacroText(const QString& text)
{
    QString body = text;
    // Quotes are doubled first, because those added in the last step must stay single. The CR LF
    // pair goes before a lone CR, or one line break would become two.
    body.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    body.replace(QLatin1Char('\n'), QStringLiteral("\" & vbCrLf & \""));
    return QLatin1Char('"') + body + QLatin1Char('"');
}

void ResetRecorderStateForTests()
{
    // The watcher is taken back while the pointer still names its document; after the assignment
    // below it could no longer be found.
    if (State().recordingDoc) State().recordingDoc->RemoveRecorderWatcher(&State().recordingDoc);
    if (State().recordingOn) fw::MessageBoxService::SetAnswerObserver(nullptr);
    State() = RecorderState{};
}

// --- recording commands ---

namespace {

void ResetOpenRecorders()
{
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app || !app->GetDocManager())
        return;
    const fw::CFrameWnd* lastFrame = nullptr;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates())
        for (fw::CDocument* doc : t->GetDocuments()) {
            if (!ClassChainHas(doc, "CPellamDoc"))
                continue;
            if (auto* recorder = dynamic_cast<MacroRecorder*>(doc))
                ResetRecorder(*recorder);
            for (fw::CView* view : doc->GetViews()) {
                fw::CFrameWnd* frame = view->GetParentFrame();
                // The views of a split frame follow each other and share that frame, so
                // remembering the last one resets it once.
                if (!frame || frame == lastFrame || !ClassChainHas(frame, "CSplitFrame"))
                    continue;
                lastFrame = frame;
                if (auto* recorder = dynamic_cast<MacroRecorder*>(frame))
                    ResetRecorder(*recorder);
            }
        }
}

IRecordingDoc* NewMacroDocument()
{
    fw::CWinApp* app = fw::AfxGetApp();
    if (!app || !app->GetDocManager())
        return nullptr;
    for (fw::CDocTemplate* t : app->GetDocManager()->GetTemplates()) {
        QString kind;
        // The empty path asks the template for a new document. The first template of this type
        // decides, and the answer is null if its document is no IRecordingDoc.
        if (t->GetDocString(kind, fw::CDocTemplate::regFileTypeId) && kind == QLatin1String("Pellam.MacroFile"))
            return dynamic_cast<IRecordingDoc*>(t->OpenDocumentFile(QString(), TRUE));
    }
    return nullptr;
}

} // namespace

bool OnRecordMacro(fw::CMDIFrameWnd* mainFrame)
{
    if (State().recordingOn)
        return false;
    // An active macro window receives the recording; otherwise a new macro document does. If
    // neither gives a document, StartRecordingInto gets null and answers false.
    IRecordingDoc* doc = nullptr;
    if (mainFrame)
        if (fw::CMDIChildWnd* child = mainFrame->MDIGetActive())
            if (ClassChainHas(child, "CMacroWnd"))
                if (fw::CView* view = child->GetActiveView())
                    doc = dynamic_cast<IRecordingDoc*>(view->GetDocument());
    if (!doc)
        doc = NewMacroDocument();
    return StartRecordingInto(doc);
}

bool StartRecordingInto(IRecordingDoc* doc)
{
    RecorderState& s = State();
    if (s.recordingOn || !doc)
        return false;
    // The pointer is a watcher of its document, whichever way the document came, so it
    // never outlives it.
    if (s.recordingDoc != doc) {
        // The pointer may still be set from an earlier recording, since stopping does not clear
        // it, so the old document's watcher is removed before the new one is added.
        if (s.recordingDoc) s.recordingDoc->RemoveRecorderWatcher(&s.recordingDoc);
        s.recordingDoc = doc;
        doc->AddRecorderWatcher(&s.recordingDoc);
    }
    s.recordingOn = true;
    // Answers and holds left from before are cleared ahead of the observer, so what it brings
    // belongs to this recording.
    s.pendingAnswers.clear();
    s.holds.clear();
    fw::MessageBoxService::SetAnswerObserver(&ObserveAnswer);
    // Open documents and frames forget their names and declared marks, so those that need a
    // declaration write it again in the new macro.
    ResetOpenRecorders();
    doc->StartRecording();
    return true;
}

void OnStopRecording()
{
    RecorderState& s = State();
    if (!s.recordingOn)
        return;
    fw::MessageBoxService::SetAnswerObserver(nullptr);
    // A session still open has not made its edits count.
    s.holds.clear();
    // Must follow the clearing of the holds: WriteLine would otherwise put these answers into a
    // hold instead of the document.
    WritePendingAnswers(s.recordingDoc);
    s.recordingOn = false;
    s.useActiveWindowOn = false;
    // The document may have gone during the recording, which leaves the pointer null.
    if (s.recordingDoc)
        s.recordingDoc->StopRecording();
}

void OnUseActiveWindow()
{
    RecorderState& s = State();
    s.useActiveWindowOn = !s.useActiveWindowOn;
    if (s.recordingDoc)
        s.recordingDoc->SetUseActiveWindow(s.useActiveWindowOn);
}

void OnToggleMacroAltMode() { State().altModeOn = !State().altModeOn; }

void OnUpdateRecordMacro(fw::CCmdUI* cmdUI)
{
    // The command stays enabled while recording so that it can show its check mark; OnRecordMacro
    // itself refuses a second start.
    cmdUI->Enable(TRUE);
    cmdUI->SetCheck(IsMacroRecording() ? 1 : 0);
}

void OnUpdateStopRecording(fw::CCmdUI* cmdUI) { cmdUI->Enable(IsMacroRecording()); }

void OnUpdateRunMacro(fw::CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }

void OnUpdateUseActiveWindow(fw::CCmdUI* cmdUI)
{
    cmdUI->Enable(IsMacroRecording());
    cmdUI->SetCheck(IsUseActiveWindow() ? 1 : 0);
}

bool CloseRecordingDocument()
{
    RecorderState& s = State();
    if (!s.recordingOn || !s.recordingDoc)
        return true;
    // A refused save leaves the document open and the recording running, and false tells the
    // caller so. With nothing being recorded the answer above is true.
    if (!s.recordingDoc->AsDocument().SaveModified()) return false;
    s.recordingDoc->AsDocument().OnCloseDocument();
    return true;
}

} // namespace ui
