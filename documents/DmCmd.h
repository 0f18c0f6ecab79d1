// Document parameter ids (DM_CMD) of the type library: what the documents,
// the automation objects and recorded macro lines pass to address a value of
// a data document. Plain constants, usable from any thread.
#pragma once

#include "libs/common/IdClash.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// The one list of the ids. X(name, value), in declaration order of the type
// library. Both the enumeration and the name table below, and the automation
// type library, are generated from it.
#define LUMETRA_DM_CMD_LIST(X)                                                                               \
    X(DM_XDIMDET, 1)                                                                                         \
    X(DM_YDIMDET, 2)                                                                                         \
    X(DM_TIMINGMODE, 3)                                                                                      \
    X(DM_EXPOSEC, 4)                                                                                         \
    X(DM_DETTYPE, 5)                                                                                         \
    X(DM_XDIM, 6)                                                                                            \
    X(DM_YDIM, 7)                                                                                            \
    X(DM_ASYNEN, 8)                                                                                          \
    X(DM_DATATYPE, 9)                                                                                        \
    X(DM_PIXELSIZE, 10)                                                                                      \
    X(DM_MINBLK, 11)                                                                                         \
    X(DM_NUMMINBLK, 12)                                                                                      \
    X(DM_ADCRATE, 13)                                                                                        \
    X(DM_ADCTYPE, 14)                                                                                        \
    X(DM_ADCRESOLUTION, 15)                                                                                  \
    X(DM_ADCBITADJUST, 16)                                                                                   \
    X(DM_GAIN, 17)                                                                                           \
    X(DM_GEOMETRIC, 18)                                                                                      \
    X(DM_CLEANS, 19)                                                                                         \
    X(DM_NUMSKPPERCLN, 20)                                                                                   \
    X(DM_FILEVERSION, 21)                                                                                    \
    X(DM_SWVERSION, 22)                                                                                      \
    X(DM_CONTROLLERTYPE, 23)                                                                                 \
    X(DM_NUMFRAMES, 24)                                                                                      \
    X(DM_MAXINTENSITY, 25)                                                                                   \
    X(DM_MININTENSITY, 26)                                                                                   \
    X(DM_SHUTTERTYPE, 27)                                                                                    \
    X(DM_SHUTTERCOMP, 28)                                                                                    \
    X(DM_READOUTMODE, 29)                                                                                    \
    X(DM_WINDOWSIZE, 30)                                                                                     \
    X(DM_CLKSPD, 31)                                                                                         \
    X(DM_KINTRIGMODE, 32)                                                                                    \
    X(DM_CLKSPD_us, 33)                                                                                      \
    X(DM_INTERFACETYPE, 34)                                                                                  \
    X(DM_NOT_IN_USE_0, 35)                                                                                   \
    X(DM_NOT_IN_USE_1, 36)                                                                                   \
    X(DM_NOT_IN_USE_2, 37)                                                                                   \
    X(DM_NOT_IN_USE_3, 38)                                                                                   \
    X(DM_NOT_IN_USE_4, 39)                                                                                   \
    X(DM_NOT_IN_USE_5, 40)                                                                                   \
    X(DM_COSMICAPPLIED, 41)                                                                                  \
    X(DM_COSMICTYPE, 42)                                                                                     \
    X(DM_COSMICTHRESHOLD, 43)                                                                                \
    X(DM_BLEMISHAPPLIED, 44)                                                                                 \
    X(DM_FLATFIELDAPPLIED, 45)                                                                               \
    X(DM_BACKGROUNDAPPLIED, 46)                                                                              \
    X(DM_ACCUMS, 47)                                                                                         \
    X(DM_HWACCUMS, 48)                                                                                       \
    X(DM_NOT_IN_USE_6, 49)                                                                                   \
    X(DM_NOT_IN_USE_7, 50)                                                                                   \
    X(DM_NOT_IN_USE_8, 51)                                                                                   \
    X(DM_STORESYNC, 52)                                                                                      \
    X(DM_SWMADE, 53)                                                                                         \
    X(DM_FLATFIELDNAME, 54)                                                                                  \
    X(DM_BACKSUBNAME, 55)                                                                                    \
    X(DM_XLABEL, 56)                                                                                         \
    X(DM_YLABEL, 57)                                                                                         \
    X(DM_DLABEL, 58)                                                                                         \
    X(DM_FILEDATE, 59)                                                                                       \
    X(DM_BLEMISHFILE, 60)                                                                                    \
    X(DM_USERINFO, 61)                                                                                       \
    X(DM_USERCOMMENT1, 62)                                                                                   \
    X(DM_USERCOMMENT2, 63)                                                                                   \
    X(DM_USERCOMMENT3, 64)                                                                                   \
    X(DM_USERCOMMENT4, 65)                                                                                   \
    X(DM_USERCOMMENT5, 66)                                                                                   \
    X(DM_xCAL_OFFSET, 67)                                                                                    \
    X(DM_xCAL_FACTOR, 68)                                                                                    \
    X(DM_xCAL_CURR_UNIT, 69)                                                                                 \
    X(DM_xCAL_STRING, 70)                                                                                    \
    X(DM_xCAL_VALID, 71)                                                                                     \
    X(DM_xCAL_INPUT_UNIT, 72)                                                                                \
    X(DM_xCAL_POLYNOM_UNIT, 73)                                                                              \
    X(DM_xCAL_CALIB_COUNT, 74)                                                                               \
    X(DM_xCAL_PXL_POS, 75)                                                                                   \
    X(DM_xCAL_PXL_VAL, 76)                                                                                   \
    X(DM_xCAL_POLYNOM_ORDER, 77)                                                                             \
    X(DM_xCAL_COEFFS, 78)                                                                                    \
    X(DM_xCAL_LASERLINE, 79)                                                                                 \
    X(DM_xCAL_FILE_LABEL, 80)                                                                                \
    X(DM_NUMROI, 81)                                                                                         \
    X(DM_ROI_STARTX, 82)                                                                                     \
    X(DM_ROI_ENDX, 83)                                                                                       \
    X(DM_ROI_GP_X, 84)                                                                                       \
    X(DM_ROI_STARTY, 85)                                                                                     \
    X(DM_ROI_ENDY, 86)                                                                                       \
    X(DM_ROI_GP_Y, 87)                                                                                       \
    X(DM_CONTROLLERNUM, 88)                                                                                  \
    X(DM_DEFAULTTYPE, 89)                                                                                    \
    X(DM_FRAMECOUNT, 90)                                                                                     \
    X(DM_LASTFRAMERDY, 91)                                                                                   \
    X(DM_FRAMEINPROS, 92)                                                                                    \
    X(DM_SCANCOUNT, 93)                                                                                      \
    X(DM_TEMPFLAG, 94)                                                                                       \
    X(DM_STOREFLAG, 95)                                                                                      \
    X(DM_FRAMESIZE, 96)                                                                                      \
    X(DM_ISDISPLAYED, 97)                                                                                    \
    X(DM_INUSE, 98)                                                                                          \
    X(DM_LASTVALUE, 99)                                                                                      \
    X(DM_STOREFLAGSAVE, 100)                                                                                 \
    X(DM_YTFLAG, 101)                                                                                        \
    X(DM_YT_AREAS_EQUS, 102)                                                                                 \
    X(DM_YT_POINTS_TAKEN, 103)                                                                               \
    X(DM_FILENAME, 104)                                                                                      \
    X(DM_FILETITLE, 105)                                                                                     \
    X(DM_DOCTYPE, 106)                                                                                       \
    X(DM_NUMEXPREPEATS, 107)                                                                                 \
    X(DM_NUMEXPACCUMS, 108)                                                                                  \
    X(DM_UPDATEVIEWS, 109)                                                                                   \
    X(DM_PULSEFILENAME, 110)                                                                                 \
    X(DM_PULSEREPWIDTH, 111)                                                                                 \
    X(DM_PULSEREPDELAY, 112)                                                                                 \
    X(DM_CONTROLLERVERSION, 113)                                                                             \
    X(DM_LOGICOUTPUT, 114)                                                                                   \
    X(DM_VIRTUALCHIPFLAG, 115)                                                                               \
    X(DM_PULSERTYPE, 116)                                                                                    \
    X(DM_AMPHICAPLOWNOISE, 117)                                                                              \
    X(DM_VCHIPXDIM, 118)                                                                                     \
    X(DM_VCHIPYDIM, 119)                                                                                     \
    X(DM_LUMAGATEUSED, 120)                                                                                  \
    X(DM_LUMAGATEMODE, 121)                                                                                  \
    X(DM_SHUTTERCONTROL, 122)                                                                                \
    X(DM_ABSORBLIVE, 123)                                                                                    \
    X(DM_ABSORBMODE, 124)                                                                                    \
    X(DM_ABSORBSTRIPNUM, 125)                                                                                \
    X(DM_THRESHOLDMINLIVE, 126)                                                                              \
    X(DM_THRESHOLDMAXLIVE, 127)                                                                              \
    X(DM_SPECAUTOSPECTROMODE, 128)                                                                           \
    X(DM_SPECGLUEFLAG, 129)                                                                                  \
    X(DM_PULSERMODE, 130)                                                                                    \
    X(DM_PULSERONCHIPACCUMS, 131)                                                                            \
    X(DM_PULSERREPEATEXP, 132)                                                                               \
    X(DM_PULSESEQINCMODE, 133)                                                                               \
    X(DM_ADCOFFSET, 134)                                                                                     \
    X(DM_ABSORBFILENAME, 135)                                                                                \
    X(DM_NUMROISINEXPERIMENT, 136)                                                                           \
    X(DM_SPECMIRRORLOCATION, 137)                                                                            \
    X(DM_SPECSLITLOCATION, 138)                                                                              \
    X(DM_SPECMIRRORPOS, 139)                                                                                 \
    X(DM_READOUTTIME, 140)                                                                                   \
    X(DM_DETTEMPERATURE, 141)                                                                                \
    X(DM_DELAYTIME, 142)                                                                                     \
    X(DM_THRESHOLDMINVAL, 143)                                                                               \
    X(DM_THRESHOLDMAXVAL, 144)                                                                               \
    X(DM_SPECCENTERWLNM, 145)                                                                                \
    X(DM_SPECGLUESTARTWLNM, 146)                                                                             \
    X(DM_SPECGLUEENDWLNM, 147)                                                                               \
    X(DM_SPECGLUEMINOVRLPNM, 148)                                                                            \
    X(DM_SPECGLUEFINALRESNM, 149)                                                                            \
    X(DM_PULSESEQSTARTWIDTH, 150)                                                                            \
    X(DM_PULSESEQENDWIDTH, 151)                                                                              \
    X(DM_PULSESEQSTARTDELAY, 152)                                                                            \
    X(DM_PULSESEQENDDELAY, 153)                                                                              \
    X(DM_SPECSLITPOS, 154)                                                                                   \
    X(DM_AUTOCLEANSACTIVE, 155)                                                                              \
    X(DM_USECONTCLEANSINST, 156)                                                                             \
    X(DM_CUSTOMCHIPFLAG, 157)                                                                                \
    X(DM_XPREPIXELS, 158)                                                                                    \
    X(DM_XPOSTPIXELS, 159)                                                                                   \
    X(DM_YPREPIXELS, 160)                                                                                    \
    X(DM_YPOSTPIXELS, 161)                                                                                   \
    X(DM_CUSTOMTIMINGFLAG, 162)                                                                              \
    X(DM_CANDOVIRTUALCHIPFLAG, 163)                                                                          \
    X(DM_LUMAGATEGAIN, 164)                                                                                  \
    X(DM_LUMAGATE2NSBRDUSED, 165)                                                                            \
    X(DM_TRIGGEREDMODEFLAG, 166)                                                                             \
    X(DM_CONTINUOUSCLEANSFLAG, 167)                                                                          \
    X(DM_EXTERNALTRIGGERFLAG, 168)                                                                           \
    X(DM_EXPERIMENTTIMELOCAL, 169)                                                                           \
    X(DM_EXPERIMENTTIMEUTC, 170)                                                                             \
    X(DM_EXPOSUNITS, 171)                                                                                    \
    X(DM_SPECSLITPOSUNITS, 172)                                                                              \
    X(DM_SPECGROOVES, 173)

