// Host of one script engine: creates it by class id, passes named items, type
// libraries and script text on, runs it, and answers the engine's site calls
// (errors shown and recorded with their line and character, message boxes of
// the program suppressed while the script runs). Also reads a language's
// built-in names for the macro view. UI thread only.
#pragma once

#include "platform/com/Dispatch.h"
#include "platform/com/Guid.h"
#include "platform/framework/base/CmdTarget.h"
#include "platform/framework/base/Types.h"
#include "platform/script/ActiveScript.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace automation {

class CScriptEngine : public fw::CCmdTarget
{
    DECLARE_DYNAMIC(CScriptEngine)
public:
    // Without an engine (the macro view uses it for GetEngineGlobalNames).
    CScriptEngine();
    // Constructs, then Create.
    explicit CScriptEngine(const com::Guid& engineClsid);
    ~CScriptEngine() override;

    fw::BOOL Create(const com::Guid& engineClsid);
    com::HRESULT AddNamedItem(const QString& name, std::uint32_t flags);
    com::HRESULT AddTypeLib(const com::Guid& libid, std::uint16_t major, std::uint16_t minor, std::uint32_t flags);
    com::HRESULT ParseScriptText(const QString& code, const QString& itemName = {}, com::Unknown* context = nullptr,
                                 const QString& delimiter = {}, std::uint32_t sourceContext = 0,
                                 std::uint32_t startingLine = 0, std::uint32_t flags = 0,
                                 com::Variant* result = nullptr, com::ExcepInfo* excep = nullptr);
    // Connects the engine, which runs the global code; the error code recorded
    // during the run (0 when none), or the failure to connect.
    com::HRESULT Run();
    com::HRESULT Close();
    // The host put a line of its own in front of line `line` (from 0) of the user's text; -1
    // when none. An error's message names the line of the user's text.
    void SetInsertedLine(int line) { m_insertedLine = line; }
    // The recorded error code; each out value may be null.
    com::HRESULT GetErrorInfo(std::uint32_t* sourceContext, std::uint32_t* line, std::int32_t* character) const;
    void ReleaseInterfaces();

    // The names of a language's built-in constants and functions, each followed
    // by one blank. FALSE when both outputs are null or the library is not there.
    static fw::BOOL GetEngineGlobalNames(const com::Guid& languageLibId, QString* constantNames, QString* functionNames);

    // The message reporter's suppression mask (set by the application, which
    // owns the reporter): OnEnterScript sets bits 7, OnLeaveScript clears them.
    using MessageMaskHook = std::function<bool(std::int16_t bits, bool set)>;
    static void SetMessageMaskHook(MessageMaskHook hook);

protected:
    virtual com::HRESULT OnGetLCID(std::uint32_t* lcid);
    virtual com::HRESULT OnGetItemInfo(const QString& name, std::uint32_t returnMask, com::ComPtr<com::Unknown>* unknown,
                                       const com::InterfaceInfo** typeInfo);
    virtual QString OnGetDocVersionString();
    virtual void OnScriptTerminate(const com::Variant* result, const com::ExcepInfo* excep);
    virtual void OnStateChange(script::ScriptState state);
    virtual void OnScriptError(script::ActiveScriptError* error);
    virtual void OnEnterScript();
    virtual void OnLeaveScript();
    virtual com::HRESULT OnGetWindow(QWidget** window);
    virtual com::HRESULT OnEnableModeless(bool enable);
    // Asked by the running engine every few tens of milliseconds: S_OK goes on,
    // S_FALSE stops the script. The base goes on.
    virtual com::HRESULT OnQueryContinue();

private:
    // The two site interfaces, nested in the object; they forward to its virtuals.
    class XActiveScriptSite : public script::ActiveScriptSite
    {
    public:
        explicit XActiveScriptSite(CScriptEngine& owner) : m_owner(owner) {}
        com::HRESULT GetLCID(std::uint32_t* out) override;
        com::HRESULT GetItemInfo(const QString& name, std::uint32_t mask, com::ComPtr<com::Unknown>* object,
                                 const com::InterfaceInfo** typeInfo) override;
        com::HRESULT GetDocVersionString(QString* out) override;
        com::HRESULT OnScriptTerminate(const com::Variant* result, const com::ExcepInfo* excep) override;
        com::HRESULT OnStateChange(script::ScriptState state) override;
        com::HRESULT OnScriptError(script::ActiveScriptError* error) override;
        com::HRESULT OnEnterScript() override;
        com::HRESULT OnLeaveScript() override;
        script::ActiveScriptSiteWindow* SiteWindow() override;
        script::ActiveScriptSiteInterruptPoll* InterruptPoll() override;

    private:
        CScriptEngine& m_owner;
    };
    class XActiveScriptSiteInterruptPoll : public script::ActiveScriptSiteInterruptPoll
    {
    public:
        explicit XActiveScriptSiteInterruptPoll(CScriptEngine& owner) : m_owner(owner) {}
        com::HRESULT QueryContinue() override { return m_owner.OnQueryContinue(); }

    private:
        CScriptEngine& m_owner;
    };
    class XActiveScriptSiteWindow : public script::ActiveScriptSiteWindow
    {
    public:
        explicit XActiveScriptSiteWindow(CScriptEngine& owner) : m_owner(owner) {}
        com::HRESULT GetWindow(QWidget** out) override;
        com::HRESULT EnableModeless(bool enable) override;

    private:
        CScriptEngine& m_owner;
    };

    XActiveScriptSite m_xActiveScriptSite{*this};
    XActiveScriptSiteWindow m_xActiveScriptSiteWindow{*this};
    XActiveScriptSiteInterruptPoll m_xActiveScriptSiteInterruptPoll{*this};
    com::HRESULT m_errorCode = 0;
    std::uint32_t m_errorSourceContext = 0;
    std::uint32_t m_errorLine = 0;
    std::int32_t m_errorCharacter = 0;
    int m_insertedLine = -1;
    com::ComPtr<script::ActiveScript> m_activeScript;
    com::ComPtr<script::ActiveScriptParse> m_activeScriptParse;
};

} // namespace automation
