// The start-up hooks, one set per program.
#include "app/application/StartupHooks.h"

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}
