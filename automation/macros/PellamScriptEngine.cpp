// The program's script host.
#include "automation/macros/PellamScriptEngine.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QMutex>

namespace automation {

using com::HRESULT;

IMPLEMENT_DYNAMIC(CPellamScriptEngine, CScriptEngine)

namespace {

// The framework's automation dispatch of the application: it declares no members.
constexpr com::InterfaceInfo kApplicationDispatch{"IPellamAppDispatch",
                                                  com::Guid{0x4C554D33, 0x0054, 0x4E00, {0x80, 0, 0, 0, 0, 0, 0, 1}},
                                                  "The application as the script's named item", {}, nullptr, false};

class MemberlessApplication : public com::Dispatch
{
public:
    MemberlessApplication() : Dispatch(&kApplicationDispatch, false) {}
};

QMutex g_providerMutex;
CPellamScriptEngine::ApplicationProvider g_provider;

com::ComPtr<com::Dispatch> ApplicationDispatch()
{
    CPellamScriptEngine::ApplicationProvider provider;
    {
        QMutexLocker lock(&g_providerMutex);
        provider = g_provider;
    }
    if (provider)
        if (com::ComPtr<com::Dispatch> app = provider())
            return app;
    static const com::ComPtr<com::Dispatch> standIn(new MemberlessApplication());
    return standIn;
}

} // namespace

void CPellamScriptEngine::SetApplicationProvider(ApplicationProvider provider)
{
    QMutexLocker lock(&g_providerMutex);
    g_provider = std::move(provider);
}

CPellamScriptEngine::CPellamScriptEngine(CMacroDoc* doc) : m_macroDoc(doc) {}

CPellamScriptEngine::CPellamScriptEngine(CMacroDoc* doc, const com::Guid& engineClsid) : m_macroDoc(doc)
{
    Create(engineClsid);
}

HRESULT CPellamScriptEngine::OnGetItemInfo(const QString& name, std::uint32_t returnMask, com::ComPtr<com::Unknown>* unknown,
                                           const com::InterfaceInfo** typeInfo)
{
    if (unknown)
        *unknown = nullptr;
    if (typeInfo)
        *typeInfo = nullptr;
    if (name.compare(QLatin1String("Application"), Qt::CaseInsensitive) == 0) {
        if ((returnMask & script::SCRIPTINFO_IUNKNOWN) && unknown) {
            *unknown = ApplicationDispatch();
        }
        return com::S_OK;
    }
    fw::AfxMessageBox(
        QStringLiteral("The script engine asked for information\nfor an unknown object named \"%1\".").arg(name),
        fw::MB_ICONEXCLAMATION | fw::MB_OK);
    return com::E_UNEXPECTED;
}

} // namespace automation
