// The message reporter: captions, formatter, suppression mask, fatal end.
#include "ui/MessageReporter.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/framework/base/Wnd.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Kernel.h"
#include "ui/AppStrings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// Builds message texts from a format and typed arguments, then shows them, keeps them back or ends
// the program with them. A report picks its format, runs it through FormatMessageText and checks
// g_mask: an unmasked text goes to a box, a masked one into g_masked. Fatal reports and wrong
// string ids end in FatalErrorExit, which runs the installed handler and then aborts. The mask is
// atomic, while the handler and the kept messages each have their own mutex. To learn what a step
// said, a caller takes both counts before it and hands them to MessagesSaidSince afterwards.
std::atomic<std::uint16_t> g_mask{0};
// Tested as a group: one set bit of the three is enough to silence information, error and
// system-error boxes alike.
constexpr std::uint16_t kMaskOkBoxes = 0x15;
constexpr std::uint16_t kMaskYesNoBoxes = 0x0A;

std::mutex g_fatalMutex;
std::function<void()> g_fatalHandler;

// The last messages the mask kept back, with the count of all of them.
std::mutex g_maskedMutex;
std::deque<QString> g_masked;
std::uint64_t g_maskedCount = 0;
constexpr std::size_t kMaskedKept = 16;

// The count goes on growing when old texts are dropped: after 20 masked messages g_masked holds
// the last 16 and g_maskedCount is 20. MaskedMessagesSince relies on both changing under the same
// lock.
void KeepMasked(const QString& text)
{
    std::lock_guard lock(g_maskedMutex);
    g_masked.push_back(text);
    if (g_masked.size() > kMaskedKept) g_masked.pop_front();
    ++g_maskedCount;
}

QString CFormat(const char* fmt, double value)
{
    return QString::fromStdString(win32::FormatC(fmt, value));
}
QString CFormatInt(const char* fmt, int value)
{
    return QString::fromStdString(win32::FormatC(fmt, value));
}

QString ApplicationTitle()
{
    return app::LoadAppString(app::IDS_MAINFRAME_TITLE);
}

QString SeverityWord(int severity)
{
    switch (severity) {
    case SEV_INFORMATION:
        return app::LoadAppString(app::IDS_SEV_INFORMATION);
    case SEV_WARNING:
        return app::LoadAppString(app::IDS_SEV_WARNING);
    case SEV_SEVERE:
        return app::LoadAppString(app::IDS_SEV_SEVERE);
    case SEV_FATAL:
        return app::LoadAppString(app::IDS_SEV_FATAL);
    default:
        return app::LoadAppString(app::IDS_SEV_ERROR);
    }
}

QWidget* MainWindowWidget()
{
    fw::CWnd* main = fw::AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
}

// A null owner is passed on when there is no main window yet or any more.
int Box(const QString& text, const QString& caption, std::uint32_t type)
{
    return fw::MessageBox(text, caption, type | fw::MB_SETFOREGROUND | fw::MB_TOPMOST, MainWindowWidget());
}

} // namespace

// --- arguments -------------------------------------------------------------------

std::int32_t MsgArg::AsInt() const
{
    switch (m_kind) {
    case Kind::Float:
    case Kind::Double:
        // Drops the fraction toward zero, so 2.9 gives 2 and -2.9 gives -2.
        return static_cast<std::int32_t>(m_double);
    case Kind::Text:
        return static_cast<std::int32_t>(win32::AtolC(m_text.toStdString()));
    case Kind::None:
        return 0;
    default:
        // Char, Int and StringId all keep their value in m_int; for a StringId this is the id,
        // which "%r" then loads.
        return m_int;
    }
}

double MsgArg::AsDouble() const
{
    switch (m_kind) {
    case Kind::Float:
    case Kind::Double:
        return m_double;
    case Kind::Text:
        return win32::AtofC(m_text.toStdString());
    case Kind::None:
        return 0.0;
    default:
        return m_int;
    }
}

QString MsgArg::AsText() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::Char:
        return QString(QChar(static_cast<ushort>(m_int)));
    case Kind::Int:
        return CFormatInt("%d", m_int);
    case Kind::Float:
    case Kind::Double:
        return CFormat("%g", m_double);
    case Kind::StringId:
        return app::LoadAppString(static_cast<unsigned>(m_int));
    case Kind::None:
        break;
    }
    return QString();
}

