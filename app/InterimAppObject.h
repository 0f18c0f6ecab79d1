// The automation application object until the full one lands with the
// automation objects: it offers only Visible, which a second start of the
// program uses to make the running one visible. Replaced by registering the
// full class in StartupHooks::registerAutomationClasses. UI thread.
#pragma once

#include "platform/com/Dispatch.h"

class CInterimAppObject : public com::DispatchImpl<CInterimAppObject>
{
public:
    CInterimAppObject();
    com::HRESULT GetVisible(com::CallArgs& args);
    com::HRESULT PutVisible(com::CallArgs& args);

    // Registers the class as "Pellam32App" ("Pellam32.Application") with the server module.
    static void Register();
};
