// The interim application object: Visible only.
#include "app/InterimAppObject.h"

#include "app/PellamApp.h"
#include "automation/PellamServerModule.h"

namespace {

using namespace com;

constexpr ParamInfo kVisibleParam[] = {{"Visible", VT_BOOL}};
// Reading and writing share the name and member id 1; the invoke kind tells them apart.
constexpr MemberInfo kMembers[] = {
    {"Visible", 1, INVOKE_PROPERTYGET, VT_BOOL, {}, "Whether the application window is visible"},
    {"Visible", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kVisibleParam, "Shows or hides the application window"},
};
const InterfaceInfo kInterface{"IPellam32App", Guid(), "Lumetra/32 application (visibility)", kMembers};

// Pairs with kMembers by name and invoke kind, so a member added there needs its handler here.
constexpr MemberBinding<CInterimAppObject> kBindings[] = {
    {"Visible", INVOKE_PROPERTYGET, &CInterimAppObject::GetVisible},
    {"Visible", INVOKE_PROPERTYPUT, &CInterimAppObject::PutVisible},
};

} // namespace

CInterimAppObject::CInterimAppObject() : DispatchImpl(&kInterface, kBindings) {}

HRESULT CInterimAppObject::GetVisible(CallArgs& args)
{
    CPellamApp* app = GetPellamApp();
    // Without an application object the property reads as False instead of failing.
    args.Result() = Variant::Bool(app && app->IsMainWindowVisible());
    return S_OK;
}

// The new value is taken from the last argument, index 0 for the usual single one. Without an
// application the call does nothing and still succeeds.
HRESULT CInterimAppObject::PutVisible(CallArgs& args)
{
    if (CPellamApp* app = GetPellamApp()) app->SetVisibleFromAutomation(args.Bool(args.Count() - 1));
    return S_OK;
}

void CInterimAppObject::Register()
{
    automation::PellamServerModule::Instance().SetClassCreator(
        QStringLiteral("Pellam32App"), [](ComPtr<Dispatch>& out) {
            // Each request creates a new object; they all act on the one application, since the
            // object keeps no visibility state of its own.
            out = ComPtr<Dispatch>(new CInterimAppObject);
            return S_OK;
        });
}
