/* The binary interface between the program and a snap-in plugin: a late-bound object with
   name lookup and calls by id, as the snap-in protocol drives it. Plain C so that a plugin
   needs no program header. Called on the user-interface thread only. */
#ifndef LUMETRA_SNAPIN_API_H
#define LUMETRA_SNAPIN_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMETRA_SNAPIN_ABI_VERSION 1

/* Status codes as the automation layer uses them. */
#define LUM_SNAPIN_S_OK 0
#define LUM_SNAPIN_E_UNKNOWNNAME ((int32_t)0x80020006) /* a name of the request is unknown */
#define LUM_SNAPIN_E_MEMBERNOTFOUND ((int32_t)0x80020003)
#define LUM_SNAPIN_E_EXCEPTION ((int32_t)0x80020009)

/* One argument of a call: a long by value, a long by reference, or the host. */
enum LumSnapInArgKind { LUM_SNAPIN_ARG_LONG = 1, LUM_SNAPIN_ARG_LONG_REF = 2, LUM_SNAPIN_ARG_HOST = 3 };

typedef struct LumSnapInArg {
    int32_t kind;
    int32_t value;
    int32_t* ref;
    void* host;
} LumSnapInArg;

typedef struct LumSnapIn LumSnapIn;

typedef struct LumSnapInVtbl {
    /* Fills ids[i] for names[i]; unknown names get -1 and the call answers
       LUM_SNAPIN_E_UNKNOWNNAME. */
    int32_t (*GetIDsOfNames)(LumSnapIn* self, const char* const* names, uint32_t count, int32_t* ids);
    /* Calls the method with the arguments in their natural order; a failure status is an error. */
    int32_t (*Invoke)(LumSnapIn* self, int32_t dispid, LumSnapInArg* args, uint32_t count);
    void (*Release)(LumSnapIn* self);
} LumSnapInVtbl;

struct LumSnapIn {
    const LumSnapInVtbl* vtbl;
};

/* Exported by every plugin library:
     int32_t LumetraSnapInAbiVersion(void);                  answers LUMETRA_SNAPIN_ABI_VERSION
     LumSnapIn* LumetraCreateSnapIn(const char* classId);    null when the class is not served
   classId is the text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}". */
typedef int32_t (*LumSnapInAbiVersionProc)(void);
typedef LumSnapIn* (*LumCreateSnapInProc)(const char* classId);

#ifdef __cplusplus
}
#endif

#endif
