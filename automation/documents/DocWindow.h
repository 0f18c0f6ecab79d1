// CDocWindow ("Pellam32.DocWindow"): one data window for clients and macros.
// It never owns its window: it registers a link that the window clears when
// it is destroyed, after which every member answers "no window". Display
// parameters by DI_PARAM id, position, zoom, paging, ROI and cursor. UI thread.
#pragma once

#include "automation/ParamCalls.h"
#include "platform/com/Dispatch.h"

namespace automation {

class IDataWindow;
class IDisplayParams;

// The shared reading and setting of display parameters (window or defaults).
com::HRESULT GetDisplayParam(IDisplayParams& params, std::int32_t id, std::int16_t& res, com::Variant* target,
                             com::Variant& value);
com::HRESULT SetDisplayParam(IDisplayParams& params, std::int32_t id, const com::Variant& value);
// GetDisplayParam on these params, for the shared GetParam calls.
ParamRead DisplayParamReader(IDisplayParams& params);

class CDocWindow : public com::DispatchImpl<CDocWindow>
{
public:
    CDocWindow();
    ~CDocWindow() override;

    // Detaches from the previous window and links to this one.
    void SetWindow(IDataWindow* window);
    IDataWindow* Window() const { return m_window; }

    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT GetPosition(com::CallArgs& a);
    com::HRESULT SetPosition(com::CallArgs& a);
    com::HRESULT NewWindow(com::CallArgs& a);
    com::HRESULT SetWindowMember(com::CallArgs& a);
    com::HRESULT Update(com::CallArgs& a);
    com::HRESULT GetDocument(com::CallArgs& a);
    com::HRESULT Close(com::CallArgs& a);
    com::HRESULT SetROI(com::CallArgs& a);
    com::HRESULT GetROI(com::CallArgs& a);
    com::HRESULT GetCursor(com::CallArgs& a);
    com::HRESULT GetCalibration(com::CallArgs& a);
    com::HRESULT SetCalibration(com::CallArgs& a);
    com::HRESULT GetColorTable(com::CallArgs& a);
    com::HRESULT ZoomIn(com::CallArgs& a);
    com::HRESULT ZoomOut(com::CallArgs& a);
    com::HRESULT UnZoom(com::CallArgs& a);
    com::HRESULT Next(com::CallArgs& a);
    com::HRESULT Prev(com::CallArgs& a);
    com::HRESULT First(com::CallArgs& a);
    com::HRESULT Last(com::CallArgs& a);
    com::HRESULT NextSkip(com::CallArgs& a);
    com::HRESULT PrevSkip(com::CallArgs& a);
    com::HRESULT GetVisible(com::CallArgs& a);
    com::HRESULT PutVisible(com::CallArgs& a);
    com::HRESULT ScrollTo(com::CallArgs& a);
    com::HRESULT MoveCursor(com::CallArgs& a);
    com::HRESULT SetROIPos(com::CallArgs& a);
    com::HRESULT Activate(com::CallArgs& a);
    com::HRESULT GetFloating(com::CallArgs& a);
    com::HRESULT PutFloating(com::CallArgs& a);
    com::HRESULT GetHWnd(com::CallArgs& a);
    com::HRESULT GetTitle(com::CallArgs& a);
    com::HRESULT PutTitle(com::CallArgs& a);
    com::HRESULT Index(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    com::HRESULT Zoom(unsigned command);
    com::HRESULT Page(unsigned command);

    IDataWindow* m_window = nullptr;
};

// A new DocWindow object attached to the window (the data-window object's creation).
com::HRESULT CreateDocWindowFor(IDataWindow* window, com::ComPtr<com::Dispatch>& out);

} // namespace automation
