// The message-box service: policy, suppression and the box itself, marshalled to the
// user-interface thread. The state is guarded by one mutex that is never held while a
// box is open, so a box's own event loop may ask for another box.
#include "platform/framework/dialogs/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <mutex>
#include <utility>

namespace fw {
namespace {

// The program's windows in the order they last came up (shown or activated), the newest
// last, as the window manager stacks them. User-interface thread.
class WindowOrder : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show && event->type() != QEvent::WindowActivate) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || !OwnsBoxes(w)) return false;
        std::erase_if(m_order, [w](const QPointer<QWidget>& p) { return !p || p == w; });
        m_order.emplace_back(w);
        return false;
    }
    QWidget* Topmost() const
    {
        for (auto it = m_order.rbegin(); it != m_order.rend(); ++it)
            if (QWidget* w = it->data(); w && w->isVisible() && !w->isMinimized()) return w;
        return nullptr;
    }

private:
    // Boxes and passing popups own no box.
    static bool OwnsBoxes(const QWidget* w)
    {
        const Qt::WindowType type = w->windowType();
        return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop &&
               !qobject_cast<const QMessageBox*>(w);
    }
    std::vector<QPointer<QWidget>> m_order;
};

struct State {
    std::mutex mutex;
    QString defaultCaption = QStringLiteral("Lumetra/32");
    QPointer<QWidget> mainWindow;
    QPointer<WindowOrder> windowOrder;
    bool suppressed = false;
    bool hidden = false;
    bool policyActive = false;
    int clientCalls = 0;
    int scripts = 0;
    std::deque<int> answers;
    std::function<int(const MessageBoxRecord&)> handler;
    std::vector<MessageBoxRecord> log;
    std::uint64_t asked = 0;
    std::vector<std::vector<RecordedAnswer>> macroAnswers;
    std::function<void(const MessageBoxRecord&)> answerObserver;
};

// The running macro's answer to a question of this text, used up when take is set; 0 when it
// recorded none.
int MacroAnswer(State& s, const QString& text, std::uint32_t type, bool take)
{
    if (s.macroAnswers.empty() || ButtonsOf(type).size() < 2) return 0;
    std::vector<RecordedAnswer>& answers = s.macroAnswers.back();
    const std::vector<int> buttons = ButtonsOf(type);
    // A macro's text keeps a line break as one character.
    QString asked = text;
    asked.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (auto it = answers.begin(); it != answers.end(); ++it) {
        if (it->text != asked || std::find(buttons.begin(), buttons.end(), it->answer) == buttons.end()) continue;
        const int answer = it->answer;
        if (take) answers.erase(it);
        return answer;
    }
    return 0;
}

int TakeMacroAnswer(State& s, const QString& text, std::uint32_t type)
{
    return MacroAnswer(s, text, type, true);
}

State& state()
{
    static State s;
    return s;
}

// A box a script or client asked for itself is asked for on the thread of its call.
thread_local int t_requestedBoxes = 0;

// Button sets by the low four bits of the style word, in button order.
const std::vector<int>& buttonTable(std::uint32_t set)
{
    static const std::vector<int> table[] = {
        {IDOK},                  // MB_OK
        {IDOK, IDCANCEL},        // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, // MB_YESNOCANCEL
        {IDYES, IDNO},           // MB_YESNO
        {IDRETRY, IDCANCEL},
    };
    return set < std::size(table) ? table[set] : table[0];
}

