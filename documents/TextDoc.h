// Base of the text documents (statistics, print, blemish, ASCII and macro files): a
// rich-edit document that clears the document pointers other objects registered with it
// when it goes away, and watches its file's read-only state on a worker thread.
// The document lives on the user-interface thread; only the watch runs on its own thread.
#pragma once

#include "platform/framework/richedit/RichEditDoc.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace documents {

class CTextDoc : public fw::CRichEditDoc {
    DECLARE_DYNAMIC(CTextDoc)
public:
    CTextDoc();
    ~CTextDoc() override;

    // The address of a pointer to this document, set to null when the document goes away.
    template <class T>
    void AddWatcher(T** pointer)
    {
        m_watchers.push_back({pointer, [pointer] { *pointer = nullptr; }});
    }
    // Removes the watcher and clears its pointer.
    template <class T>
    void RemoveWatcher(T** pointer)
    {
        RemoveWatcherAt(pointer);
    }

    // The file's read-only attribute, as last seen by the watch.
    bool IsReadOnly() const { return m_readOnly.load(std::memory_order_relaxed); }
    bool IsWatching() const { return m_watchThread.joinable(); }

    fw::BOOL OnOpenDocument(const QString& path) override;
    fw::BOOL OnSaveDocument(const QString& path) override;
    void OnCloseDocument() override;
    // Called once as the document closes, with the file it was last saved to (empty: never).
    void SetCloseHandler(std::function<void(const QString& savedPath)> handler)
    {
        m_onClose = std::move(handler);
    }

    // Starts watching the file's folder for attribute changes; FALSE when the file or its
    // folder cannot be read (no watch then).
    bool WatchFile(const QString& path);
    // Ends the watch and joins its thread.
    void StopWatch();

    // The read-only attribute of a file: no write permission for anyone.
    static bool FileIsReadOnly(const QString& path, bool* ok = nullptr);
    // Sets or clears it; FALSE when the attributes cannot be read or written.
    static bool SetFileReadOnly(const QString& path, bool readOnly);

private:
    struct Watcher {
        void* address;
        std::function<void()> clear;
    };
    void RemoveWatcherAt(void* address);
    void ClearWatchers();
    void WatchLoop(int notifyFd, int stopFd, QString path);

    std::vector<Watcher> m_watchers;
    std::function<void(const QString&)> m_onClose;
    std::atomic<bool> m_readOnly{false};
    int m_notifyFd = -1;
    int m_stopFd = -1;
    std::thread m_watchThread;
};

} // namespace documents
