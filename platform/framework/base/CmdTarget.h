// Base of everything that receives commands: the application, documents, frames,
// views and dialogs. Commands carry (id, notification code); handlers are kept per
// object and OnCmdMsg is the routing hook. User-interface thread only.
#pragma once

#include "platform/framework/base/Object.h"
#include "platform/framework/base/Types.h"

#include <functional>
#include <vector>

namespace fw {

class CCmdUI;

// Filled instead of calling the handler when a caller only asks whether one exists.
struct AFX_CMDHANDLERINFO {
    class CCmdTarget* pTarget = nullptr;
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    ~CCmdTarget() override;

    // nCode is CN_COMMAND, CN_UPDATE_COMMAND_UI (pExtra is the CCmdUI*) or a control
    // notification code. With pHandlerInfo set nothing runs: the target that would
    // handle the command is reported. TRUE when handled.
    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

    // Handler registration, normally done once in the constructor (the message map).
    using CommandHandler = std::function<void()>;
    using CommandHandlerEx = std::function<BOOL(UINT id)>; // FALSE lets routing go on
    using RangeHandler = std::function<void(UINT id)>;
    using UpdateHandler = std::function<void(CCmdUI*)>;

    void MapCommand(UINT id, CommandHandler handler);
    void MapCommandEx(UINT id, CommandHandlerEx handler);
    void MapCommandRange(UINT first, UINT last, RangeHandler handler);
    void MapCommandRangeEx(UINT first, UINT last, CommandHandlerEx handler);
    void MapUpdate(UINT id, UpdateHandler handler);
    void MapUpdateRange(UINT first, UINT last, UpdateHandler handler);
    // A control notification (BN_CLICKED, EN_CHANGE, ...) from the control with this id.
    void MapNotify(UINT id, int code, CommandHandler handler);
    void MapNotifyRange(UINT first, UINT last, int code, RangeHandler handler);
    // Removes every handler of the id (all kinds).
    void RemoveHandlers(UINT id);

    // True when this object alone (no routing) has a handler for (id, code).
    bool HasHandler(UINT id, int code) const;

    // Delegates the command to a plain handler in this object's own table; the
    // routing overrides call this for "this object's part".
    BOOL DispatchOwnHandlers(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo);

private:
    enum class Kind { Command, CommandEx, Update, Notify };
    struct Entry {
        UINT first;
        UINT last;
        int code;
        Kind kind;
        std::function<BOOL(UINT, CCmdUI*)> call;
    };
    std::vector<Entry> m_handlers;
    const Entry* Find(UINT id, int code, Kind kind) const;
};

} // namespace fw