// --- formatter -------------------------------------------------------------------

QString FormatMessageText(const QString& format, const MsgArg& a1, const MsgArg& a2, const MsgArg& a3,
                          const MsgArg& a4, const MsgArg& a5)
{
    // a1 takes its place even when it is null, so it still uses up the first conversion: "%s=%d"
    // with a null a1 and 5 gives "=5". From a2 on, the first null ends the list.
    const MsgArg* list[5] = {&a1, nullptr, nullptr, nullptr, nullptr};
    int count = 1;
    for (const MsgArg* a : {&a2, &a3, &a4, &a5}) {
        if (a->IsNull()) break;
        list[count++] = a;
    }
    QString out;
    int next = 0;
    for (int i = 0; i < format.size(); ++i) {
        const QChar ch = format[i];
        // Once the arguments are used up, a percent sign is copied like other text: "%d %d" with 7
        // alone gives "7 %d". A percent sign at the very end is copied too, as no conversion
        // letter follows it.
        if (ch != QLatin1Char('%') || next >= count || i + 1 >= format.size()) {
            out += ch;
            continue;
        }
        const MsgArg& arg = *list[next++];
        QChar conv = format[++i];
        bool isLong = false;
        // The prefix counts only when a letter follows; a format ending in "%l" takes the 'l'
        // itself as an unknown conversion.
        if (conv == QLatin1Char('l') && i + 1 < format.size()) {
            isLong = true;
            conv = format[++i];
        }
        // Tested only after the conversion letters have been read, so that they do not end up in
        // the output.
        if (arg.IsNull()) continue; // a null argument writes nothing
        switch (conv.toLatin1()) {
        case 'c':
            // Other kinds are cut to their low byte: 321 is 0x141, which leaves 0x41 and writes
            // "A".
            out +=
                arg.kind() == MsgArg::Kind::Char ? arg.AsText() : QString(QChar(ushort(arg.AsInt() & 0xFF)));
            break;
        case 'd':
            out += CFormatInt("%d", arg.AsInt());
            break;
        case 'f':
            out += CFormat(isLong ? "%lf" : "%f", arg.AsDouble());
            break;
        case 'g':
            out += CFormat(isLong ? "%lg" : "%g", arg.AsDouble());
            break;
        case 'r':
            out += app::LoadAppString(static_cast<unsigned>(arg.AsInt())).left(80);
            break;
        case 's':
            out += arg.AsText();
            break;
        default:
            break; // unknown conversions use up their argument and write nothing
        }
    }
    // The limit applies to the finished text, so long arguments can push out the end of the
    // format.
    return out.left(kMaxMessageChars);
}

QString SeverityCaption(int severity)
{
    return app::LoadAppString(app::IDS_CAPTION_FORMAT)
        .replace(QLatin1String("%1"), ApplicationTitle())
        .replace(QLatin1String("%2"), SeverityWord(severity));
}

void InstallSeverityCaptions()
{
    // The caption is built each time the service asks for it, not once at installation.
    fw::MessageBoxService::SetSeverityCaptions([](int severity) { return SeverityCaption(severity); });
}

// --- reporter --------------------------------------------------------------------

