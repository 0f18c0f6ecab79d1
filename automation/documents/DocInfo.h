// CDocInfo ("Pellam32.DocInfo"): the property bag a client fills to describe
// a new data file (size, data type, name, append and show flags, file type)
// before handing it to the data-file object's OpenNew. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <QString>
#include <cstdint>

namespace automation {

class CDocInfo : public com::DispatchImpl<CDocInfo>
{
public:
    CDocInfo();

    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    std::int32_t dataType = 1; // X_SHORT
    QString name;
    bool append = false;
    bool showWindow = true;
    std::int32_t fileType = 1;

    com::HRESULT GetX(com::CallArgs& a);
    com::HRESULT PutX(com::CallArgs& a);
    com::HRESULT GetY(com::CallArgs& a);
    com::HRESULT PutY(com::CallArgs& a);
    com::HRESULT GetZ(com::CallArgs& a);
    com::HRESULT PutZ(com::CallArgs& a);
    com::HRESULT GetDataType(com::CallArgs& a);
    com::HRESULT PutDataType(com::CallArgs& a);
    com::HRESULT GetName(com::CallArgs& a);
    com::HRESULT PutName(com::CallArgs& a);
    com::HRESULT GetAppend(com::CallArgs& a);
    com::HRESULT PutAppend(com::CallArgs& a);
    com::HRESULT GetShowWindow(com::CallArgs& a);
    com::HRESULT PutShowWindow(com::CallArgs& a);
    com::HRESULT GetFileType(com::CallArgs& a);
    com::HRESULT PutFileType(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
};

} // namespace automation
