// The one message-box service of the program: every box the program shows goes
// through MessageBox, so tests can answer boxes from a queue and hidden or automation
// runs can suppress them. Callable from any thread; the box runs on the UI thread.
#pragma once

#include "platform/framework/dialogs/MessageSeverity.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace fw {

// Button sets, icons and options (the values of the Windows flags, so stored or
// scripted style words keep their meaning).
constexpr std::uint32_t MB_OK = 0x0;
constexpr std::uint32_t MB_OKCANCEL = 0x1;
constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr std::uint32_t MB_YESNOCANCEL = 0x3;
constexpr std::uint32_t MB_YESNO = 0x4;
constexpr std::uint32_t MB_RETRYCANCEL = 0x5;
constexpr std::uint32_t MB_TYPEMASK = 0xF;
constexpr std::uint32_t MB_ICONHAND = 0x10;
constexpr std::uint32_t MB_ICONSTOP = MB_ICONHAND;
constexpr std::uint32_t MB_ICONERROR = MB_ICONHAND;
constexpr std::uint32_t MB_ICONQUESTION = 0x20;
constexpr std::uint32_t MB_ICONEXCLAMATION = 0x30;
constexpr std::uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr std::uint32_t MB_ICONASTERISK = 0x40;
constexpr std::uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr std::uint32_t MB_ICONMASK = 0xF0;
constexpr std::uint32_t MB_DEFBUTTON1 = 0x000;
constexpr std::uint32_t MB_DEFBUTTON2 = 0x100;
constexpr std::uint32_t MB_DEFBUTTON3 = 0x200;
constexpr std::uint32_t MB_DEFMASK = 0xF00;
constexpr std::uint32_t MB_APPLMODAL = 0x0000;
constexpr std::uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr std::uint32_t MB_TASKMODAL = 0x2000;
constexpr std::uint32_t MB_SETFOREGROUND = 0x10000;
constexpr std::uint32_t MB_TOPMOST = 0x40000;

// Answers.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class Severity { None, Information, Question, Warning, Error };

// The severity a style word shows (its icon).
Severity SeverityOf(std::uint32_t type);
// The answers a style word offers, in button order, and the one its default-button bits pick.
std::vector<int> ButtonsOf(std::uint32_t type);
int DefaultAnswerOf(std::uint32_t type);

// One box asked for, as the log keeps it.
struct MessageBoxRecord {
    Severity severity = Severity::None;
    QString caption;
    QString text;
    std::uint32_t type = 0;
    int answer = 0;
    bool shown = false; // false when the policy or suppression answered
    bool hidden = false; // answered unseen because the program runs hidden
    bool waited = true;  // false for a box shown without waiting during a client's call
    bool fromMacro = false; // answered unseen by the answer the running macro recorded
    bool kept = false;      // kept from the screen: a script of the program or another program's call asked
};

// A question's answer as a recorded macro carries it.
struct RecordedAnswer {
    QString text;
    int answer = 0;
};

// Shows a box (or lets the policy answer) and returns IDOK, IDCANCEL, IDYES, IDNO, ...
// An empty caption takes the default caption. From a worker thread the box is
// shown on the UI thread while the caller waits; a box that only tells (OK alone)
// answers OK at once and stays up until the user closes it.
int MessageBox(const QString& text, const QString& caption, std::uint32_t type = MB_OK, QWidget* owner = nullptr);
// The same with the default caption.
int AfxMessageBox(const QString& text, std::uint32_t type = MB_OK);
// The text of a box about a file: its path on a line of its own, then what happened.
QString AboutFile(const QString& path, const QString& text);

// Program-wide settings and the answer policy. All members are thread-safe.
class MessageBoxService {
public:
    // Caption used when a box asks for none (the application title).
    static void SetDefaultCaption(const QString& caption);
    static QString DefaultCaption();
    // The title of a box of a kind (a MessageSeverity: information, warning, error, severe, fatal),
    // one title per kind wherever in the program the box comes from. The program installs
    // its titles; without them the title is the kind's word.
    static void SetSeverityCaptions(std::function<QString(int severity)> captions);
    static QString SeverityCaption(int severity);

    // Owner of boxes that name none (the main window); may be null.
    static void SetMainWindow(QWidget* window);

    // Hidden or automation mode: no box appears; each box answers its default button.
    static void SetSuppressed(bool suppressed);
    static bool IsSuppressed();

