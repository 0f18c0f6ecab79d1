// Output-control parameter ids of the process objects (PRC_PARAM) with their
// value enumerations, and the result codes of process parameter operations.
// Plain constants of the type library, usable from any thread.
#pragma once

#include <cstdint>

// X(name, value), the type library's "Process Output Control Parameters".
#define LUMETRA_PRC_PARAM_LIST(X)                                                                            \
    X(PRC_OUTFILENAME, 1)                                                                                    \
    X(PRC_AUTOSAVE, 2)                                                                                       \
    X(PRC_FILEACCESS, 3)                                                                                     \
    X(PRC_FILEINCCOUNT, 4)                                                                                   \
    X(PRC_FILEINCENABLE, 5)                                                                                  \
    X(PRC_NEWWINDOW, 6)                                                                                      \
    X(PRC_OVERWRITECONFIRM, 7)                                                                               \
    X(PRC_RUNNING, 8)                                                                                        \
    X(PRC_DISPLAYOUTPUT, 9)

// The enumerators come from expanding the list above, so an id is added or changed in the list
// alone: X(PRC_AUTOSAVE, 2) turns into "PRC_AUTOSAVE = 2,". The int32_t base fixes the size of a
// stored or passed id.
enum PRC_PARAM : int32_t
{
// The macro lives only for this one expansion and is undefined straight after, so its short form
// cannot leak into the files that include this header.
#define LUMETRA_PRC_PARAM_ENUM(name, value) name = value,
    LUMETRA_PRC_PARAM_LIST(LUMETRA_PRC_PARAM_ENUM)
#undef LUMETRA_PRC_PARAM_ENUM
};

// The values start at 1, so a zeroed variable matches neither way of access.
#define LUMETRA_PRC_FILEACCESS_LIST(X)                                                                       \
    X(PRCFA_APPEND, 1)                                                                                       \
    X(PRCFA_OVERWRITE, 2)

// A plain enum, not an enum class: the names are visible without a prefix and convert to int32_t
// by themselves, as parameter values need.
enum ProcFileAccessType : int32_t
{
#define LUMETRA_PRC_ENUM(name, value) name = value,
    LUMETRA_PRC_FILEACCESS_LIST(LUMETRA_PRC_ENUM)
#undef LUMETRA_PRC_ENUM
};

// Numbered from 1 like the access list, which leaves 0 free of a meaning here.
#define LUMETRA_PRC_SAVEOPTS_LIST(X)                                                                         \
    X(PRCAS_PROMPT, 1)                                                                                       \
    X(PRCAS_AUTO, 2)                                                                                         \
    X(PRCAS_NOSAVE, 3)

// PRCAS_PROMPT and PRCFA_APPEND are both 1, so a bare number says nothing without the parameter it
// belongs to.
enum ProcSaveOpts : int32_t
{
#define LUMETRA_PRC_ENUM(name, value) name = value,
    LUMETRA_PRC_SAVEOPTS_LIST(LUMETRA_PRC_ENUM)
#undef LUMETRA_PRC_ENUM
};

// X(name, value): results of the process parameter operations and of the processing runs.
#define LUMETRA_PROCERR_LIST(X)                                                                              \
    X(PROCERR_NOERROR, 0)                                                                                    \
    X(PROCERR_BADPARAM, 1)                                                                                   \
    X(PROCERR_BADINPUTA, 2)                                                                                  \
    X(PROCERR_BADINPUTB, 3)                                                                                  \
    X(PROCERR_BADOP, 4)                                                                                      \
    X(PROCERR_OUTFILECONFLICTA, 5)                                                                           \
    X(PROCERR_OUTFILECONFLICTB, 6)                                                                           \
    X(PROCERR_ABSIZEMISMATCH, 7)                                                                             \
    X(PROCERR_FILEOPENA, 8)                                                                                  \
    X(PROCERR_FILEOPENB, 9)                                                                                  \
    X(PROCERR_FILEOPENOUTPUT, 10)                                                                            \
    X(PROCERR_BADRANGEA, 11)                                                                                 \
    X(PROCERR_BADRANGEB, 12)

// 0 is success and 1 to 12 are failures without a gap. CImageMathProcess::kCancelled is -1,
// outside this list, so a run stopped by its progress callback cannot be taken for one of these
// codes. ProcErrorText has a message for each code from 1 to 12; a code added to the list needs a
// case there too, or it shows as empty text.
enum ProcErrCode : int32_t
{
#define LUMETRA_PRC_ENUM(name, value) name = value,
    LUMETRA_PROCERR_LIST(LUMETRA_PRC_ENUM)
#undef LUMETRA_PRC_ENUM
};
