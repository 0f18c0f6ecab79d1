// The experiment's own parameter ids (EXP_CMD) and the EXP_ERR results of the
// experiment-settings object. Together with the controller ids of
// libs/ostrel (OSTREL_EXP_CMD_LIST) this list is the whole EXP_CMD enumeration
// of the type library. Plain constants, usable from any thread.
#pragma once

#include <cstdint>
#include <string_view>

// X(name, value). EXP_ETACTUAL is the one controller id the settings object
// serves by name that the controller library's list does not carry.
#define LUMETRA_EXP_CMD_LIST(X)                                                                              \
    X(EXP_ETACTUAL, 1)                                                                                       \
    X(EXP_CLASSNAME, 775)                                                                                    \
    X(EXP_FLATFLDNAME, 776)                                                                                  \
    X(EXP_DARKNAME, 777)                                                                                     \
    X(EXP_SETUPNAME, 778)                                                                                    \
    X(EXP_ACCESSNAME, 779)                                                                                   \
    X(EXP_DATFILENAME, 780)                                                                                  \
    X(EXP_ABSORBFILENAME, 781)                                                                               \
    X(EXP_BLEMISHFILENAME, 782)                                                                              \
    X(EXP_COSMICFILENAME, 783)                                                                               \
    X(EXP_FILEINCBASENAME, 784)                                                                              \
    X(EXP_YTNAME, 785)                                                                                       \
    X(EXP_DEVNAME, 786)                                                                                      \
    X(EXP_USEROI, 787)                                                                                       \
    X(EXP_DOBLEMISH, 788)                                                                                    \
    X(EXP_DOABSORB, 789)                                                                                     \
    X(EXP_DOCOSMIC, 790)                                                                                     \
    X(EXP_COSMICSENS, 791)                                                                                   \
    X(EXP_DATATYPE, 793)                                                                                     \
    X(EXP_OVERWRITECONFIRM, 794)                                                                             \
    X(EXP_FILEINCENABLE, 795)                                                                                \
    X(EXP_FILEINCCOUNT, 796)                                                                                 \
    X(EXP_RUNNING, 797)                                                                                      \
    X(EXP_SAVEROPT, 798)                                                                                     \
    X(EXP_TIME_UNITS, 799)                                                                                   \
    X(EXP_FILEACCESS, 800)                                                                                   \
    X(EXP_AUTOSAVE, 801)                                                                                     \
    X(EXP_NEWWINDOW, 802)                                                                                    \
    X(EXP_XDIM, 803)                                                                                         \
    X(EXP_YDIM, 804)                                                                                         \
    X(EXP_XDIMDET, 805)                                                                                      \
    X(EXP_YDIMDET, 806)                                                                                      \
    X(EXP_ROIMODE, 807)                                                                                      \
    X(EXP_NUMREPEATSEXP, 808)                                                                                \
    X(EXP_NUMACCUMSEXP, 809)                                                                                 \
    X(EXP_THREADSTATE, 810)                                                                                  \
    X(EXP_USEMINTHRESHOLDING, 811)                                                                           \
    X(EXP_MINTHRESHOLDVALUE, 812)                                                                            \
    X(EXP_USEMAXTHRESHOLDING, 813)                                                                           \
    X(EXP_MAXTHRESHOLDVALUE, 814)                                                                            \
    X(EXP_RUNNING_EXPERIMENT, 815)                                                                           \
    X(EXP_THRESHOLD_DEMAND_UPDATE, 816)                                                                      \
    X(EXP_ROICOUNT, 817)                                                                                     \
    X(EXP_ACCUMS, 818)                                                                                       \
    X(EXP_CACCUMS, 819)                                                                                      \
    X(EXP_CSEQUENTS, 820)                                                                                    \
    X(EXP_PHOTON_ESTIMATION_ENABLE, 821)                                                                     \
    X(EXP_PHOTON_MAXTIME, 822)                                                                               \
    X(EXP_PHOTON_MAXTIMEUNIT, 823)                                                                           \
    X(EXP_CUSTOMFILTER_ENABLE, 824)                                                                          \
    X(EXP_CUSTOMFILTER_SIZE, 825)                                                                            \
    X(EXP_LOOKUPTABLE_ENABLE, 826)                                                                           \
    X(EXP_BSHOWWINDOW, 827)                                                                                  \
    X(EXP_BBACKSUBTRACT, 828)                                                                                \
    X(EXP_BDOFLATFIELD, 829)                                                                                 \
    X(EXP_ASCIIOUTPUTFILE, 830)                                                                              \
    X(EXP_ASCIIOUTPUT_DELIMITER, 831)                                                                        \
    X(EXP_ASCIIOUTPUT_TERMINATOR, 832)                                                                       \
    X(EXP_FFTYPE, 833)                                                                                       \
    X(EXP_BGTYPE, 834)                                                                                       \
    X(EXP_COSGRASS, 835)                                                                                     \
    X(EXP_RUNASCONFIRM, 836)                                                                                 \
    X(EXP_RUNASRUNACCESS, 837)                                                                               \
    X(EXP_DATAFILETYPE, 838)                                                                                 \
    X(EXP_ROTATE, 839)                                                                                       \
    X(EXP_FLIP, 840)                                                                                         \
    X(EXP_REVERSE, 841)                                                                                      \
    X(EXP_SWBINNING, 842)                                                                                    \
    X(EXP_AUTOSTORE, 843)                                                                                    \
    X(EXP_XBINNED, 844)                                                                                      \
    X(EXP_YBINNED, 845)                                                                                      \
    X(EXP_NUMPATTERNS, 846)                                                                                  \
    X(EXP_EXPERIMENTTIME, 847)                                                                               \
    X(EXP_ASYNCSEQUENTIALS, 848)                                                                             \
    X(EXP_SEQUENTIALS, 849)                                                                                  \
    X(EXP_CSEQUENTIALS, 850)                                                                                 \
    X(EXP_AUTOD, 851)                                                                                        \
    X(EXP_EXPOSURETIME, 852)                                                                                 \
    X(EXP_EXPOSURETIME_UNITS, 853)                                                                           \
    X(EXP_ACQMODE, 854)                                                                                      \
    X(EXP_DMASIZE_ZENLUX, 855)                                                                               \
    X(EXP_INITIALIZE, 856)                                                                                   \
    X(EXP_CELL_X_SIZE, 857)                                                                                  \
    X(EXP_CELL_Y_SIZE, 858)                                                                                  \
    X(EXP_X_GAP_SIZE, 859)                                                                                   \
    X(EXP_Y_GAP_SIZE, 860)

