// The ROI-rectangle value object.
#include "automation/documents/RoiRect.h"

#include "automation/server/PellamTypeLib.h"

namespace automation {

using namespace com;

namespace {

// Holds a region of interest as plain values that scripts read and write by name, one at a time or
// six at once through Set and Get. Program code uses the fields directly or the integer rectangle
// calls. ReadRoiObject takes the same six values from any object offering these property names, so
// callers need not know whose object they were given.
constexpr MemberBinding<CROIRect> kBindings[] = {
    {"top", INVOKE_PROPERTYGET, &CROIRect::GetTop},
    {"top", INVOKE_PROPERTYPUT, &CROIRect::PutTop},
    {"left", INVOKE_PROPERTYGET, &CROIRect::GetLeft},
    {"left", INVOKE_PROPERTYPUT, &CROIRect::PutLeft},
    {"bottom", INVOKE_PROPERTYGET, &CROIRect::GetBottom},
    {"bottom", INVOKE_PROPERTYPUT, &CROIRect::PutBottom},
    {"right", INVOKE_PROPERTYGET, &CROIRect::GetRight},
    {"right", INVOKE_PROPERTYPUT, &CROIRect::PutRight},
    {"XGroup", INVOKE_PROPERTYGET, &CROIRect::GetXGroup},
    {"XGroup", INVOKE_PROPERTYPUT, &CROIRect::PutXGroup},
    {"YGroup", INVOKE_PROPERTYGET, &CROIRect::GetYGroup},
    {"YGroup", INVOKE_PROPERTYPUT, &CROIRect::PutYGroup},
    {"XUnits", INVOKE_PROPERTYGET, &CROIRect::GetXUnits},
    {"XUnits", INVOKE_PROPERTYPUT, &CROIRect::PutXUnits},
    {"YUnits", INVOKE_PROPERTYGET, &CROIRect::GetYUnits},
    {"YUnits", INVOKE_PROPERTYPUT, &CROIRect::PutYUnits},
    {"Set", INVOKE_FUNC, &CROIRect::SetMember},
    {"Get", INVOKE_FUNC, &CROIRect::GetMember},
};

// The value of a property put is the last argument.
double LastR8(const CallArgs& a) { return a.R8(a.Count() - 1); }
std::int32_t LastI4(const CallArgs& a) { return a.I4(a.Count() - 1); }

} // namespace

CROIRect::CROIRect() : DispatchImpl(LibraryInterface("IROIRect"), kBindings) {}

std::span<const Guid> CROIRect::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IROIRect")->iid};
    return ids;
}

// The order is top, left, bottom, right, unlike the left, top, right, bottom of RoiIntRect. The
// units are not part of the call and keep their values.
void CROIRect::Set(double t, double l, double b, double r, std::int32_t xg, std::int32_t yg)
{
    top = t;
    left = l;
    bottom = b;
    right = r;
    xGroup = xg;
    yGroup = yg;
}

void CROIRect::GetRect(RoiIntRect* rect) const
{
    if (!rect)
        return;
    // A side of 10.9 becomes 10 and one of -0.5 becomes 0, so passing a rectangle through GetRect
    // and SetRect loses its fractions.
    rect->left = static_cast<std::int32_t>(left);
    rect->top = static_cast<std::int32_t>(top);
    rect->right = static_cast<std::int32_t>(right);
    rect->bottom = static_cast<std::int32_t>(bottom);
}

void CROIRect::SetRect(const RoiIntRect& rect)
{
    // Only the sides change; group sizes and units stay as they were.
    left = rect.left;
    top = rect.top;
    right = rect.right;
    bottom = rect.bottom;
}