    // A hidden automation start: no box appears, since nobody could see it; each answers
    // its default button unseen. Only a system-modal box (the fatal end) is shown.
    static void SetHiddenMode(bool hidden);
    static bool IsHiddenMode();

    // Another program's call is in progress (user-interface thread; calls nest). A box that
    // only tells is shown without waiting and answers OK at once, so the call goes on and
    // the user still reads it; a box that asks waits for the user as ever.
    static void EnterClientCall();
    static void LeaveClientCall();
    static bool InClientCall();

    // A script of the program runs (user-interface thread; runs nest). While it runs, and
    // while another program's call runs, the program's boxes are kept from the screen: nobody
    // waits on them, a box that only tells answers OK and a question its default answer, and
    // the call that raised them tells its caller the text (automation's CallRefusal). The
    // boxes the script or client asked for (ScopedRequestedBox) are shown as ever.
    static void EnterScript();
    static void LeaveScript();
    static bool InScript();
    // Another program's call or a script of the program is in progress: nobody at the screen
    // answers for it.
    static bool Unattended();

    // Test policy: while active no box ever appears. Queued answers are used in order;
    // with the queue empty the handler (when set) answers, else the default button.
    // Every box asked for is logged.
    static void SetPolicyActive(bool active);
    static bool IsPolicyActive();
    static void QueueAnswer(int answer);
    static void SetHandler(std::function<int(const MessageBoxRecord&)> handler);
    static std::vector<MessageBoxRecord> Log();
    static void ClearLog();
    // Boxes asked for since the program started, in every mode: a caller sees
    // whether a step it ran told the user something.
    static std::uint64_t AskedCount();
    // The answers a running macro recorded for the questions its steps ask (user-interface
    // thread; runs nest, the innermost one's answers count). A question takes, unseen, the
    // first unused answer recorded for its text, so a replay needs nobody to repeat them.
    static void PushMacroAnswers(std::vector<RecordedAnswer> answers);
    static void PopMacroAnswers();
    // Whether the running macro recorded an answer to this question (none is used up).
    static bool HasMacroAnswer(const QString& text, std::uint32_t type);
    // Told of every box answered otherwise (on the thread that asked): the recorder keeps
    // the answers given while it records. Empty: nobody is told.
    static void SetAnswerObserver(std::function<void(const MessageBoxRecord&)> observer);

    // Back to the start state: no policy, empty queue and log, no handler, not suppressed or hidden.
    static void Reset();
};

// A box the script or client asked for itself for a scope (MsgBox, the application's
// message method, the script's error report): shown while the script or call runs.
class ScopedRequestedBox
{
public:
    ScopedRequestedBox();
    ~ScopedRequestedBox();
    ScopedRequestedBox(const ScopedRequestedBox&) = delete;
    ScopedRequestedBox& operator=(const ScopedRequestedBox&) = delete;
};

// A modal window the user works in for a scope: its boxes are shown although a script or
// another program's call waits behind it.
class ScopedUserAtScreen
{
public:
    ScopedUserAtScreen();
    ~ScopedUserAtScreen();
    ScopedUserAtScreen(const ScopedUserAtScreen&) = delete;
    ScopedUserAtScreen& operator=(const ScopedUserAtScreen&) = delete;

private:
    int m_scripts, m_clientCalls;
};

// A macro's recorded answers for the length of its run.
class ScopedMacroAnswers {
public:
    explicit ScopedMacroAnswers(std::vector<RecordedAnswer> answers)
    {
        MessageBoxService::PushMacroAnswers(std::move(answers));
    }
    ~ScopedMacroAnswers() { MessageBoxService::PopMacroAnswers(); }
    ScopedMacroAnswers(const ScopedMacroAnswers&) = delete;
    ScopedMacroAnswers& operator=(const ScopedMacroAnswers&) = delete;
};

// Sets the policy for a scope (tests): active with the given answers, reset when it ends.
class ScopedMessageBoxPolicy {
public:
    explicit ScopedMessageBoxPolicy(std::initializer_list<int> answers = {});
    ~ScopedMessageBoxPolicy();
    ScopedMessageBoxPolicy(const ScopedMessageBoxPolicy&) = delete;
    ScopedMessageBoxPolicy& operator=(const ScopedMessageBoxPolicy&) = delete;
    std::vector<MessageBoxRecord> Log() const { return MessageBoxService::Log(); }
};

} // namespace fw
