// What the recordable window bases (dialog, property sheet, property page) share: a script's
// Visible and HideControl, the object's "Dim ... CreateObject" and "Set ... = Nothing" macro
// lines, and the routing of a command between its macro lines, which a command that deletes
// the object (a modeless OK) survives. User-interface thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/framework/base/Types.h"
#include "ui/MacroRecorder.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace fw {
class CWnd;
}

namespace ui {

class RecordableWindow : public MacroRecorder
{
public:
    // The class's recordable actions; each base's own map holds only the end entry.
    virtual const MacroMap* GetMacroMap() const = 0;

    fw::BOOL GetVisible() const;
    void SetVisible(fw::BOOL visible);
    // Shows or hides a control of the window; FALSE when it has none of that id.
    fw::BOOL HideControl(std::int32_t controlId, fw::BOOL hide);

    // The parameters of Visible's put and of HideControl, for the bases' member tables.
    static constexpr com::ParamInfo kVisibleParams[] = {{"value", com::VT_BOOL}};
    static constexpr com::ParamInfo kHideControlParams[] = {{"ControlID", com::VT_I4},
                                                            {"bHide", com::VT_BOOL}};
    // A script's call of Visible (get or put) or HideControl.
    com::HRESULT InvokeVisible(com::InvokeKind kind, com::CallArgs& args);
    com::HRESULT InvokeHideControl(com::CallArgs& args);

    // Declares the object in the macro: "Dim Dlg1: Set Dlg1 = CreateObject(...)".
    void RecordDeclaration(const com::Guid* clsid) override;
    fw::CWnd* GetRecorderWindow() override { return &m_window; }

protected:
    explicit RecordableWindow(fw::CWnd& window) : m_window(window) {}
    // Ends the routing token and records "Set <name> = Nothing" for a named object.
    ~RecordableWindow() override;

    // Routes a command between its macro lines: phase 1 before routing when recordBefore;
    // phase 0 after it when the object outlived the routing, is not destroyed and
    // recordAfter() holds. outlived is false when the command deleted the object: nothing of
    // it may be touched then.
    fw::BOOL RouteRecorded(std::uint32_t id, bool recordBefore, const std::function<fw::BOOL()>& route,
                           const std::function<bool()>& recordAfter, bool& outlived);

    bool m_destroyed = false; // set as the window is destroyed
    std::uint32_t m_lastCommandId = 0;

private:
    fw::CWnd& m_window;
    // Cleared when the object is deleted (routing checks it after a command ran).
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace ui
