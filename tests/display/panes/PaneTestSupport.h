// Fixtures of the pane tests: a small data window that hosts one pane (standing in for
// the splitter frame), a listener for the main frame's messages, and native documents
// with a known ramp.
#pragma once

#include "display/DispInfo.h"
#include "display/GrafState.h"
#include "display/PaneView.h"
#include "documents/DmCmd.h"
#include "documents/KxdDoc.h"
#include "platform/framework/docview/CreateContext.h"
#include "platform/framework/docview/FrameWnd.h"
#include "tests/documents/docs/DocTestSupport.h"
#include "ui/PrivateMessages.h"

#include "platform/win32/Kernel.h"

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// What the main frame hears from the panes.
class PaneListener : public fw::CWnd
{
public:
    struct Heard
    {
        fw::UINT message;
        fw::WPARAM wParam;
        fw::LPARAM lParam;
        CDRect roiBox; // the window's ROI box when the message came
    };
    CDispInfo* info = nullptr;
    std::vector<Heard> heard;

    PaneListener()
    {
        for (fw::UINT m : {WM_ROI_CHANGED, WM_CURSOR_MOVED})
            MapMessage(m, [this, m](fw::WPARAM wp, fw::LPARAM lp) -> fw::LRESULT {
                heard.push_back({m, wp, lp, info ? info->m_roi.box : CDRect{}});
                return 0;
            });
    }
    std::vector<Heard> Of(fw::UINT message) const
    {
        std::vector<Heard> out;
        for (const Heard& h : heard)
            if (h.message == message) out.push_back(h);
        return out;
    }
};

// The data window as a pane sees it.
class TestDataWindow : public fw::CFrameWnd, public IPaneHost
{
public:
    CDispInfo info;
    PaneListener* listener = nullptr;
    QPoint scroll;
    std::vector<fw::UINT> commands;
    int layouts = 0;

    TestDataWindow()
    {
        for (fw::UINT id : {32768u, 32769u})
            MapCommand(id, [this, id] { commands.push_back(id); });
    }
    CDispInfo* GetDispInfo() override { return &info; }
    CGrafState* GetGrafState() override { return nullptr; }
    QPoint GetPaneScrollPosition() const override { return scroll; }
    void SetPaneScrollPosition(QPoint p, bool h, bool v) override
    {
        if (h) scroll.setX(p.x());
        if (v) scroll.setY(p.y());
    }
    void RecalcPaneLayout() override { ++layouts; }
    void UpdatePaneTitle() override {}
    QString GetMacroObjectName() const override { return QStringLiteral("Winds"); }
    void PrintPane(gdi::CDC*, gdi::CPrintInfo*) override {}
    fw::CWnd* GetNotifyWindow() override { return listener; }
};

// A native document with a 16-bit ramp: value(x, y) = x + 2 y (0-based), every frame alike.
inline std::vector<uint8_t> MakeRampKxd(uint16_t x, uint16_t y, uint32_t frames)
{
    std::vector<uint8_t> bytes = MakeKxd(x, y, frames, X_UINT16);
    std::size_t at = FileHeader::kSize;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint16_t row = 0; row < y; ++row)
            for (uint16_t col = 0; col < x; ++col, at += 2) {
                const uint16_t v = static_cast<uint16_t>(col + 2 * row);
                bytes[at] = static_cast<uint8_t>(v & 0xFF);
                bytes[at + 1] = static_cast<uint8_t>(v >> 8);
            }
    return bytes;
}

// One data window with one pane on a document; the pane is the main data pane.
class PaneFixture : public DocTest
{
protected:
    void TearDown() override
    {
        // Closing the document closes its window too (and deletes the document).
        if (doc)
            doc->OnCloseDocument();
        else if (window)
            window->DestroyWindow();
        doc = nullptr;
        window = nullptr;
        QApplication::processEvents();
        if (listener) listener->DestroyWindow();
        QApplication::processEvents();
        // A plain window does not delete itself when destroyed.
        delete listener;
        listener = nullptr;
        DocTest::TearDown();
    }

    // Opens a ramp document of that size.
    CKxdDoc* OpenRamp(uint16_t x, uint16_t y, uint32_t frames)
    {
        WriteAll(Path("ramp.kxd"), MakeRampKxd(x, y, frames));
        return Open(Path("ramp.kxd"));
    }

    // Builds the window and a pane of class T on doc, sized to the client area given.
    template <class T> T* MakePane(CKxdDoc* document, QSize client = QSize(200, 120))
    {
        doc = document;
        listener = new PaneListener;
        EXPECT_TRUE(listener->Create(QStringLiteral("main"), 0, QRect(0, 0, 10, 10), nullptr, 0));
        window = new TestDataWindow;
        window->listener = listener;
        listener->info = &window->info;
        EXPECT_TRUE(window->Create(QStringLiteral("data"), fw::WS_OVERLAPPEDWINDOW, QRect(0, 0, 400, 300), nullptr, 0));
        if (doc) {
            CGrafState defaults;
            defaults.m_initAutoscale = 0;
            window->info = defaults;
            window->info.InitFromDocument(PellamDisplayDocument(doc), defaults);
            window->info.m_initAutoscale = 0;
            window->info.m_initAutoAuto = 0;
        }
        auto* pane = new T;
        pane->SetPaneId(PANE_MAIN);
        fw::CCreateContext context;
        context.m_pCurrentDoc = doc;
        EXPECT_TRUE(pane->Create(QString(), fw::WS_CHILD | fw::WS_VISIBLE, QRect(QPoint(0, 0), client), window,
                                 100, &context));
        pane->GetSafeHwnd()->setGeometry(QRect(QPoint(0, 0), client));
        window->GetSafeHwnd()->show();
        pane->GetSafeHwnd()->setGeometry(QRect(QPoint(0, 0), client));
        QApplication::processEvents();
        return pane;
    }

    static QImage Grab(fw::CWnd* pane) { return pane->GetSafeHwnd()->grab().toImage(); }

    CKxdDoc* doc = nullptr;
    TestDataWindow* window = nullptr;
    PaneListener* listener = nullptr;
};

// A thread that takes a mutex and holds it until told to let go (or to end without
// releasing it, which abandons it).
class MutexHolder
{
public:
    MutexHolder(win32::HANDLE mutex, bool abandon) : m_mutex(mutex)
    {
        m_thread = std::thread([this, abandon] {
            win32::WaitForSingleObject(m_mutex, win32::INFINITE);
            m_taken = true;
            if (abandon) return;
            while (!m_release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            win32::ReleaseMutex(m_mutex);
        });
        while (!m_taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (abandon) m_thread.join();
    }
    ~MutexHolder() { Release(); }
    void Release()
    {
        m_release = true;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    win32::HANDLE m_mutex;
    std::atomic<bool> m_taken{false};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

// What another thread gets when it waits 0 ms for the mutex (released again at once).
inline win32::DWORD WaitFromAnotherThread(win32::HANDLE mutex)
{
    win32::DWORD result = win32::WAIT_FAILED;
    std::thread([&] {
        result = win32::WaitForSingleObject(mutex, 0);
        if (result == win32::WAIT_OBJECT_0 || result == win32::WAIT_ABANDONED) win32::ReleaseMutex(mutex);
    }).join();
    return result;
}