// The fixed int32_t base lets any 32-bit id be cast to ExpCmd and back unchanged, even a
// controller id that has no name here. The enumeration is unscoped: its names land in the
// surrounding scope, where a second EXP_ name spelled the same would not compile, and its values
// convert by themselves to the int32_t id parameters. The values are 1 and then 775 to 860 without
// 792, so a range test does not prove that an id is listed. EXP_ETACTUAL is the one entry below
// kFirstExperimentId.
enum ExpCmd : int32_t
{
// Turns one list entry into one enumerator: X(EXP_USEROI, 787) becomes EXP_USEROI = 787 followed
// by a comma. The comma after the last entry is allowed in an enumeration. The helper is undefined
// again right after use, while LUMETRA_EXP_CMD_LIST stays defined, so that other code can expand
// the same list with a helper of its own, for instance into names.
#define LUMETRA_EXP_CMD_ENUM(name, value) name = value,
    // Every value is written out in the list, so inserting, removing or reordering entries does
    // not renumber the others. The compiler rejects a repeated name but accepts a repeated value,
    // which would give two names to one id; check that a new number is free. Each list line except
    // the last ends in a backslash: an entry appended at the end needs one added to the line
    // before it. A // comment inside the list would swallow all entries after it, since the lines
    // are joined before comments are removed.
    LUMETRA_EXP_CMD_LIST(LUMETRA_EXP_CMD_ENUM)
#undef LUMETRA_EXP_CMD_ENUM
};

// X(name, value).
#define LUMETRA_EXP_ERR_LIST(X)                                                                              \
    X(EXP_ERR_NONE, 0)                                                                                       \
    X(EXP_ERR_BADPARAM, 1)                                                                                   \
    X(EXP_ERR_READONLY, 2)                                                                                   \
    X(EXP_ERR_NOCONTROLLER, 3)                                                                               \
    X(EXP_ERR_BADVALUE, 4)

// Success is 0 here, so a non-zero result means failure. That is the reverse of controller calls
// such as SetCurrentController or GetControllerParamInfo, where 0 means refused or not available;
// a result passed from one kind to the other has to be translated. Being unscoped, these values
// also convert silently to int32_t, so the compiler does not notice an error code used as an id:
// EXP_ERR_BADPARAM and EXP_ETACTUAL are both 1.
enum ExpErr : int32_t
{
// Works like the helper for the ids: X(EXP_ERR_READONLY, 2) becomes EXP_ERR_READONLY = 2 and a
// comma. It has a name of its own, so the two expansions do not depend on each other's #undef.
#define LUMETRA_EXP_ERR_ENUM(name, value) name = value,
    // The codes are explicit numbers as well, so a new error takes the next free one, 5, wherever
    // it stands in the list, and code compiled or stored with the present numbers keeps its
    // meaning.
    LUMETRA_EXP_ERR_LIST(LUMETRA_EXP_ERR_ENUM)
#undef LUMETRA_EXP_ERR_ENUM
};

// Ids below this one belong to the controller.
constexpr int32_t kFirstExperimentId = 537;

// The name of an id of this list; empty when the list has none.
std::string_view ExpCmdName(int32_t id);
