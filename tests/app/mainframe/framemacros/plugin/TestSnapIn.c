/* A snap-in for the tests: class {11111111-...} answers the plain method names,
   class {22222222-...} knows "GetBitmapID" plainly but "QVSnapIn_OnCommand" only with the
   prefix, and class {33333333-...} answers every name with the prefix. */
#include "app/mainframe/SnapInApi.h"

#include <stdlib.h>
#include <string.h>

#if defined(__GNUC__)
/* Default visibility keeps the marked functions findable by name even when the library is built
   with hidden symbols. */
#define EXPORT __attribute__((visibility("default")))
#else
#define EXPORT
#endif

/* The position in this list plus one is the method's id, and Invoke switches on those numbers, so
   the order must match its cases. */
static const char* const kPlain[] = {"GetBitmapID", "GetMenuTextID", "GetMessageTextID", "GetResourceInstance",
                                     "IsEnabled", "OnCommand", "OnStateChange", "SupportsInterface"};
static const char* const kMixed[] = {"GetBitmapID", "QVSnapIn_OnCommand"};

/* These statics are shared by all objects of the library, which lets the exported helpers observe
   and steer a snap-in without having its pointer. */
static int g_commands = 0;
static void* g_lastHost = 0;
static int g_enabled = 1;

typedef struct TestSnapIn {
    /* The base must stay the first member, because the code casts between LumSnapIn* and
       TestSnapIn*. */
    LumSnapIn base;
    int kind; /* 1 plain, 2 mixed, 3 prefixed */
} TestSnapIn;

/* Returns the id of a name for this kind of object, or -1. The mixed kind answers 1 and 6, the
   same ids as in the full list. */
static int32_t Lookup(TestSnapIn* self, const char* name)
{
    int i;
    if (self->kind == 1) {
        for (i = 0; i < 8; ++i)
            if (strcmp(name, kPlain[i]) == 0)
                return i + 1;
    } else if (self->kind == 2) {
        for (i = 0; i < 2; ++i)
            if (strcmp(name, kMixed[i]) == 0)
                return i == 0 ? 1 : 6;
    } else {
        /* The prefix is nine characters long, so "QVSnapIn_OnCommand" is compared as "OnCommand"
           and gives 6; a name without the prefix gives -1. */
        if (strncmp(name, "QVSnapIn_", 9) == 0)
            for (i = 0; i < 8; ++i)
                if (strcmp(name + 9, kPlain[i]) == 0)
                    return i + 1;
    }
    return -1;
}

static int32_t GetIDsOfNames(LumSnapIn* base, const char* const* names, uint32_t count, int32_t* ids)
{
    TestSnapIn* self = (TestSnapIn*)base;
    int32_t hr = LUM_SNAPIN_S_OK;
    uint32_t i;
    /* The loop goes on after an unknown name, so every entry of ids is written even when the call
       reports failure. */
    for (i = 0; i < count; ++i) {
        ids[i] = Lookup(self, names[i]);
        if (ids[i] < 0)
            hr = LUM_SNAPIN_E_UNKNOWNNAME;
    }
    return hr;
}

static int32_t Invoke(LumSnapIn* base, int32_t id, LumSnapInArg* args, uint32_t count)
{
    (void)base;
    switch (id) {
    case 1: /* GetBitmapID (size, out) */
        if (count != 2 || !args[1].ref)
            return LUM_SNAPIN_E_EXCEPTION;
        *args[1].ref = args[0].value == 16 ? 200 : -1;
        return 0;
    /* The answers 100 and 101 are ids from the [Strings] section of the test manifest. */
    case 2: *args[0].ref = 100; return 0;
    case 3: *args[0].ref = 101; return 0;
    case 4: *args[0].ref = 0; return 0;
    case 5: *args[0].ref = g_enabled; return 0;
    case 6: ++g_commands; g_lastHost = args[0].host; return 0;
    case 7: return 0;
    case 8: *args[0].ref = 1; return 0;
    default: return LUM_SNAPIN_E_MEMBERNOTFOUND;
    }
}

static void Release(LumSnapIn* base) { free(base); }

static const LumSnapInVtbl kVtbl = {GetIDsOfNames, Invoke, Release};

EXPORT int32_t LumetraSnapInAbiVersion(void) { return LUMETRA_SNAPIN_ABI_VERSION; }

EXPORT LumSnapIn* LumetraCreateSnapIn(const char* classId)
{
    int kind = 0;
    TestSnapIn* object;
    /* Only the first group of the id is compared. Any other class gets a null pointer, which the
       test of an unserved class relies on. */
    if (strncmp(classId, "{11111111", 9) == 0)
        kind = 1;
    else if (strncmp(classId, "{22222222", 9) == 0)
        kind = 2;
    else if (strncmp(classId, "{33333333", 9) == 0)
        kind = 3;
    if (!kind)
        return 0;
    /* The object comes from calloc, so Release has to give it back with free. */
    object = (TestSnapIn*)calloc(1, sizeof *object);
    object->base.vtbl = &kVtbl;
    object->kind = kind;
    return &object->base;
}

EXPORT int TestSnapInCommandCount(void) { return g_commands; }
EXPORT void* TestSnapInLastHost(void) { return g_lastHost; }
EXPORT void TestSnapInSetEnabled(int on) { g_enabled = on; }
