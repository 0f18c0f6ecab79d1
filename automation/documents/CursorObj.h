// CCursorObj ("Pellam32.CursorObj"): the cursor of one data window, read and
// moved in pixel, strip and frame indexes. It links itself to the window,
// which clears the link when it is destroyed; then every member answers
// S_FALSE. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

class CDispInfo;

namespace automation {

class IDataWindow;

class CCursorObj : public com::DispatchImpl<CCursorObj>
{
public:
    CCursorObj();
    ~CCursorObj() override;

    // Unlinks from the previous window and links to this one.
    void SetWindow(IDataWindow* window);
    IDataWindow* Window() const { return m_window; }

    com::HRESULT GetXPos(com::CallArgs& a);
    com::HRESULT PutXPos(com::CallArgs& a);
    com::HRESULT GetYPos(com::CallArgs& a);
    com::HRESULT PutYPos(com::CallArgs& a);
    com::HRESULT GetZPos(com::CallArgs& a);
    com::HRESULT PutZPos(com::CallArgs& a);
    com::HRESULT GetIntensity(com::CallArgs& a);

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    CDispInfo* State() const;

    IDataWindow* m_window = nullptr;
};

} // namespace automation
