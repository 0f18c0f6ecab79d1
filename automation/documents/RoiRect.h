// CROIRect ("Pellam32.ROIRect"): a plain rectangle value (top, left, bottom,
// right as doubles, X and Y group sizes, X and Y units) in which clients and
// the experiment-setup and data-window objects pass regions of interest.
// No limits, no failures. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

namespace automation {

// Integer rectangle of the program's callers (left, top, right, bottom).
struct RoiIntRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

class CROIRect : public com::DispatchImpl<CROIRect>
{
public:
    CROIRect();

    double top = 0.0;
    double left = 0.0;
    double bottom = 0.0;
    double right = 0.0;
    std::int32_t xGroup = 1;
    std::int32_t yGroup = 1;
    std::int32_t xUnits = 1; // XW_SYSTEM
    std::int32_t yUnits = 1; // XW_YSYSTEM

    void Set(double t, double l, double b, double r, std::int32_t xg, std::int32_t yg);
    // The four doubles truncated towards zero; a null pointer is skipped.
    void GetRect(RoiIntRect* rect) const;
    void SetRect(const RoiIntRect& rect);

    com::HRESULT GetTop(com::CallArgs& a);
    com::HRESULT PutTop(com::CallArgs& a);
    com::HRESULT GetLeft(com::CallArgs& a);
    com::HRESULT PutLeft(com::CallArgs& a);
    com::HRESULT GetBottom(com::CallArgs& a);
    com::HRESULT PutBottom(com::CallArgs& a);
    com::HRESULT GetRight(com::CallArgs& a);
    com::HRESULT PutRight(com::CallArgs& a);
    com::HRESULT GetXGroup(com::CallArgs& a);
    com::HRESULT PutXGroup(com::CallArgs& a);
    com::HRESULT GetYGroup(com::CallArgs& a);
    com::HRESULT PutYGroup(com::CallArgs& a);
    com::HRESULT GetXUnits(com::CallArgs& a);
    com::HRESULT PutXUnits(com::CallArgs& a);
    com::HRESULT GetYUnits(com::CallArgs& a);
    com::HRESULT PutYUnits(com::CallArgs& a);
    com::HRESULT SetMember(com::CallArgs& a);
    com::HRESULT GetMember(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

// Reads any ROI-rectangle object, ours or a client's, through its members
// (top, left, bottom, right, X group, Y group). False when a read failed; why (when
// given) then says which value and what went wrong.
bool ReadRoiObject(com::Dispatch* roi, double& top, double& left, double& bottom, double& right,
                   std::int32_t& xGroup, std::int32_t& yGroup, QString* why = nullptr);

} // namespace automation