HRESULT CROIRect::GetTop(CallArgs& a)
{
    a.Result() = Variant(top);
    return S_OK;
}
// No put compares its value with the other sides, so a script may set them in any order and the
// rectangle may be inverted meanwhile.
HRESULT CROIRect::PutTop(CallArgs& a)
{
    top = LastR8(a);
    return S_OK;
}
HRESULT CROIRect::GetLeft(CallArgs& a)
{
    a.Result() = Variant(left);
    return S_OK;
}
HRESULT CROIRect::PutLeft(CallArgs& a)
{
    left = LastR8(a);
    return S_OK;
}
HRESULT CROIRect::GetBottom(CallArgs& a)
{
    a.Result() = Variant(bottom);
    return S_OK;
}
HRESULT CROIRect::PutBottom(CallArgs& a)
{
    bottom = LastR8(a);
    return S_OK;
}
HRESULT CROIRect::GetRight(CallArgs& a)
{
    a.Result() = Variant(right);
    return S_OK;
}
HRESULT CROIRect::PutRight(CallArgs& a)
{
    right = LastR8(a);
    return S_OK;
}
HRESULT CROIRect::GetXGroup(CallArgs& a)
{
    a.Result() = Variant(xGroup);
    return S_OK;
}
HRESULT CROIRect::PutXGroup(CallArgs& a)
{
    xGroup = LastI4(a);
    return S_OK;
}
HRESULT CROIRect::GetYGroup(CallArgs& a)
{
    a.Result() = Variant(yGroup);
    return S_OK;
}
HRESULT CROIRect::PutYGroup(CallArgs& a)
{
    yGroup = LastI4(a);
    return S_OK;
}
HRESULT CROIRect::GetXUnits(CallArgs& a)
{
    a.Result() = Variant(xUnits);
    return S_OK;
}
// Units travel only through their own properties: Set, Get and ReadRoiObject leave them out.
HRESULT CROIRect::PutXUnits(CallArgs& a)
{
    xUnits = LastI4(a);
    return S_OK;
}
HRESULT CROIRect::GetYUnits(CallArgs& a)
{
    a.Result() = Variant(yUnits);
    return S_OK;
}
HRESULT CROIRect::PutYUnits(CallArgs& a)
{
    yUnits = LastI4(a);
    return S_OK;
}

HRESULT CROIRect::SetMember(CallArgs& a)
{
    Set(a.R8(0), a.R8(1), a.R8(2), a.R8(3), a.I4(4), a.I4(5));
    return S_OK;
}

HRESULT CROIRect::GetMember(CallArgs& a)
{
    // The order must match the arguments of SetMember, so that what Get returns can be handed
    // straight back to Set.
    const Variant values[] = {Variant(top), Variant(left), Variant(bottom), Variant(right), Variant(xGroup),
                              Variant(yGroup)};
    // A caller may pass fewer than six arguments: three receive top, left and bottom. Arguments
    // not passed by reference are skipped, as there is nowhere to write the value.
    for (std::size_t i = 0; i < 6 && i < a.Count(); ++i)
        if (a[i].IsByRef())
            a[i].AssignThroughRef(values[i]);
    return S_OK;
}

bool ReadRoiObject(Dispatch* roi, double& top, double& left, double& bottom, double& right,
                   std::int32_t& xGroup, std::int32_t& yGroup, QString* why)
{
    // A null object fails without filling in why, so a caller showing that text needs wording of
    // its own for this case.
    if (!roi)
        return false;
    // The program's own objects are read straight from their fields, with no conversion that could
    // fail.
    if (auto* own = dynamic_cast<CROIRect*>(roi)) {
        top = own->top;
        left = own->left;
        bottom = own->bottom;
        right = own->right;
        xGroup = own->xGroup;
        yGroup = own->yGroup;
        return true;
    }
    // A client's object (over the bus): one property at a time, stopping at the first that fails.
    double* sides[] = {&top, &left, &bottom, &right};
    // Values go directly into the caller's variables as they are read. If bottom fails, top and
    // left have already been replaced, so the outputs count only when the function returns true.
    std::int32_t* groups[] = {&xGroup, &yGroup};
    const char* names[] = {"top", "left", "bottom", "right", "XGroup", "YGroup"};
    for (int i = 0; i < 6; ++i) {
        const QString name = QLatin1String(names[i]);
        Variant v;
        ExcepInfo excep;
        // Asking for a property or a method also reaches objects that offer these values as
        // methods without arguments.
        HRESULT hr = roi->InvokeByName(name, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &v, &excep);
        // The object's own description is preferred, with the name of the error code as the
        // fallback.
        QString fault =
            excep.description.isEmpty() ? QString::fromStdString(HResultName(hr)) : excep.description;
        if (SUCCEEDED(hr)) {
            // Indexes 0 to 3 fill the sides as doubles; 4 and 5 become groups[0] and groups[1] as
            // integers. From here hr tells of the conversion, so the fault text is replaced to
            // match and is used only if that conversion fails.
            hr = i < 4 ? v.Deref().ToR8(*sides[i]) : v.Deref().ToI4(*groups[i - 4]);
            fault = QStringLiteral("it is no number");
        }
        if (FAILED(hr)) {
            if (why) *why = QStringLiteral("The ROI object's %1 could not be read: %2").arg(name, fault);
            return false;
        }
    }
    return true;
}

} // namespace automation
