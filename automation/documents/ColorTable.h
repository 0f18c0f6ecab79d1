// CPellamColorTable ("Pellam32.PellamColorTable"): the 256-entry palette of
// an image window for scripts: single colours read and changed whole or by
// component, shown when the script calls Realize. It reaches the window
// through the DocWindow object it was given and holds that object. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

#include <cstdint>

class CDisplayDib;

namespace gdi {
struct PALETTEENTRY;
}

namespace automation {

class CDocWindow;
class IDataWindow;

class CPellamColorTable : public com::DispatchImpl<CPellamColorTable>
{
public:
    CPellamColorTable();

    // Takes (and holds) the DocWindow whose palette this table shows.
    void SetWindow(CDocWindow* window);

    com::HRESULT GetItem(com::CallArgs& a);
    com::HRESULT NewEnum(com::CallArgs& a);
    com::HRESULT GetVal(com::CallArgs& a);
    com::HRESULT PutVal(com::CallArgs& a);
    com::HRESULT GetRed(com::CallArgs& a);
    com::HRESULT PutRed(com::CallArgs& a);
    com::HRESULT GetGreen(com::CallArgs& a);
    com::HRESULT PutGreen(com::CallArgs& a);
    com::HRESULT GetBlue(com::CallArgs& a);
    com::HRESULT PutBlue(com::CallArgs& a);
    com::HRESULT Realize(com::CallArgs& a);
    com::HRESULT SetWindowMember(com::CallArgs& a);

    // The texts of the guard's failures.
    static constexpr const char* kNoDocWindow = "You must use DocWindow.ColorTable to access a color table";
    static constexpr const char* kNoWindow = "This Window has no data file associated with it";
    static constexpr const char* kNotImage = "This is not an image window";

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;

private:
    struct Target
    {
        IDataWindow* window = nullptr;
        CDisplayDib* image = nullptr;
        CDisplayDib* colorBar = nullptr; // null when the window has no colour bar
    };
    // The guard of every member: the window's image bitmap, or the failure
    // (with its error text) to return.
    com::HRESULT GetTarget(com::CallArgs& a, Target& target);
    com::HRESULT GetEntry(com::CallArgs& a, std::int32_t index, Target& target, gdi::PALETTEENTRY& entry);
    // Components: bit 0 red, bit 1 green, bit 2 blue.
    com::HRESULT Change(com::CallArgs& a, std::int32_t index, unsigned components, std::uint32_t colour);
    com::HRESULT GetComponent(com::CallArgs& a, int shift);

    com::ComPtr<CDocWindow> m_window;
};

} // namespace automation
