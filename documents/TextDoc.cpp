// Text document base: watcher pointers and the read-only watch of the file.
#include "documents/TextDoc.h"

#include <QFileInfo>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace fw;

namespace documents {

// Keeps the pointers registered with a document, and a flag for its file's read-only state, up to
// date. Opening or saving starts a watch: a worker thread sleeps on inotify events of the file's
// folder, reads the file's mode again after each burst and stores the result in an atomic flag for
// the user-interface thread. Closing or destroying the document signals an eventfd, joins the
// thread and only then closes both descriptors.
IMPLEMENT_DYNAMIC(CTextDoc, CRichEditDoc)

CTextDoc::CTextDoc() = default;

CTextDoc::~CTextDoc()
{
    // The worker uses this object's members, so it must be joined before they are destroyed.
    StopWatch();
    ClearWatchers();
}

void CTextDoc::RemoveWatcherAt(void* address)
{
    for (auto it = m_watchers.begin(); it != m_watchers.end(); ++it)
        if (it->address == address) {
            // Returning straight after the erase matters, since erase invalidates the iterator.
            it->clear();
            m_watchers.erase(it);
            return;
        }
}

void CTextDoc::ClearWatchers()
{
    // Clearing a pointer may make its holder let go of us: work on a copy.
    std::vector<Watcher> watchers;
    watchers.swap(m_watchers);
    for (Watcher& w : watchers)
        w.clear();
}

BOOL CTextDoc::OnOpenDocument(const QString& path)
{
    if (!CRichEditDoc::OnOpenDocument(path))
        return FALSE;
    // The result is ignored on purpose of the flow here: a document that opened stays open even
    // without a watch.
    WatchFile(path);
    return TRUE;
}

BOOL CTextDoc::OnSaveDocument(const QString& path)
{
    if (!CRichEditDoc::OnSaveDocument(path))
        return FALSE;
    WatchFile(path);
    return TRUE;
}

void CTextDoc::OnCloseDocument()
{
    // Taken out of the member before it runs, so a second close finds no handler to call.
    if (auto closed = std::exchange(m_onClose, {})) closed(GetPathName());
    StopWatch();
    CRichEditDoc::OnCloseDocument();
}

bool CTextDoc::FileIsReadOnly(const QString& path, bool* ok)
{
    struct stat st {};
    const bool readable = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (ok)
        *ok = readable;
    // One write bit is enough to count as writable: mode 0464 gives false, 0444 gives true.
    return readable && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool CTextDoc::SetFileReadOnly(const QString& path, bool readOnly)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return false;
    mode_t mode = st.st_mode & 07777;
    // Making 0664 read-only gives 0444; clearing that again gives 0644, since only the owner's bit
    // is added.
    mode = readOnly ? (mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (mode | S_IWUSR);
    return ::chmod(name.constData(), mode) == 0;
}

bool CTextDoc::WatchFile(const QString& path)
{
    bool ok = false;
    const bool readOnly = FileIsReadOnly(path, &ok);
    if (!ok)
        return false;
    m_readOnly.store(readOnly, std::memory_order_relaxed);

    QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    // Assigning to a std::thread that is still joinable ends the program, so the old watch goes
    // first.
    StopWatch();

    const int notifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (notifyFd < 0)
        return false;
    if (::inotify_add_watch(notifyFd, QFile::encodeName(folder).constData(), IN_ATTRIB) < 0) {
        ::close(notifyFd);
        return false;
    }
    const int stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd < 0) {
        ::close(notifyFd);
        return false;
    }
    SetPathName(path, FALSE);
    m_notifyFd = notifyFd;
    m_stopFd = stopFd;
    // The thread gets its own copies of the descriptors and the path, so it never reads those
    // members.
    m_watchThread = std::thread(&CTextDoc::WatchLoop, this, notifyFd, stopFd, QFileInfo(path).absoluteFilePath());
    return true;
}

void CTextDoc::StopWatch()
{
    if (m_stopFd >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_stopFd, &one, sizeof one);
    }
    // The thread only waits on the two descriptors, so the join is prompt; it never
    // outlives the document.
    if (m_watchThread.joinable())
        m_watchThread.join();
    if (m_notifyFd >= 0)
        ::close(m_notifyFd);
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    m_notifyFd = -1;
    m_stopFd = -1;
}

void CTextDoc::WatchLoop(int notifyFd, int stopFd, QString path)
{
    for (;;) {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {notifyFd, POLLIN, 0}};
        const int n = ::poll(fds, 2, -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            return;
        if (fds[1].revents & POLLIN) {
            alignas(inotify_event) char buffer[4096];
            // The events serve only as a wake-up. They are read until the non-blocking descriptor
            // is empty, or poll would return at once again.
            while (::read(notifyFd, buffer, sizeof buffer) > 0) {
            }
            bool ok = false;
            const bool readOnly = FileIsReadOnly(path, &ok);
            if (ok)
                m_readOnly.store(readOnly, std::memory_order_relaxed);
        } else if (fds[1].revents) {
            return;
        }
    }
}

} // namespace documents