QMessageBox::StandardButton standardButton(int answer)
{
    switch (answer) {
    case IDOK: return QMessageBox::Ok;
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

int answerOf(QMessageBox::StandardButton button, std::uint32_t type)
{
    for (int answer : ButtonsOf(type))
        if (standardButton(answer) == button)
            return answer;
    // The close box: Cancel where the box has one, otherwise its default answer.
    const auto buttons = ButtonsOf(type);
    if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
        return IDCANCEL;
    return DefaultAnswerOf(type);
}

// Caption, text and the icon of the severity.
void dress(QMessageBox& box, const MessageBoxRecord& request)
{
    box.setWindowTitle(request.caption);
    box.setText(request.text);
    switch (request.severity) {
    case Severity::Information: box.setIcon(QMessageBox::Information); break;
    case Severity::Question: box.setIcon(QMessageBox::Question); break;
    case Severity::Warning: box.setIcon(QMessageBox::Warning); break;
    case Severity::Error: box.setIcon(QMessageBox::Critical); break;
    case Severity::None: break;
    }
}

QWidget* mainWindow()
{
    std::lock_guard lock(state().mutex);
    return state().mainWindow.data();
}

// The window a box belongs to, which the window manager keeps it above. A box asked for
// behind an open modal window (a sheet, a wizard) belongs to that window: owned by the main
// window it would leave the modal one clickable. A box whose caller names no window belongs
// to the program's topmost one (a dialog or sheet that raised it), else to the main window.
QWidget* boxOwner(QWidget* named)
{
    if (QWidget* modal = QApplication::activeModalWidget();
        modal && (!named || !modal->isAncestorOf(named)) && modal != named)
        return modal;
    if (named) return named;
    QWidget* topmost = nullptr;
    {
        std::lock_guard lock(state().mutex);
        if (state().windowOrder) topmost = state().windowOrder->Topmost();
    }
    return topmost ? topmost : mainWindow();
}

int showBox(const MessageBoxRecord& request, QWidget* named)
{
    QWidget* owner = boxOwner(named);
    // The owner may go while the box waits (a client releases its sheet): the box goes with it.
    QPointer<QMessageBox> box = new QMessageBox(owner);
    dress(*box, request);
    for (int answer : ButtonsOf(request.type))
        box->addButton(standardButton(answer));
    box->setDefaultButton(standardButton(DefaultAnswerOf(request.type)));
    // The box's modality sets its window flags anew: the flag comes after.
    box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (request.type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box->exec();
    if (!box) return answerOf(QMessageBox::NoButton, request.type);
    const int answer = answerOf(box->standardButton(box->clickedButton()), request.type);
    delete box.data();
    return answer;
}

// Moves a box that is still up to the main window when the window it belongs to goes, so
// the user still reads it.
class BoxRehoming : public QObject
{
public:
    BoxRehoming(QMessageBox* box, QWidget* owner) : QObject(box), m_box(box)
    {
        owner->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || watched != m_box->parentWidget()) return false;
        QWidget* main = mainWindow();
        if (main == watched || !m_box->isVisible()) return false;
        watched->removeEventFilter(this);
        m_box->setParent(main, m_box->windowFlags());
        m_box->show();
        return false;
    }

private:
    QMessageBox* m_box;
};

// A box that only tells, shown while another program's call goes on: nobody waits for it.
void showBoxWithoutWaiting(const MessageBoxRecord& request, QWidget* named)
{
    QWidget* owner = boxOwner(named);
    auto* box = new QMessageBox(owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    dress(*box, request);
    box->setStandardButtons(QMessageBox::Ok);
    box->setWindowModality(Qt::NonModal);
    // Above every other window, as a box that waits is.
    if (request.type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (owner && owner != mainWindow()) new BoxRehoming(box, owner);
    box->show();
}

// A box that only tells comes up once no client's call is running: the call may go on to
// open the window the box is about (a client's new sheet raises its box while it is being
// made, before it shows).
void showWhenCallsAreDone(const MessageBoxRecord& request, const QPointer<QWidget>& owner)
{
    if (MessageBoxService::InClientCall()) {
        QTimer::singleShot(20, QCoreApplication::instance(),
                           [request, owner] { showWhenCallsAreDone(request, owner); });
        return;
    }
    showBoxWithoutWaiting(request, owner.data());
}

// A real box can block only where a person can answer it: never on the offscreen
// platform or without a GUI application.
bool canShowBox()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return false;
    return QGuiApplication::platformName() != QLatin1String("offscreen")
        && QGuiApplication::platformName() != QLatin1String("minimal");
}

bool onUserInterfaceThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

} // namespace

Severity SeverityOf(std::uint32_t type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return Severity::Error;
    case MB_ICONQUESTION: return Severity::Question;
    case MB_ICONEXCLAMATION: return Severity::Warning;
    case MB_ICONASTERISK: return Severity::Information;
    }
    return Severity::None;
}

std::vector<int> ButtonsOf(std::uint32_t type) { return buttonTable(type & MB_TYPEMASK); }

int DefaultAnswerOf(std::uint32_t type)
{
    const auto& buttons = buttonTable(type & MB_TYPEMASK);
    std::size_t index = (type & MB_DEFMASK) >> 8;
    return buttons[index < buttons.size() ? index : 0];
}

int MessageBox(const QString& text, const QString& caption, std::uint32_t type, QWidget* owner)
{
    MessageBoxRecord record;
    record.severity = SeverityOf(type);
    record.text = text;
    record.type = type;

    State& s = state();
    std::function<int(const MessageBoxRecord&)> handler;
    bool answered = false;
    bool tellWithoutWaiting = false;
    {
        std::lock_guard lock(s.mutex);
        ++s.asked;
        record.caption = caption.isEmpty() ? s.defaultCaption : caption;
        if (const int recorded = TakeMacroAnswer(s, text, type)) {
            record.answer = recorded;
            record.fromMacro = true;
            answered = true;
        } else if (s.hidden && (type & MB_TYPEMASK) == MB_OK && !(type & MB_SYSTEMMODAL)) {
            record.answer = IDOK;
            record.hidden = true;
            answered = true;
        } else if (!(type & MB_SYSTEMMODAL) && t_requestedBoxes == 0 &&
                   (s.scripts > 0 ||
                    (s.clientCalls > 0 && (type & MB_TYPEMASK) == MB_OK && onUserInterfaceThread()))) {
            // Nobody waits for a box of a script's or a client's step: its caller learns the text.
            record.answer = DefaultAnswerOf(type);
            record.kept = true;
            record.hidden = s.hidden;
            answered = true;
        } else if (s.policyActive) {
            if (!s.answers.empty()) {
                record.answer = s.answers.front();
                s.answers.pop_front();
                answered = true;
            } else if (s.handler) {
                handler = s.handler;
            } else {
                record.answer = DefaultAnswerOf(type);
                answered = true;
            }
        } else if (s.suppressed) {
            record.answer = DefaultAnswerOf(type);
            answered = true;
        } else if (s.hidden && !(type & MB_SYSTEMMODAL)) {
            record.answer = DefaultAnswerOf(type);
            record.hidden = true;
            answered = true;
        } else if ((type & MB_TYPEMASK) == MB_OK && !(type & MB_SYSTEMMODAL) && !onUserInterfaceThread()) {
            // A worker thread does not wait for a box that only tells: the user-interface
            // thread may be waiting on that worker in turn (a client's wait for the run,
            // nested in the box, would hold both for ever).
            record.answer = IDOK;
            record.waited = false;
            tellWithoutWaiting = true;
            answered = true;
        } else if (!canShowBox()) {
            record.answer = DefaultAnswerOf(type);
            answered = true;
        }
    }
    if (tellWithoutWaiting) {
        // Shown once the step that raised it is done.
        QCoreApplication* app = QCoreApplication::instance();
        if (qobject_cast<QApplication*>(app)) {
            QPointer<QWidget> guardedOwner(owner);
            QMetaObject::invokeMethod(
                app, [record, guardedOwner] { showWhenCallsAreDone(record, guardedOwner); },
                Qt::QueuedConnection);
            record.shown = true;
        }
    }
    if (!answered && handler) {
        record.answer = handler(record);
        answered = true;
    }
    if (!answered) {
        QCoreApplication* app = QCoreApplication::instance();
        if (QThread::currentThread() == app->thread()) {
            record.answer = showBox(record, owner);
        } else {
            // The caller waits while the UI thread shows the box; the owner pointer is
            // only read there.
            QPointer<QWidget> guardedOwner(owner);
            int answer = DefaultAnswerOf(type);
            QMetaObject::invokeMethod(
                app, [&] { answer = showBox(record, guardedOwner.data()); }, Qt::BlockingQueuedConnection);
            record.answer = answer;
        }
        record.shown = true;
    }
    std::function<void(const MessageBoxRecord&)> observer;
    {
        std::lock_guard lock(s.mutex);
        s.log.push_back(record);
        if (!record.fromMacro) observer = s.answerObserver;
    }
    if (observer) observer(record);
    return record.answer;
}

int AfxMessageBox(const QString& text, std::uint32_t type) { return MessageBox(text, QString(), type, nullptr); }

QString AboutFile(const QString& path, const QString& text)
{
    return path + QLatin1Char('\n') + text;
}

void MessageBoxService::SetDefaultCaption(const QString& caption)
{
    std::lock_guard lock(state().mutex);
    state().defaultCaption = caption;
}

QString MessageBoxService::DefaultCaption()
{
    std::lock_guard lock(state().mutex);
    return state().defaultCaption;
}

namespace {
std::function<QString(int)>& severityCaptions()
{
    static std::function<QString(int)> captions;
    return captions;
}
} // namespace

void MessageBoxService::SetSeverityCaptions(std::function<QString(int severity)> captions)
{
    std::lock_guard lock(state().mutex);
    severityCaptions() = std::move(captions);
}

QString MessageBoxService::SeverityCaption(int severity)
{
    std::function<QString(int)> captions;
    {
        std::lock_guard lock(state().mutex);
        captions = severityCaptions();
    }
    if (captions) return captions(severity);
    switch (severity) {
    case SEV_INFORMATION:
        return QStringLiteral("INFORMATION");
    case SEV_WARNING:
        return QStringLiteral("WARNING");
    case SEV_SEVERE:
        return QStringLiteral("SEVERE ERROR");
    case SEV_FATAL:
        return QStringLiteral("FATAL ERROR");
    default:
        return QStringLiteral("ERROR");
    }
}

void MessageBoxService::SetMainWindow(QWidget* window)
{
    std::lock_guard lock(state().mutex);
    state().mainWindow = window;
    // The order of the program's windows is watched from here on.
    if (!state().windowOrder && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        state().windowOrder = new WindowOrder(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(state().windowOrder);
    }
}

void MessageBoxService::SetSuppressed(bool suppressed)
{
    std::lock_guard lock(state().mutex);
    state().suppressed = suppressed;
}

bool MessageBoxService::IsSuppressed()
{
    std::lock_guard lock(state().mutex);
    return state().suppressed;
}

void MessageBoxService::SetHiddenMode(bool hidden)
{
    std::lock_guard lock(state().mutex);
    state().hidden = hidden;
}

bool MessageBoxService::IsHiddenMode()
{
    std::lock_guard lock(state().mutex);
    return state().hidden;
}

void MessageBoxService::SetPolicyActive(bool active)
{
    std::lock_guard lock(state().mutex);
    state().policyActive = active;
}

bool MessageBoxService::IsPolicyActive()
{
    std::lock_guard lock(state().mutex);
    return state().policyActive;
}

void MessageBoxService::QueueAnswer(int answer)
{
    std::lock_guard lock(state().mutex);
    state().answers.push_back(answer);
}

void MessageBoxService::SetHandler(std::function<int(const MessageBoxRecord&)> handler)
{
    std::lock_guard lock(state().mutex);
    state().handler = std::move(handler);
}

void MessageBoxService::PushMacroAnswers(std::vector<RecordedAnswer> answers)
{
    std::lock_guard lock(state().mutex);
    state().macroAnswers.push_back(std::move(answers));
}

void MessageBoxService::PopMacroAnswers()
{
    std::lock_guard lock(state().mutex);
    if (!state().macroAnswers.empty()) state().macroAnswers.pop_back();
}

bool MessageBoxService::HasMacroAnswer(const QString& text, std::uint32_t type)
{
    std::lock_guard lock(state().mutex);
    return MacroAnswer(state(), text, type, false) != 0;
}

void MessageBoxService::SetAnswerObserver(std::function<void(const MessageBoxRecord&)> observer)
{
    std::lock_guard lock(state().mutex);
    state().answerObserver = std::move(observer);
}

void MessageBoxService::EnterClientCall()
{
    std::lock_guard lock(state().mutex);
    ++state().clientCalls;
}

void MessageBoxService::LeaveClientCall()
{
    std::lock_guard lock(state().mutex);
    if (state().clientCalls > 0) --state().clientCalls;
}

bool MessageBoxService::InClientCall()
{
    std::lock_guard lock(state().mutex);
    return state().clientCalls > 0;
}

void MessageBoxService::EnterScript()
{
    std::lock_guard lock(state().mutex);
    ++state().scripts;
}

void MessageBoxService::LeaveScript()
{
    std::lock_guard lock(state().mutex);
    if (state().scripts > 0) --state().scripts;
}

bool MessageBoxService::InScript()
{
    std::lock_guard lock(state().mutex);
    return state().scripts > 0;
}

bool MessageBoxService::Unattended()
{
    std::lock_guard lock(state().mutex);
    return state().scripts > 0 || state().clientCalls > 0;
}

ScopedUserAtScreen::ScopedUserAtScreen()
{
    std::lock_guard lock(state().mutex);
    m_scripts = std::exchange(state().scripts, 0);
    m_clientCalls = std::exchange(state().clientCalls, 0);
}

ScopedUserAtScreen::~ScopedUserAtScreen()
{
    std::lock_guard lock(state().mutex);
    state().scripts += m_scripts;
    state().clientCalls += m_clientCalls;
}

ScopedRequestedBox::ScopedRequestedBox()
{
    ++t_requestedBoxes;
}

ScopedRequestedBox::~ScopedRequestedBox()
{
    --t_requestedBoxes;
}

std::uint64_t MessageBoxService::AskedCount()
{
    std::lock_guard lock(state().mutex);
    return state().asked;
}

std::vector<MessageBoxRecord> MessageBoxService::Log()
{
    std::lock_guard lock(state().mutex);
    return state().log;
}

void MessageBoxService::ClearLog()
{
    std::lock_guard lock(state().mutex);
    state().log.clear();
}

void MessageBoxService::Reset()
{
    std::lock_guard lock(state().mutex);
    State& s = state();
    s.suppressed = false;
    s.hidden = false;
    s.policyActive = false;
    s.answers.clear();
    s.handler = nullptr;
    s.log.clear();
}

ScopedMessageBoxPolicy::ScopedMessageBoxPolicy(std::initializer_list<int> answers)
{
    MessageBoxService::Reset();
    MessageBoxService::SetPolicyActive(true);
    for (int answer : answers)
        MessageBoxService::QueueAnswer(answer);
}

ScopedMessageBoxPolicy::~ScopedMessageBoxPolicy() { MessageBoxService::Reset(); }

} // namespace fw