// Expands one list of id rows, at compile time, into an enumeration and a constant table of
// numbers and names, so a row added to the list reaches both. The table feeds three constexpr
// functions: a pairwise search for equal numbers, which a static_assert runs during compilation,
// and two lookups, from number to name and from name to number. Nothing here changes at run time,
// so the lookups need no set-up and no order of calls. Input that the table does not hold gives an
// empty view or -1 instead of an error.
enum DM_CMD : int32_t
{
// One row becomes one enumerator: X(DM_XDIM, 6) expands to DM_XDIM = 6 and a comma, which C++ also
// permits after the last enumerator. The number is written in the row, so moving or inserting a
// row does not renumber its neighbours. The enumeration is unscoped: its names land in the global
// namespace and convert to int32_t without a cast. With the fixed underlying type, an unlisted
// number such as 0 or 200 can be cast to DM_CMD without undefined behaviour, so holding a DM_CMD
// does not prove that the id is listed.
#define LUMETRA_DM_CMD_ENUM(name, value) name = value,
    // The numbers run from 1 to 173 without a gap, so 174 is the next one free. Rows of the list
    // are joined by backslashes and the last one, DM_SPECGROOVES, has none; a row added after it
    // needs a backslash put on that row first, or the new row falls outside the macro. Two rows
    // with the same name stop the build here as a redefinition. Two rows with the same number are
    // legal in an enumeration, which is why the separate check below exists.
    LUMETRA_DM_CMD_LIST(LUMETRA_DM_CMD_ENUM)
#undef LUMETRA_DM_CMD_ENUM
};

