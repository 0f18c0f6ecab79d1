// The interface snap-ins call back into the program through (status texts, progress, the
// windows of open files, the print window, closing documents, the info box), and its one
// implementation over the main frame. Snap-ins call it on the user-interface thread only.
#pragma once

#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/framework/base/Types.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <cstdint>

class QWidget;
class CSnapInFrame;
struct NewFileInfo;

namespace fw {
class CDocument;
class CFrameWnd;
} // namespace fw

// Interface id; the same GUID names the component category snap-ins register under.
inline constexpr com::Guid IID_ISnapInHost{
    0xBCBC1AE2, 0xFAA0, 0x11D0, {0x9A, 0x86, 0x00, 0x40, 0x05, 0x2C, 0x97, 0x03}};

// Snap-ins built against the program call these by slot, so the order of the sixteen
// virtual operations below is fixed. Window handles are the windows' widgets.
class ISnapInHost
{
public:
    virtual com::HRESULT QueryInterface(const com::Guid& iid, void** out) = 0;               // 0
    virtual std::uint32_t AddRef() = 0;                                                      // 1
    virtual std::uint32_t Release() = 0;                                                     // 2
    virtual void SetStatusText(const QString& text) = 0;                                     // 3
    virtual fw::HWND GetMainWindow() = 0;                                                    // 4
    virtual fw::HWND GetDocumentWindow(fw::CDocument* doc) = 0;                              // 5
    virtual fw::HWND GetFileWindow(const QString* path) = 0;                                 // 6
    virtual fw::CDocument* OpenFile(const QString& path, const NewFileInfo* openRecord) = 0; // 7
    virtual std::int32_t GetMainClientRect(QRect* rect) = 0;                                 // 8
    virtual fw::CFrameWnd* GetPrintWindow() = 0;                                             // 9
    virtual void ClosePrintWindow() = 0;                                                     // 10
    virtual std::int32_t GetOpenDocumentCount() = 0;                                         // 11
    virtual std::int32_t CloseAllDocuments(std::int32_t unused) = 0;                         // 12
    virtual fw::BOOL ShowInfoBox(fw::BOOL show) = 0;                                         // 13
    virtual void ShowProgress(std::int16_t percent) = 0;                                     // 14
    virtual fw::BOOL SetPaneTextColored(int pane, int colorIndex, const QString& text) = 0;  // 15

protected:
    ~ISnapInHost() = default;
};

// The host object nested in the main frame, which owns it: references taken by snap-ins
// are counted but never delete it. It answers its own interface id and IUnknown.
class CSnapInHost final : public ISnapInHost
{
public:
    explicit CSnapInHost(CSnapInFrame& frame);
    ~CSnapInHost();
    CSnapInHost(const CSnapInHost&) = delete;
    CSnapInHost& operator=(const CSnapInHost&) = delete;

    com::HRESULT QueryInterface(const com::Guid& iid, void** out) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    void SetStatusText(const QString& text) override;
    fw::HWND GetMainWindow() override;
    fw::HWND GetDocumentWindow(fw::CDocument* doc) override;
    fw::HWND GetFileWindow(const QString* path) override;
    fw::CDocument* OpenFile(const QString& path, const NewFileInfo* openRecord) override;
    std::int32_t GetMainClientRect(QRect* rect) override;
    fw::CFrameWnd* GetPrintWindow() override;
    void ClosePrintWindow() override;
    std::int32_t GetOpenDocumentCount() override;
    std::int32_t CloseAllDocuments(std::int32_t unused) override;
    fw::BOOL ShowInfoBox(fw::BOOL show) override;
    void ShowProgress(std::int16_t percent) override;
    fw::BOOL SetPaneTextColored(int pane, int colorIndex, const QString& text) override;

    // The remembered print window, or null once its window is gone (it is never a
    // dangling frame: a print window the user closed is forgotten).
    fw::CFrameWnd* PrintWindow() const;

private:
    CSnapInFrame& m_frame;
    // The print window's frame and its widget; the pair is trusted only while the widget
    // still belongs to that frame.
    fw::CFrameWnd* m_printFrame = nullptr;
    QPointer<QWidget> m_printWidget;
    std::uint32_t m_refs = 0;
};
