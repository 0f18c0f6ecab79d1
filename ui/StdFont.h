// The standard font object scripts make with CreateObject("StdFont"): name, size in
// points, bold, italic, underline and strike-out over one LOGFONT, which the dialogs
// that take a font (the Display Layout axes page) read back. Registered in the class
// registry under its fixed class id. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/gdi/Font.h"

namespace ui {

class CStdFont : public com::Dispatch
{
public:
    static constexpr const char* kProgId = "StdFont";
    static const com::Guid kClassId;

    CStdFont();
    explicit CStdFont(const gdi::LOGFONT& font);

    const gdi::LOGFONT& LogFont() const { return m_font; }
    void SetLogFont(const gdi::LOGFONT& font) { m_font = font; }
    // Points of a LOGFONT height at the screen's logical resolution, and back.
    static int PointsFromHeight(std::int32_t height);
    static std::int32_t HeightFromPoints(double points);

    // Makes CreateObject("StdFont") answer a new font object.
    static void RegisterClass();

protected:
    com::HRESULT InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args) override;

private:
    gdi::LOGFONT m_font;
};

} // namespace ui