// Plain aggregate, because the table rows are brace-initialized as {value, #name}. The
// initializers go by position, so the order of the two members must match the order in
// LUMETRA_DM_CMD_NAME. It also has to stay a literal type: a member with a run-time constructor,
// for example, would stop the table from being constexpr and with it the compile-time check.
struct DmCmdName
{
    // Held as int32_t and not as DM_CMD, so the lookups compare it directly with whatever number a
    // caller passes, listed or not, and can return it without a cast.
    int32_t value;
    // Points to the string literal that the # operator makes from the row's name, so the spelling
    // is exactly that of the enumerator, including lower-case letters as in DM_CLKSPD_us. A
    // literal lives as long as the program, so nobody frees it and views of it do not dangle.
    const char* name;
};

// {value, "DM_XDIM"} for every id, in declaration order.
inline constexpr DmCmdName kDmCmdNames[] = {
#define LUMETRA_DM_CMD_NAME(name, value) {value, #name},
    LUMETRA_DM_CMD_LIST(LUMETRA_DM_CMD_NAME)
#undef LUMETRA_DM_CMD_NAME
};

// One number, one id: a new id another one has fails the build of every file that
// includes this, naming both.
constexpr ids::Clash DmCmdsClash()
{
    // Starting k at i + 1 visits each pair once and never compares a row with itself, which would
    // report a clash at once. With 173 rows that is 173 * 172 / 2 = 14878 comparisons, done by the
    // compiler; the work grows with the square of the list, and compilers limit the steps of a
    // constant evaluation. If a row with number 6 were appended, the loops would stop at i = 5
    // (DM_XDIM) and k = 173, and the earlier row would be passed first. The first pair found ends
    // the search, so several duplicates show up one build at a time.
    for (std::size_t i = 0; i < std::size(kDmCmdNames); ++i)
        for (std::size_t k = i + 1; k < std::size(kDmCmdNames); ++k)
            if (kDmCmdNames[i].value == kDmCmdNames[k].value)
                return ids::Between({kDmCmdNames[i].name, kDmCmdNames[i].value},
                                    {kDmCmdNames[k].name, kDmCmdNames[k].value});
    // Reached only when no two rows share a number. The value-initialized Clash is the result for
    // that case, and the static_assert below depends on ids::Check giving ok for it; a change to
    // the defaults of Clash therefore affects this header too.
    return {};
}
// Declared without a body because it serves only as a type argument of ids::Check, and an
// incomplete type is enough for that. Its name is the message: a compiler that prints the failing
// Check instantiation prints this sentence-like name with it. Renaming it changes the wording of
// the build error and nothing else here.
struct a_DM_id_is_taken_twice;
// Using the result as a template argument forces DmCmdsClash() to be evaluated during compilation,
// so it costs nothing at run time. It also means that whatever the function calls on this path
// must stay constexpr; a call that is not would break the build even with no duplicate in the
// list. The assertion has to come after the table and the function, since a constant evaluation
// needs both to be defined already.
static_assert(ids::Check<a_DM_id_is_taken_twice, DmCmdsClash()>::ok);

