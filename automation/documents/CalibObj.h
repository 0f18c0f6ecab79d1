// CCalibObj ("Pellam32.CalibObj"): an x-axis calibration record as a value
// object. Windows, the display defaults and data files copy their record in
// to hand one out and copy it back out to store one; storing never changes
// the target's binning table. UI thread.
#pragma once

#include "documents/CalibRecord.h"
#include "platform/com/Dispatch.h"

namespace automation {

class CCalibObj : public com::DispatchImpl<CCalibObj>
{
public:
    CCalibObj();

    // The whole record becomes the working record.
    void CopyIn(const CalibRecord& record);
    // The target's binning table is taken into the working record first,
    // then the whole working record is copied to the target, its unit label set from its
    // display unit.
    void CopyOut(CalibRecord& target);
    const CalibRecord& Record() const { return m_record; }

    com::HRESULT GetDisplayUnit(com::CallArgs& a);
    com::HRESULT PutDisplayUnit(com::CallArgs& a);
    com::HRESULT GetInputUnit(com::CallArgs& a);
    com::HRESULT PutInputUnit(com::CallArgs& a);
    com::HRESULT GetOrder(com::CallArgs& a);
    com::HRESULT PutOrder(com::CallArgs& a);
    com::HRESULT GetPairCount(com::CallArgs& a);
    com::HRESULT PutPairCount(com::CallArgs& a);
    com::HRESULT GetPixelLoc(com::CallArgs& a);
    com::HRESULT PutPixelLoc(com::CallArgs& a);
    com::HRESULT GetCalibVal(com::CallArgs& a);
    com::HRESULT PutCalibVal(com::CallArgs& a);
    com::HRESULT GetPolyCoeffs(com::CallArgs& a);
    com::HRESULT PutPolyCoeffs(com::CallArgs& a);
    com::HRESULT GetLaserPosition(com::CallArgs& a);
    com::HRESULT PutLaserPosition(com::CallArgs& a);
    com::HRESULT GetLabel(com::CallArgs& a);
    com::HRESULT PutLabel(com::CallArgs& a);
    com::HRESULT GetUsageFlag(com::CallArgs& a);
    com::HRESULT PutUsageFlag(com::CallArgs& a);
    com::HRESULT GetLambda(com::CallArgs& a);
    com::HRESULT GetPixel(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    CalibRecord m_record;
};

// A new CalibObj holding a copy of the record (the GetCalibration of windows,
// display defaults and data files).
com::ComPtr<CCalibObj> CreateCalibObjFrom(const CalibRecord& record);

// Stores a CalibObj's calibration into target the way windows, display
// defaults and data files do: copy out (keeping target's binning table),
// recompute the coefficients when more than one pair is set, set the unit
// label, mark it valid. E_INVALIDARG for anything but a CalibObj of this
// program (a client's object carries no record we could read whole).
com::HRESULT StoreCalibObjInto(com::Dispatch* calib, CalibRecord& target);

} // namespace automation