int ReportMessage(int severity, unsigned messageId, const MsgArg& a1, const MsgArg& a2, const MsgArg& a3,
                  const MsgArg& a4, const MsgArg& a5)
{
    const QString caption = SeverityCaption(severity);
    QString text;
    if (messageId != MSG_LITERAL) {
        const std::optional<QString> format = app::FindAppString(messageId);
        // InternalError does not return, which is what allows format to be dereferenced on the
        // next line.
        if (!format) InternalError(QStringLiteral("ReportMessage: Wrong ID %d"), static_cast<int>(messageId));
        text = FormatMessageText(format->left(200), a1, a2, a3, a4, a5);
    } else if (!a1.IsNull()) {
        // The arguments move down one place: a2 serves the first conversion of the literal format.
        text = FormatMessageText(a1.AsText(), a2, a3, a4, a5);
    } else {
        text = QStringLiteral("NO local message pointer found");
    }

    // Read once, so a change of the mask by another thread cannot split one report between two
    // settings.
    const std::uint16_t mask = g_mask.load();
    switch (severity) {
    case SEV_INFORMATION:
    case SEV_ERROR:
    case SEV_FATAL:
        // A fatal error ends the program: it is shown even under the mask, as the fatal box.
        if (severity == SEV_FATAL && (mask & kMaskOkBoxes)) FatalErrorExit(text);
        if (!(mask & kMaskOkBoxes))
            Box(text, caption,
                fw::MB_OK | (severity == SEV_INFORMATION ? fw::MB_ICONINFORMATION : fw::MB_ICONSTOP));
        else
            KeepMasked(text);
        // An error answers 0 whether its box was shown or masked.
        if (severity == SEV_ERROR) return 0;
        if (severity == SEV_FATAL) {
            // The box has already been shown, so FatalErrorExit gets an empty text and opens no
            // second one. It does not log an empty text either, hence the log entry here.
            qCritical("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
            FatalErrorExit(QString());
        }
        return 1;
    case SEV_WARNING:
    case SEV_SEVERE: {
        if (mask & kMaskYesNoBoxes) KeepMasked(text);
        // Under the mask the answer is Yes, so a warning returns 1 and a severe error returns 0
        // and lets the program go on.
        const int answer =
            (mask & kMaskYesNoBoxes)
                ? fw::IDYES
                : Box(text, caption,
                      fw::MB_YESNO | (severity == SEV_WARNING ? fw::MB_ICONEXCLAMATION : fw::MB_ICONSTOP));
        if (severity == SEV_WARNING) return answer == fw::IDYES ? 1 : 0;
        if (answer == fw::IDYES) return 0;
        FatalErrorExit(QString());
    }
    default:
        // An unknown severity is shown whatever the mask says, and then ends the program.
        fw::MessageBox(text, QString(), fw::MB_OK | fw::MB_SETFOREGROUND | fw::MB_TOPMOST,
                       MainWindowWidget());
        FatalErrorExit(QString());
    }
}

int ShowMessage(int severity, unsigned messageId, const MsgArg& text, const MsgArg& value)
{
    // With MSG_LITERAL the text becomes the format and value its first argument.
    return ReportMessage(severity, messageId, text, value);
}

int SetMessageCategoryMask(short bits, int set)
{
    // A negative value has high bits set after promotion to int, so it is refused along with 0x20
    // and above.
    if (bits == 0 || (bits & ~0x1F)) return 0;
    // Atomic read-modify-write steps keep two threads that change different bits from losing each
    // other's change.
    if (set)
        g_mask.fetch_or(static_cast<std::uint16_t>(bits));
    else
        g_mask.fetch_and(static_cast<std::uint16_t>(~bits));
    return 1;
}

std::uint16_t GetMessageCategoryMask()
{
    return g_mask.load();
}

std::uint64_t MaskedMessageCount()
{
    std::lock_guard lock(g_maskedMutex);
    return g_maskedCount;
}

QStringList MaskedMessagesSince(std::uint64_t count)
{
    std::lock_guard lock(g_maskedMutex);
    // With a total of 20, 16 kept texts and a count of 10, since is 10 and the loop runs from
    // index 6 to 15. With a count of 0 the difference of 20 is capped at 16, and the whole deque
    // is returned. The count must come from an earlier MaskedMessageCount.
    const std::uint64_t since =
        g_maskedCount - std::min<std::uint64_t>(g_maskedCount - count, g_masked.size());
    QStringList texts;
    for (std::size_t k = g_masked.size() - std::size_t(g_maskedCount - since); k < g_masked.size(); ++k)
        texts << g_masked[k];
    return texts;
}

QStringList MessagesSaidSince(std::uint64_t boxesBefore, std::uint64_t maskedBefore)
{
    const std::uint64_t asked = fw::MessageBoxService::AskedCount() - boxesBefore;
    const std::vector<fw::MessageBoxRecord> log = fw::MessageBoxService::Log();
    QStringList said;
    // Starts at the last asked entries, or at the beginning when the log holds fewer than were
    // asked.
    for (std::size_t k = log.size() - std::min<std::size_t>(log.size(), asked); k < log.size(); ++k)
        if (!log[k].text.isEmpty() && !said.contains(log[k].text)) said << log[k].text;
    // Masked texts follow the boxes, so the list is not in order of time.
    for (const QString& text : MaskedMessagesSince(maskedBefore))
        if (!said.contains(text)) said << text;
    return said;
}

std::uint32_t ShowLastSystemError(const QString& caption)
{
    // Read before anything else, since later calls may overwrite the last error.
    const std::uint32_t code = win32::GetLastError();
    const QString text = QString::fromStdString(win32::SystemErrorText(code));
    if (!(g_mask.load() & kMaskOkBoxes))
        Box(text, caption, fw::MB_OK | fw::MB_ICONINFORMATION);
    else
        KeepMasked(text);
    return code;
}

void ErrorBox(const QString& text)
{
    // Does not look at the mask, and leaves no entry in g_masked.
    fw::MessageBox(text, QString(), fw::MB_OK | fw::MB_ICONSTOP, MainWindowWidget());
}

// --- fatal end -------------------------------------------------------------------

void SetFatalExitHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_fatalMutex);
    g_fatalHandler = std::move(handler);
}