// Name of an id ("DM_XDIM" for 6); empty when the id has none.
constexpr std::string_view DmCmdToName(int32_t value)
{
    // Scans from the front and compares numbers, so the result does not depend on the rows being
    // sorted or free of gaps. For 6 it passes the entries 1 to 5 and returns "DM_XDIM" from the
    // sixth. The static_assert above guarantees that the first match is the only one. The
    // placeholder rows are found as well: 35 gives "DM_NOT_IN_USE_0", so a non-empty name tells
    // that a number is listed, not that it is in use. The returned view refers to the literal in
    // the table and may be kept without copying.
    for (const auto& entry : kDmCmdNames)
        if (entry.value == value) return entry.name;
    // Numbers outside the list, such as 0, -1 or 174, end here. A default string_view has size 0
    // and a null data() pointer, so callers should test empty() and must not hand data() to a
    // function that expects a C string. For a name that was found, data() does point to text with
    // a terminating zero.
    return {};
}

// Id of a name, case-sensitive; -1 when no id has that name.
constexpr int32_t DmCmdFromName(std::string_view name)
{
    // With a string_view on one side, == compares length and characters, not addresses, so the
    // name may come from any buffer and needs no terminating zero. The whole name must match:
    // "DM_XDIM" passes over DM_XDIMDET, the first row, and returns 6. Case counts, so
    // "DM_xCAL_OFFSET" gives 67 while "DM_XCAL_OFFSET" gives -1. Blanks are not trimmed and the
    // DM_ prefix is required. An empty name matches no row, so the empty result of DmCmdToName for
    // an unknown number turns into -1 here.
    for (const auto& entry : kDmCmdNames)
        if (name == entry.name) return entry.value;
    // Usable as the not-found answer because the listed numbers start at 1. A row with the number
    // -1 would pass the duplicate check and yet be indistinguishable from a failed lookup, so new
    // ids should stay positive. Callers must test for -1 before casting the result to DM_CMD,
    // since the cast itself accepts it.
    return -1;
}
