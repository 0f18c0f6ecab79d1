// CDocFile ("Pellam32.DocFile"): a client's handle on one open data document.
// It never copies the document: it keeps a pointer that the document clears
// (as a watcher) when it closes, after which every call answers "gone".
// Frames, strips and pixels travel as SAFEARRAYs and VARIANTs. UI thread.
#pragma once

#include "automation/ParamCalls.h"
#include "platform/com/Dispatch.h"

#include <cstdint>

class CPellamDoc;
struct NewFileInfo;

namespace automation {

// Pixel data type (dataType) to SAFEARRAY element type, VT_EMPTY for none, and back (0 for none).
com::VARTYPE ElementTypeOfDataType(std::int32_t dataType);
std::int32_t DataTypeOfElementType(com::VARTYPE vt);

class CDocFile : public com::DispatchImpl<CDocFile>
{
public:
    CDocFile();
    ~CDocFile() override;

    // In-process attach: doc must be one of the program's open data documents;
    // anything else is ignored. The in-use count is not changed.
    void SetDoc(CPellamDoc* doc);
    CPellamDoc* Document() const { return m_doc; }

    com::HRESULT GetFramePointer(com::CallArgs& a);
    com::HRESULT GetStripPointer(com::CallArgs& a);
    com::HRESULT GetParam(com::CallArgs& a);
    com::HRESULT SGetParam(com::CallArgs& a);
    com::HRESULT SetParam(com::CallArgs& a);
    com::HRESULT Open(com::CallArgs& a);
    com::HRESULT GetWindow(com::CallArgs& a);
    com::HRESULT Update(com::CallArgs& a);
    com::HRESULT BufPtr(com::CallArgs& a);
    com::HRESULT AllocFrame(com::CallArgs& a);
    com::HRESULT GetFrame(com::CallArgs& a);
    com::HRESULT PutFrame(com::CallArgs& a);
    com::HRESULT GetStrip(com::CallArgs& a);
    com::HRESULT PutStrip(com::CallArgs& a);
    com::HRESULT GetPixel(com::CallArgs& a);
    com::HRESULT PutPixel(com::CallArgs& a);
    com::HRESULT FreePointer(com::CallArgs& a);
    com::HRESULT Save(com::CallArgs& a);
    com::HRESULT Close(com::CallArgs& a);
    com::HRESULT SetDocMember(com::CallArgs& a);
    com::HRESULT GetCalibration(com::CallArgs& a);
    com::HRESULT SetCalibration(com::CallArgs& a);
    com::HRESULT OpenNew(com::CallArgs& a);
    com::HRESULT SaveAs(com::CallArgs& a);
    com::HRESULT GetWindow2(com::CallArgs& a);
    com::HRESULT AddFrame(com::CallArgs& a);
    com::HRESULT GetTitle(com::CallArgs& a);
    com::HRESULT PutTitle(com::CallArgs& a);

    // How long a transfer or the final release waits for the document's mutex.
    static constexpr std::uint32_t kMutexWaitMs = 1000;

protected:
    std::span<const com::Guid> ErrorInfoInterfaces() const override;
    void OnFinalRelease() override;

private:
    void Attach(CPellamDoc* doc);
    void Detach();
    com::HRESULT OpenWith(const QString& name, const ::NewFileInfo* info, bool visible);
    com::HRESULT GetParamInto(std::int32_t id, std::int16_t& res, com::Variant* target, com::Variant& value);
    ParamRead Reader(); // GetParamInto, for the shared GetParam calls
    com::HRESULT WindowAt(int n, com::Variant& result);

    CPellamDoc* m_doc = nullptr;
    // Open or OpenNew attached the document (so the final release may close it).
    bool m_openedHere = false;
};

} // namespace automation