void FatalErrorExit(const QString& text)
{
    // An empty text means that the caller has already told the user, or has nothing to show.
    if (!text.isEmpty()) {
        // The text has priority over the notices: one of 199 characters fills the box alone, while
        // the log line below gets it uncut.
        QString shown = text.left(kMaxMessageChars);
        for (const char* notice : {"\nPlease report this problem to Technical Support.",
                                   "\nThe system will now terminate the application."})
            shown = (shown + QLatin1String(notice)).left(kMaxMessageChars);
        // Never masked: the user learns why the program ends, and the log keeps it.
        qCritical("%s", qUtf8Printable(text));
        fw::MessageBox(shown, QString(), fw::MB_OK | fw::MB_ICONSTOP | fw::MB_SYSTEMMODAL, MainWindowWidget());
    }
    std::function<void()> handler;
    {
        std::lock_guard lock(g_fatalMutex);
        // Copied so that the handler runs without the lock; one that calls SetFatalExitHandler
        // would otherwise block on the mutex its own thread holds.
        handler = g_fatalHandler;
    }
    if (handler) handler();
    // Reached when no handler is set or the handler returns; it keeps the promise of [[noreturn]].
    std::abort();
}

void InternalError(const QString& format, const MsgArg& a1, const MsgArg& a2, const MsgArg& a3,
                   const MsgArg& a4, const MsgArg& a5)
{
    // The edition switches are read directly: a missing one must not recurse.
    auto edition = [](unsigned id) { return win32::AtofC(app::LoadAppString(id).toStdString()) != 0.0; };
    // The switches are tried in order and the first nonzero one wins; the last prefix serves when
    // both read as zero.
    const char* prefix = edition(app::IDS_RES_LUMETRA_EDITION)   ? "Lumetra/32 INTERNAL ERROR: "
                         : edition(app::IDS_RES_CORVANA_EDITION) ? "Corvana/32 INTERNAL ERROR: "
                                                                 : "Pellam/32 INTERNAL ERROR: ";
    // The prefix plus at most 199 formatted characters: nothing runs past the buffer.
    FatalErrorExit(QLatin1String(prefix) + FormatMessageText(format, a1, a2, a3, a4, a5));
}

QString Get_resource_string(unsigned id)
{
    const std::optional<QString> text = app::FindAppString(id);
    if (!text) InternalError(QStringLiteral("Get_resource_string: Wrong ID %d"), static_cast<int>(id));
    return *text;
}

double Get_resource_value(unsigned id)
{
    const std::optional<QString> text = app::FindAppString(id);
    // A missing string and one that does not parse both leave value empty, so the single test
    // below covers the two cases.
    const std::optional<double> value = text ? win32::ParseDoubleC(text->toStdString()) : std::nullopt;
    if (!value) InternalError(QStringLiteral("Get_resource_value: Wrong ID %d"), static_cast<int>(id));
    return *value;
}
