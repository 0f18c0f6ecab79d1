// Help window over the shipped pages, topics by number, and the context-help mode.
#include "platform/framework/dialogs/HelpWindow.h"

#include "platform/win32/Paths.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <map>

namespace fw {
namespace {

// Shows HTML help pages in a single reusable window and finds a page by topic number.
// HelpService::Show settles the folder, looks the topic up in topics.map, then creates or reuses
// the window and brings it to the front. Context help installs one application-wide event filter;
// the next mouse press ends the mode, asks the callback for a topic and passes it to Show. The
// folder override, the window and the filter are function-local statics shared by the service's
// methods, without locking.
const QString kContents = QStringLiteral("index.html");
const QString kUsingHelp = QStringLiteral("usinghelp.html");

QString& FolderOverride()
{
    static QString folder;
    return folder;
}

// Topic number to page, from the folder's "topics.map": one "number page[#anchor]" a line,
// the number decimal or 0x-hex; text after ';' is a comment.
std::map<DWORD, QString> LoadTopics(const QString& folder)
{
    std::map<DWORD, QString> topics;
    QFile file(folder + QStringLiteral("/topics.map"));
    // Without a map each topic counts as unknown, and Show falls back to the contents.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return topics;
    QTextStream in(&file);
    while (!in.atEnd()) {
        QString line = in.readLine();
        line = line.left(line.indexOf(QLatin1Char(';')) < 0 ? line.size() : line.indexOf(QLatin1Char(';')))
                   .trimmed();
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Blank lines, pure comments and page names containing spaces fall out here.
        if (parts.size() != 2) continue;
        bool ok = false;
        // Base 0 goes by the prefix: 0x10 is 16, 10 is ten, and a leading zero means octal, so 010
        // is 8. A number listed twice keeps its last page.
        const DWORD number = parts[0].toUInt(&ok, 0);
        if (ok) topics[number] = parts[1];
    }
    return topics;
}

class HelpWindow : public QWidget
{
public:
    HelpWindow()
    {
        setWindowTitle(QStringLiteral("Lumetra/32 Help"));
        // Closing destroys the window and its Back history; the QPointer in Instance() then turns
        // null and the next Show builds a new one.
        setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(this);
        auto* buttons = new QHBoxLayout;
        auto* contents = new QPushButton(QStringLiteral("&Contents"), this);
        auto* back = new QPushButton(QStringLiteral("&Back"), this);
        auto* forward = new QPushButton(QStringLiteral("&Forward"), this);
        for (QPushButton* b : {contents, back, forward}) {
            b->setAutoDefault(false);
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        layout->addLayout(buttons);
        m_browser = new QTextBrowser(this);
        m_browser->setOpenExternalLinks(true);
        layout->addWidget(m_browser, 1);
        connect(contents, &QPushButton::clicked, this, [this] { Open(kContents); });
        connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
        connect(forward, &QPushButton::clicked, m_browser, &QTextBrowser::forward);
        connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
        connect(m_browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
        // The browser signals only later changes in its history, so the empty starting state is
        // set by hand.
        back->setEnabled(false);
        forward->setEnabled(false);
        resize(640, 560);
    }
    void Open(const QString& page)
    {
        // Set on every call, so a folder changed by SetFolder applies to a window already open.
        m_browser->setSearchPaths({HelpService::Folder()});
        m_browser->setSource(QUrl(page));
    }
    QString Page() const { return m_browser->source().toString(); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }

private:
    QTextBrowser* m_browser = nullptr;
};

QPointer<HelpWindow>& Instance()
{
    static QPointer<HelpWindow> window;
    return window;
}

// The click that ends context help: taken from everyone before it acts.
class ContextHelpFilter : public QObject
{
public:
    std::function<DWORD(QWidget*, QPoint)> topicAt;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                HelpService::EndContextHelp();
                return true;
            }
            return false;
        case QEvent::MouseButtonPress: {
            auto* widget = qobject_cast<QWidget*>(watched);
            // The application filter also sees the press on its way to the native QWindow; that
            // one must pass, or Qt would never deliver it to a widget.
            if (!widget) return false;
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // Copied first, because ending the mode gives up the filter that holds it. The mode is
            // over before the callback runs, so the callback or the help window can take input
            // normally.
            const auto ask = topicAt;
            HelpService::EndContextHelp();
            if (const DWORD topic = ask ? ask(widget, at) : 0) HelpService::Show(topic, HELP_CONTEXT);
            return true;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        default:
            return false;
        }
    }
};

ContextHelpFilter*& Filter()
{
    static ContextHelpFilter* filter = nullptr;
    return filter;
}

} // namespace

void HelpService::SetFolder(const QString& folder)
{
    FolderOverride() = folder;
}

QString HelpService::Folder()
{
    // An override is taken unchecked; an empty one restores the search below.
    if (!FolderOverride().isEmpty()) return FolderOverride();
    for (const std::string& share : win32::ShareFolders()) {
        // No separator is added, so each share folder has to end in one. The first folder holding
        // the contents page wins.
        const QString folder = QString::fromStdString(share) + QStringLiteral("help");
        if (QFile::exists(folder + QLatin1Char('/') + kContents)) return folder;
    }
    return {};
}

bool HelpService::Show(DWORD data, UINT command)
{
    const QString folder = Folder();
    if (folder.isEmpty()) return false;
    QString page = command == HELP_HELPONHELP ? kUsingHelp : kContents;
    // Only a topic lookup can miss; the other commands report success once a folder is found.
    bool found = command != HELP_CONTEXT;
    if (command == HELP_CONTEXT) {
        const std::map<DWORD, QString> topics = LoadTopics(folder);
        if (auto it = topics.find(data); it != topics.end()) {
            page = it->second;
            found = true;
        }
    }
    if (!Instance()) Instance() = new HelpWindow;
    HelpWindow* window = Instance();
    // Over a modal dialog the window belongs to it, or the dialog would block it: it could
    // neither come to the front nor take the keyboard.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == window) owner = nullptr;
    if (window->parentWidget() != owner) {
        // setParent hides a window and may move it, so its place is noted first. A window not yet
        // shown has none worth keeping.
        const bool shown = window->isVisible();
        const QRect where = window->geometry();
        // Qt::Window keeps it a top-level window instead of embedding it in the owner. The owner
        // now also deletes it when it goes, which the QPointer notices.
        window->setParent(owner, Qt::Window);
        if (shown) window->setGeometry(where);
    }
    window->Open(page);
    // Also brings back a minimized window.
    window->showNormal();
    window->raise();
    window->activateWindow();
    return found;
}

bool HelpService::HasTopic(DWORD topic)
{
    const QString folder = Folder();
    return !folder.isEmpty() && LoadTopics(folder).count(topic) != 0;
}

QString HelpService::CurrentPage()
{
    return Instance() && Instance()->isVisible() ? Instance()->Page() : QString();
}

QWidget* HelpService::Window()
{
    return Instance();
}

void HelpService::BeginContextHelp(std::function<DWORD(QWidget*, QPoint)> topicAt)
{
    // A second call while the mode is on only swaps the callback, so the cursor is pushed once and
    // matches the single restore in EndContextHelp.
    if (!Filter()) {
        Filter() = new ContextHelpFilter;
        qApp->installEventFilter(Filter());
        QApplication::setOverrideCursor(Qt::WhatsThisCursor);
    }
    Filter()->topicAt = std::move(topicAt);
}

bool HelpService::InContextHelp()
{
    return Filter() != nullptr;
}

void HelpService::EndContextHelp()
{
    // Restoring without a matching push could remove an override cursor set by other code.
    if (!Filter()) return;
    qApp->removeEventFilter(Filter());
    // The filter's own eventFilter calls this, so deleting it at once would destroy an object
    // still running. Clearing the pointer makes InContextHelp false immediately.
    Filter()->deleteLater();
    Filter() = nullptr;
    QApplication::restoreOverrideCursor();
}

} // namespace fw
