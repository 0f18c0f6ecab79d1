// Per-object command handler tables and the default dispatch.
#include "platform/framework/base/CmdTarget.h"

#include "platform/framework/base/CmdUI.h"

namespace fw {

// Keeps one handler list per object and dispatches commands, control notifications and update
// requests from it. The Map functions wrap their differently shaped callbacks into one call
// signature and append an entry with an id range, a code and a kind. OnCmdMsg passes to
// DispatchOwnHandlers, which asks Find for the newest matching entry, then either runs it or, when
// handler info is supplied, only reports this object as the target.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() = default;
CCmdTarget::~CCmdTarget() = default;

void CCmdTarget::MapCommand(UINT id, CommandHandler handler)
{
    m_handlers.push_back({id, id, CN_COMMAND, Kind::Command, [h = std::move(handler)](UINT, CCmdUI*) {
                              h();
                              return BOOL(TRUE);
                          }});
}

void CCmdTarget::MapCommandEx(UINT id, CommandHandlerEx handler)
{
    MapCommandRangeEx(id, id, std::move(handler));
}

void CCmdTarget::MapCommandRange(UINT first, UINT last, RangeHandler handler)
{
    m_handlers.push_back({first, last, CN_COMMAND, Kind::Command, [h = std::move(handler)](UINT id, CCmdUI*) {
                              h(id);
                              return BOOL(TRUE);
                          }});
}

void CCmdTarget::MapCommandRangeEx(UINT first, UINT last, CommandHandlerEx handler)
{
    // The handler's own result is passed through, unlike the plain kinds, which report TRUE once
    // they have run.
    m_handlers.push_back({first, last, CN_COMMAND, Kind::CommandEx,
                          [h = std::move(handler)](UINT id, CCmdUI*) { return h(id); }});
}

void CCmdTarget::MapUpdate(UINT id, UpdateHandler handler)
{
    MapUpdateRange(id, id, std::move(handler));
}

void CCmdTarget::MapUpdateRange(UINT first, UINT last, UpdateHandler handler)
{
    m_handlers.push_back({first, last, CN_UPDATE_COMMAND_UI, Kind::Update, [h = std::move(handler)](UINT, CCmdUI* ui) {
                              h(ui);
                              return BOOL(TRUE);
                          }});
}

void CCmdTarget::MapNotify(UINT id, int code, CommandHandler handler)
{
    m_handlers.push_back({id, id, code, Kind::Notify, [h = std::move(handler)](UINT, CCmdUI*) {
                              h();
                              return BOOL(TRUE);
                          }});
}

void CCmdTarget::MapNotifyRange(UINT first, UINT last, int code, RangeHandler handler)
{
    m_handlers.push_back({first, last, code, Kind::Notify, [h = std::move(handler)](UINT id, CCmdUI*) {
                              h(id);
                              return BOOL(TRUE);
                          }});
}

// Only entries registered for exactly this one id go. A range such as 10 to 20 stays when 15 is
// removed, and so keeps answering for 15.
void CCmdTarget::RemoveHandlers(UINT id)
{
    std::erase_if(m_handlers, [id](const Entry& e) { return e.first == id && e.last == id; });
}

// Later registrations win, so a derived class's constructor overrides its base's entry.
const CCmdTarget::Entry* CCmdTarget::Find(UINT id, int code, Kind kind) const
{
    for (auto it = m_handlers.rbegin(); it != m_handlers.rend(); ++it) {
        if (id < it->first || id > it->last || it->code != code)
            continue;
        const bool isUpdate = it->kind == Kind::Update;
        // Only update against non-update is compared, so a lookup for Kind::Command also finds
        // CommandEx and Notify entries; the code test above has already separated those.
        if (isUpdate == (kind == Kind::Update))
            return &*it;
    }
    return nullptr;
}

bool CCmdTarget::HasHandler(UINT id, int code) const
{
    return Find(id, code, code == CN_UPDATE_COMMAND_UI ? Kind::Update : Kind::Command) != nullptr;
}

BOOL CCmdTarget::DispatchOwnHandlers(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (nCode == CN_UPDATE_COMMAND_UI) {
        const Entry* e = Find(nID, nCode, Kind::Update);
        if (!e)
            return FALSE;
        if (pHandlerInfo) {
            pHandlerInfo->pTarget = this;
            return TRUE;
        }
        auto* ui = static_cast<CCmdUI*>(pExtra);
        if (!ui)
            return FALSE;
        // Cleared before the call because the same item may have been through another target; the
        // handler sets it again through ContinueRouting to decline.
        ui->m_bContinueRouting = FALSE;
        e->call(nID, ui);
        return !ui->m_bContinueRouting;
    }
    const Entry* e = Find(nID, nCode, Kind::Command);
    if (!e)
        return FALSE;
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    // Just the newest match runs. If an extended handler returns FALSE, older entries of this
    // object for the same id are not tried, and FALSE goes back to the caller.
    return e->call(nID, nullptr);
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return DispatchOwnHandlers(nID, nCode, pExtra, pHandlerInfo);
}

} // namespace fw
