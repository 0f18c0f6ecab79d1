// The file-information object: eight stored fields, no checks on what is stored.
#include "automation/documents/DocInfo.h"

#include "automation/server/AutomationHost.h"
#include "automation/server/PellamTypeLib.h"

namespace automation {

using namespace com;

namespace {

// A read/write property takes two rows with the same name, told apart only by the get or put kind.
// A new property needs both rows, or clients can use it in one direction only.
constexpr MemberBinding<CDocInfo> kBindings[] = {
    {"X", INVOKE_PROPERTYGET, &CDocInfo::GetX},
    {"X", INVOKE_PROPERTYPUT, &CDocInfo::PutX},
    {"Y", INVOKE_PROPERTYGET, &CDocInfo::GetY},
    {"Y", INVOKE_PROPERTYPUT, &CDocInfo::PutY},
    {"Z", INVOKE_PROPERTYGET, &CDocInfo::GetZ},
    {"Z", INVOKE_PROPERTYPUT, &CDocInfo::PutZ},
    {"dataType", INVOKE_PROPERTYGET, &CDocInfo::GetDataType},
    {"dataType", INVOKE_PROPERTYPUT, &CDocInfo::PutDataType},
    {"Name", INVOKE_PROPERTYGET, &CDocInfo::GetName},
    {"Name", INVOKE_PROPERTYPUT, &CDocInfo::PutName},
    {"bAppend", INVOKE_PROPERTYGET, &CDocInfo::GetAppend},
    {"bAppend", INVOKE_PROPERTYPUT, &CDocInfo::PutAppend},
    {"bShowWindow", INVOKE_PROPERTYGET, &CDocInfo::GetShowWindow},
    {"bShowWindow", INVOKE_PROPERTYPUT, &CDocInfo::PutShowWindow},
    {"FileType", INVOKE_PROPERTYGET, &CDocInfo::GetFileType},
    {"FileType", INVOKE_PROPERTYPUT, &CDocInfo::PutFileType},
};

} // namespace

// This initialiser overrides the 1 given to fileType in the class, so a new object starts with the
// application's default at that moment. A later change of the default does not reach objects that
// already exist. The other fields keep their in-class values until a client sets them.
CDocInfo::CDocInfo() : DispatchImpl(LibraryInterface("IDocInfo"), kBindings), fileType(AutomationHost::Get().DefaultDataFileType()) {}

std::span<const Guid> CDocInfo::ErrorInfoInterfaces() const
{
    // The returned span only points at this array, so the array must be static to outlive the
    // call. The library lookup runs once, on the first call.
    static const Guid ids[] = {LibraryInterface("IDocInfo")->iid};
    return ids;
}

HRESULT CDocInfo::GetX(CallArgs& a) { a.Result() = Variant(x); return S_OK; }
HRESULT CDocInfo::PutX(CallArgs& a) { x = a.I4(0); return S_OK; }
HRESULT CDocInfo::GetY(CallArgs& a) { a.Result() = Variant(y); return S_OK; }
HRESULT CDocInfo::PutY(CallArgs& a) { y = a.I4(0); return S_OK; }
HRESULT CDocInfo::GetZ(CallArgs& a) { a.Result() = Variant(z); return S_OK; }
HRESULT CDocInfo::PutZ(CallArgs& a) { z = a.I4(0); return S_OK; }
HRESULT CDocInfo::GetDataType(CallArgs& a) { a.Result() = Variant(dataType); return S_OK; }
// The number is kept exactly as given, with no test against the known data types, so whoever reads
// the field has to check it.
HRESULT CDocInfo::PutDataType(CallArgs& a) { dataType = a.I4(0); return S_OK; }
HRESULT CDocInfo::GetName(CallArgs& a) { a.Result() = Variant(name); return S_OK; }
HRESULT CDocInfo::PutName(CallArgs& a) { name = a.Str(0); return S_OK; }
// Built with Variant::Bool so that the client receives a boolean and not a number.
HRESULT CDocInfo::GetAppend(CallArgs& a) { a.Result() = Variant::Bool(append); return S_OK; }
HRESULT CDocInfo::PutAppend(CallArgs& a) { append = a.Bool(0); return S_OK; }
HRESULT CDocInfo::GetShowWindow(CallArgs& a)
{
    a.Result() = Variant::Bool(showWindow);
    return S_OK;
}
HRESULT CDocInfo::PutShowWindow(CallArgs& a)
{
    showWindow = a.Bool(0);
    return S_OK;
}
HRESULT CDocInfo::GetFileType(CallArgs& a) { a.Result() = Variant(fileType); return S_OK; }
HRESULT CDocInfo::PutFileType(CallArgs& a) { fileType = a.I4(0); return S_OK; }

} // namespace automation
