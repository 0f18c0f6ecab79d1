// The start-up hooks, one set per program.
#include "app/StartupHooks.h"

StartupHooks& StartupHooks::Get()
{
    static StartupHooks hooks;
    return hooks;
}
