// The type library "PELLAM32Lib" 3.1. Each subsystem adds the members of
// its interfaces here (a member table per interface, named k<Interface>Members)
// and its enumerations to the enumeration list; nothing else copies them.
#include "automation/server/PellamTypeLib.h"

#include "automation/server/ObjectClassList.h"
#include "display/DiParam.h"
#include "documents/CalibUnits.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvip/Qvip.h"
#include "libs/qvtg/TgParams.h"
#include "processing/ProcCmd.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <string_view>

namespace automation {

namespace {

using namespace com;
// The type library's parameter rows, not the controller's range record.
using ParamInfo = com::ParamInfo;

// Interfaces: X(name, index of its fixed IID, help string). All dual.
#define LUMETRA_INTERFACE_LIST(X) \
    X(IPellam32App, 1, "Varnel' Application Interface") \
    X(IPellam32App2, 2, "Varnel' IPellam32App2 Interface") \
    X(IPellamColorTable, 3, "Varnel' IPellamColorTable Interface") \
    X(IDocWindow, 4, "Varnel' Doc Window Interface") \
    X(IDocWindow2, 5, "Varnel' Doc Window2 Interface") \
    X(IDocFile, 6, "Varnel' DocFile Interface") \
    X(IDocFile2, 7, "Varnel' DocFile2 Interface") \
    X(IDocFile3, 8, "Varnel' IDocFile3 Interface") \
    X(IDocFile4, 9, "Varnel' IDocFile4 Interface") \
    X(IDocFiles, 10, "Varnel' IDocFiles Interface") \
    X(IDocInfo, 11, "Varnel' IDocInfo Interface") \
    X(ICalibObj, 12, "Varnel' ICalibObj Interface") \
    X(IROIRect, 13, "Varnel' IROIRect Interface") \
    X(ICursorObj, 14, "Varnel' ICursorObj Interface") \
    X(IDocWindows, 15, "Varnel' IDocWindows Interface") \
    X(IDocWindows2, 16, "Varnel' IDocWindows2 Interface") \
    X(IPrintWindow, 17, "Varnel' PrintWin Interface") \
    X(IPrintWindows, 18, "Varnel' IPrintWindows Interface") \
    X(IValidRange, 19, "Varnel' IValidRange Interface") \
    X(IValidRange2, 20, "Varnel' IValidRange2 Interface") \
    X(IExpSetup, 21, "Varnel' IExpSetup Interface") \
    X(IExpSetup2, 22, "Varnel' IExpSetup2 Interface") \
    X(IQVTG, 23, "IQVTG Interface") \
    X(IQVNotify, 24, "IQVNotify Interface") \
    X(IContDiag, 25, "IContDiag Interface") \
    X(IQVDP, 26, "IQVDP Interface") \
    X(IQVIP, 27, "IQVIP Interface") \
    X(IProcInput, 28, "IProcInput Interface") \
    X(IProcess, 29, "IProcess Interface") \
    X(IProcMath, 30, "IProcMath Interface") \
    X(IProcImage, 31, "IProcImage Interface") \
    X(IProcImageKernel, 32, "IProcImageKernel Interface") \
    X(IArrayConverter, 33, "IArrayConverter Interface")

// Member tables; interfaces whose object is not built yet have none.
constexpr std::span<const MemberInfo> kNoMembers{};

// ---- Data files, their collection and the file-information object ----
constexpr std::uint16_t kIn = PARAMFLAG_FIN;
// Both directions and not optional: the caller must pass a variable, the member may read it and
// then overwrite it. kOptRef is the same pair of directions for a parameter that may be left out.
constexpr std::uint16_t kInOut = PARAMFLAG_FIN | PARAMFLAG_FOUT;
// Output only and optional. It goes with the typed VT_I2 references below, which a compiled client
// passes; the scripting versions of the same members use kVarRef with kOptRef instead.
constexpr std::uint16_t kOptOut = PARAMFLAG_FOUT | PARAMFLAG_FOPT;
// PARAMFLAG_FHASDEFAULT promises a default value, so a row with this set must also fill its fourth
// field, as "0" does in kPOpen. A parameter that may be missing without a default uses
// PARAMFLAG_FIN | PARAMFLAG_FOPT alone, as pInfo of OpenNew does.
constexpr std::uint16_t kOptDefault = PARAMFLAG_FIN | PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT;
// A reference to a whole VARIANT, not to a value of one type: the member can change the type of
// the caller's variable as well as its content.
constexpr VARTYPE kVarRef = VT_BYREF | VT_VARIANT;

// Out and in/out VARIANTs are VARIANT references (VT_BYREF | VT_VARIANT):
// the script engine passes a variable by reference only for such parameters,
// and peers over the bus mark theirs BYREF to get the value back.
constexpr std::uint16_t kOptRef = PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FOPT;
// The rows of a parameter table are in call order, so moving a row changes the signature. A row
// with just a name and a type leaves the other ParamInfo fields at their defaults.
constexpr ParamInfo kPFramePointer[] = {{"frame", VT_I2}};
// The strip comes first here, while GetStrip and PutStrip take the frame first. Clients pass
// arguments by position, so the two orders must not be evened out.
constexpr ParamInfo kPStripPointer[] = {{"strip", VT_I2}, {"frame", VT_I2}};
// The typed form: pbRes is a reference to a 16-bit integer, which a script cannot supply.
// kPDocSGetParam below is the same call with a VARIANT reference in that place.
constexpr ParamInfo kPDocGetParam[] = {
    {"Param", VT_I4}, {"pbRes", VT_BYREF | VT_I2, kOptOut}, {"pRetVal", kVarRef, kOptRef}};
// Differs from kPDocGetParam in the type and flags of pbRes alone. A change to the parameters of
// GetParam therefore belongs in both tables.
constexpr ParamInfo kPDocSGetParam[] = {{"Param", VT_I4}, {"pbRes", kVarRef, kOptRef}, {"pRetVal", kVarRef, kOptRef}};
// The new value is a VARIANT by value, because one member serves parameters of different types;
// Param selects which one is set.
constexpr ParamInfo kPDocSetParam[] = {{"Param", VT_I4}, {"pSetVal", VT_VARIANT}};
// Only Name is required. Open("a") therefore stands for a call with 0 for the three lengths and
// for dataType; the defaults are kept as text although the parameters are VARIANTs.
constexpr ParamInfo kPOpen[] = {{"Name", VT_BSTR},
                                {"xLen", VT_VARIANT, kOptDefault, "0"},
                                {"yLen", VT_VARIANT, kOptDefault, "0"},
                                {"zLen", VT_VARIANT, kOptDefault, "0"},
                                {"dataType", VT_VARIANT, kOptDefault, "0"},
                                {"newName", VT_VARIANT, kOptDefault, ""}};
// The parameter of a property get: bufPtr is read like a property but still needs the caller's
// variable, since Buf is not optional.
constexpr ParamInfo kPBuf[] = {{"Buf", kVarRef, kInOut}};
// The variable is required here, in contrast to FrameVariant of GetFrame: AllocFrame declares no
// result, so this argument is its one way to hand a buffer back.
constexpr ParamInfo kPAllocFrame[] = {{"FrameVariant", kVarRef, kInOut}};
// The frame number is a VT_I2, so it ends at 32767. Frame 40000 can only be named through
// GetFrame2, whose frame is a VT_I4.
constexpr ParamInfo kPGetFrame[] = {{"frame", VT_I2}, {"FrameVariant", kVarRef, kOptRef}};
// Data going in is a plain VARIANT by value, data coming out is a VARIANT reference. The Put
// tables keep to this, so a caller's array is not marked as something the member writes.
constexpr ParamInfo kPPutFrame[] = {{"frame", VT_I2}, {"FrameArray", VT_VARIANT}};
constexpr ParamInfo kPGetStrip[] = {
    {"frame", VT_I2}, {"strip", VT_I2}, {"StripVariant", kVarRef, kOptRef}};
constexpr ParamInfo kPPutStrip[] = {{"frame", VT_I2}, {"strip", VT_I2}, {"StripVariant", VT_VARIANT}};
constexpr ParamInfo kPGetPixel[] = {{"frame", VT_I2}, {"strip", VT_I2}, {"pixel", VT_I2}};
constexpr ParamInfo kPPutPixel[] = {{"frame", VT_I2}, {"strip", VT_I2}, {"pixel", VT_I2}, {"thePixel", VT_VARIANT}};
// The tables ending in 2 widen the frame number to VT_I4 and leave strip and pixel at VT_I2. They
// are separate tables because changing the type in the older ones would alter the signature that
// existing clients were built against.
constexpr ParamInfo kPGetFrame2[] = {{"frame", VT_I4}, {"FrameVariant", kVarRef, kOptRef}};
constexpr ParamInfo kPPutFrame2[] = {{"frame", VT_I4}, {"FrameArray", VT_VARIANT}};
constexpr ParamInfo kPGetStrip2[] = {
    {"frame", VT_I4}, {"strip", VT_I2}, {"StripVariant", kVarRef, kOptRef}};
constexpr ParamInfo kPPutStrip2[] = {{"frame", VT_I4}, {"strip", VT_I2}, {"StripVariant", VT_VARIANT}};
constexpr ParamInfo kPGetPixel2[] = {{"frame", VT_I4}, {"strip", VT_I2}, {"pixel", VT_I2}};
constexpr ParamInfo kPPutPixel2[] = {{"frame", VT_I4}, {"strip", VT_I2}, {"pixel", VT_I2}, {"thePixel", VT_VARIANT}};
constexpr ParamInfo kPFreePointer[] = {{"pFrame", kVarRef, kOptRef}};
// The document is given as a 32-bit number and not as an object, unlike the VT_DISPATCH parameters
// of this library.
constexpr ParamInfo kPSetDoc[] = {{"pDoc", VT_I4}};
// The fifth field names the class of object expected, so the fourth, the default value, has to be
// filled with a null to reach it. The type itself stays VT_DISPATCH.
constexpr ParamInfo kPSetCalibration[] = {{"pCalib", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "CalibObj"}};
// pInfo may be left out but has no default, so PARAMFLAG_FHASDEFAULT is absent and the member
// itself has to deal with a missing argument.
constexpr ParamInfo kPOpenNew[] = {{"Name", VT_BSTR}, {"pInfo", VT_VARIANT, PARAMFLAG_FIN | PARAMFLAG_FOPT}};
// SaveAs("a") is the same call as SaveAs("a", 1): the type library supplies the 1 for a missing
// nType.
constexpr ParamInfo kPSaveAs[] = {{"Name", VT_BSTR}, {"nType", VT_I4, kOptDefault, "1"}};
// With the default, GetWindow2() means GetWindow2(0).
constexpr ParamInfo kPGetWindow2[] = {{"WindowNum", VT_I2, kOptDefault, "0"}};
// The same types as kPPutFrame. The two members differ in effect: PutFrame replaces the frame by
// its help string, AddFrame sums into it.
constexpr ParamInfo kPAddFrame[] = {{"frame", VT_I2}, {"FrameArray", VT_VARIANT}};
// A property put receives its new value as an ordinary parameter, which is why the put row of
// Title has a parameter table and the get row has none.
constexpr ParamInfo kPTitle[] = {{"newVal", VT_BSTR}};

// Members 1 to 23, shared by IDocFile and IDocFile2. The second does not derive from the first, so
// both tables must hold the full set, and a change here reaches both interfaces. The text ends
// with a comma so that further rows can follow it directly. Dispatch ids are what compiled clients
// may have stored, so existing numbers stay with their members.
#define LUMETRA_DOCFILE_COMMON_MEMBERS                                                                          \
    {"GetFramePointer", 1, INVOKE_FUNC, VT_VARIANT, kPFramePointer, "Get Frame Pointer"},                      \
        {"GetStripPointer", 2, INVOKE_FUNC, VT_VARIANT, kPStripPointer, "Get Strip Pointer"},                  \
        {"GetParam", 3, INVOKE_FUNC, VT_VARIANT, kPDocGetParam, "Get Parameter"},                              \
        {"SetParam", 4, INVOKE_FUNC, VT_I2, kPDocSetParam, "Set Parameter"},                                   \
        {"Open", 5, INVOKE_FUNC, VT_BOOL, kPOpen, "Pointer to document"},                                      \
        {"GetWindow", 6, INVOKE_FUNC, VT_DISPATCH, {}, "Active display window for this doc"},                  \
        {"Update", 7, INVOKE_FUNC, VT_EMPTY, {}, "Update all windows for this doc"},                           \
        {"bufPtr", 8, INVOKE_PROPERTYGET, VT_VARIANT, kPBuf, "Data buffer pointer"},                           \
        {"AllocFrame", 9, INVOKE_FUNC, VT_EMPTY, kPAllocFrame, "Allocate buffer for frame"},                   \
        {"GetFrame", 10, INVOKE_FUNC, VT_EMPTY, kPGetFrame, "Get Frame Data"},                                 \
        {"PutFrame", 11, INVOKE_FUNC, VT_EMPTY, kPPutFrame, "Put Frame Data"},                                 \
        {"GetStrip", 12, INVOKE_FUNC, VT_EMPTY, kPGetStrip, "Get Strip Data"},                                 \
        {"PutStrip", 13, INVOKE_FUNC, VT_EMPTY, kPPutStrip, "Put Strip Data"},                                 \
        {"GetPixel", 14, INVOKE_FUNC, VT_VARIANT, kPGetPixel, "Get Pixel Data"},                               \
        {"PutPixel", 15, INVOKE_FUNC, VT_EMPTY, kPPutPixel, "Put Pixel Data"},                                 \
        {"FreePointer", 16, INVOKE_FUNC, VT_EMPTY, kPFreePointer, "Free pointer allocated by GetXPointer"},     \
        {"Save", 17, INVOKE_FUNC, VT_I2, {}, "Save the attached document"},                                    \
        {"Close", 18, INVOKE_FUNC, VT_I2, {}, "Close the attached document"},                                  \
        {"SetDoc", 19, INVOKE_FUNC, VT_EMPTY, kPSetDoc, "Attach a document to this interface"},                \
        {"GetCalibration", 20, INVOKE_FUNC, VT_DISPATCH, {}, "Get file's calibration"},                        \
        {"SetCalibration", 21, INVOKE_FUNC, VT_EMPTY, kPSetCalibration, "Set file's calibration"},             \
        {"OpenNew", 22, INVOKE_FUNC, VT_BOOL, kPOpenNew, "Pointer to document"},                               \
        {"SaveAs", 23, INVOKE_FUNC, VT_BOOL, kPSaveAs, "Save document as new type"},

// Ids 24 and 25 are left out here because IDocFile2 uses them for members of its own. Title keeps
// id 26 in both interfaces, so a client that holds the number reaches the same property through
// either one.
constexpr MemberInfo kIDocFileMembers[] = {
    LUMETRA_DOCFILE_COMMON_MEMBERS
    {"Title", 26, INVOKE_PROPERTYGET, VT_BSTR, {}, "Get this window's title"},
    {"Title", 26, INVOKE_PROPERTYPUT, VT_EMPTY, kPTitle, "Set this window's title"},
};
// A complete table and not an extension: kBaseOf<7> is not specialised, so nothing is inherited.
// IDocFile3 and IDocFile4 do build on this one, which means that the ids 1 to 26 are taken for
// them too.
constexpr MemberInfo kIDocFile2Members[] = {
    LUMETRA_DOCFILE_COMMON_MEMBERS
    {"GetWindow2", 24, INVOKE_FUNC, VT_DISPATCH, kPGetWindow2, "Specific display window for this doc"},
    {"AddFrame", 25, INVOKE_FUNC, VT_EMPTY, kPAddFrame, "Sum Data to Frame"},
    {"Title", 26, INVOKE_PROPERTYGET, VT_BSTR, {}, "Get this doc's title"},
    {"Title", 26, INVOKE_PROPERTYPUT, VT_EMPTY, kPTitle, "Set this doc's title"},
};
#undef LUMETRA_DOCFILE_COMMON_MEMBERS
// Only the addition is listed; ids 1 to 26 come from IDocFile2 through kBaseOf<8>. The new id has
// to continue after them, since one object answers for the whole chain under one set of numbers.
constexpr MemberInfo kIDocFile3Members[] = {
    {"SGetParam", 27, INVOKE_FUNC, VT_VARIANT, kPDocSGetParam, "Get Parameter - Scripting Version"},
};
// Continues the chain after id 27 of IDocFile3. These repeat the frame, strip and pixel members
// with a 32-bit frame number; the older members stay in the base, so an object offers both forms
// side by side.
constexpr MemberInfo kIDocFile4Members[] = {
    {"GetFrame2", 28, INVOKE_FUNC, VT_EMPTY, kPGetFrame2, "Get Frame Data - Large File Version"},
    {"PutFrame2", 29, INVOKE_FUNC, VT_EMPTY, kPPutFrame2, "Put Frame Data - Large File Version"},
    {"GetStrip2", 30, INVOKE_FUNC, VT_EMPTY, kPGetStrip2, "Get Strip Data - Large File Version"},
    {"PutStrip2", 31, INVOKE_FUNC, VT_EMPTY, kPPutStrip2, "Put Strip Data - Large File Version"},
    {"GetPixel2", 32, INVOKE_FUNC, VT_VARIANT, kPGetPixel2, "Get Pixel Data - Large File Version"},
    {"PutPixel2", 33, INVOKE_FUNC, VT_EMPTY, kPPutPixel2, "Put Pixel Data - Large File Version"},
};

// Shared by GetAt of the file, window and print window collections. The 16-bit index matches their
// Count, which is a VT_I2 as well.
constexpr ParamInfo kPIndexI2[] = {{"index", VT_I2}};
// A VARIANT index lets Item be called with whatever type the client has at hand, whereas GetAt
// takes a number. The table serves the three collections and the colour table.
constexpr ParamInfo kPItem[] = {{"iVal", VT_VARIANT}};
// Item and _NewEnum carry reserved ids of Automation instead of the next free numbers.
// DISPID_VALUE makes Item the default member, so a script can write files(1) for files.Item(1),
// and DISPID_NEWENUM is what For Each asks for. With ordinary ids both forms would stop working.
constexpr MemberInfo kIDocFilesMembers[] = {
    {"GetAt", 1, INVOKE_FUNC, VT_DISPATCH, kPIndexI2, "Return a DocFile"},
    {"Count", 2, INVOKE_PROPERTYGET, VT_I2, {}, "Count of open DocFiles"},
    {"CloseAll", 3, INVOKE_FUNC, VT_EMPTY, {}, "Close all DocFiles"},
    {"Item", DISPID_VALUE, INVOKE_PROPERTYGET, VT_VARIANT, kPItem, ""},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}, ""},
};

// The one-value tables from here on are shared by the property puts of several interfaces, so they
// must keep the neutral name newVal and a single row.
constexpr ParamInfo kPInt[] = {{"newVal", VT_I4}};
// Also the new value of the window and print window titles and of the calibration label.
constexpr ParamInfo kPBstr[] = {{"newVal", VT_BSTR}};
// Used by the puts of IDocInfo, by Visible and Floating of a data window and by UnsignedInput of
// the array converter.
constexpr ParamInfo kPBool[] = {{"newVal", VT_BOOL}};
// A writable property takes two rows with the same name and id, told apart by their invoke kind.
// The get row carries the value's type and no parameter; the put row returns VT_EMPTY and takes
// the value as its parameter. Dropping the put row would make the property read-only.
constexpr MemberInfo kIDocInfoMembers[] = {
    {"X", 1, INVOKE_PROPERTYGET, VT_I4, {}, "size of each frame in X direction (pixels)"},
    {"X", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "size of each frame in X direction (pixels)"},
    {"Y", 2, INVOKE_PROPERTYGET, VT_I4, {}, "size of each frame in Y direction (strips)"},
    {"Y", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "size of each frame in Y direction (strips)"},
    {"Z", 3, INVOKE_PROPERTYGET, VT_I4, {}, "size of each frame in Z direction (frames)"},
    {"Z", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "size of each frame in Z direction (frames)"},
    {"dataType", 4, INVOKE_PROPERTYGET, VT_I4, {}, "data type for the file"},
    {"dataType", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "data type for the file"},
    {"Name", 5, INVOKE_PROPERTYGET, VT_BSTR, {}, "Name for new or appended file"},
    {"Name", 5, INVOKE_PROPERTYPUT, VT_EMPTY, kPBstr, "Name for new or appended file"},
    {"bAppend", 6, INVOKE_PROPERTYGET, VT_BOOL, {}, "flag to append to existing file (if it exists)"},
    {"bAppend", 6, INVOKE_PROPERTYPUT, VT_EMPTY, kPBool, "flag to append to existing file (if it exists)"},
    {"bShowWindow", 7, INVOKE_PROPERTYGET, VT_BOOL, {}, "True to show file in a window when opening"},
    {"bShowWindow", 7, INVOKE_PROPERTYPUT, VT_EMPTY, kPBool, "True to show file in a window when opening"},
    {"FileType", 8, INVOKE_PROPERTYGET, VT_I4, {}, "type of file (KXD, TIF, etc.)"},
    {"FileType", 8, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "type of file (KXD, TIF, etc.)"},
};

// ---- The application object ----
constexpr ParamInfo kPText[] = {{"pText", VT_BSTR}};
// One optional VARIANT for the whole rectangle. GetAppRect returns the same information as four
// typed numbers, and SGetAppRect as four VARIANTs.
constexpr ParamInfo kPAppRectangle[] = {{"pRect", kVarRef, kOptRef}};
// Pure outputs, typed and required: a client must pass four 32-bit integer variables. That shuts
// out scripts, for which kPSAppRect has the same four names as VARIANT references.
constexpr ParamInfo kPAppRect[] = {{"top", VT_BYREF | VT_I4, PARAMFLAG_FOUT},
                                   {"left", VT_BYREF | VT_I4, PARAMFLAG_FOUT},
                                   {"bottom", VT_BYREF | VT_I4, PARAMFLAG_FOUT},
                                   {"right", VT_BYREF | VT_I4, PARAMFLAG_FOUT}};
// The order is top, left, bottom, right, as in kPAppRect. Both members return their success as a
// VT_BOOL, so the edges can only come back through these arguments.
constexpr ParamInfo kPSAppRect[] = {
    {"top", kVarRef, kInOut}, {"left", kVarRef, kInOut}, {"bottom", kVarRef, kInOut}, {"right", kVarRef, kInOut}};
// The count comes back through the argument because the result of CloseOpenDocs is already taken
// by a VT_BOOL.
constexpr ParamInfo kPCloseOpenDocs[] = {{"pcDocs", VT_BYREF | VT_I2, PARAMFLAG_FOUT}};
// The scripting twin of kPCloseOpenDocs, used by SCloseOpenDocs of the second application
// interface.
constexpr ParamInfo kPSCloseOpenDocs[] = {{"pcDocs", kVarRef, kInOut}};
// One table for both InfoBox and StatusBar; renaming bOn for one of them would rename it for the
// other.
constexpr ParamInfo kPOnOff[] = {{"bOn", VT_BOOL}};
constexpr ParamInfo kPHide[] = {{"bHide", VT_BOOL}};
// The text is the last of the three, after the two 16-bit numbers, and none of them is optional.
constexpr ParamInfo kPStatusBarMsg[] = {{"index", VT_I2}, {"color", VT_I2}, {"Text", VT_BSTR}};
constexpr ParamInfo kPPercent[] = {{"Percent", VT_I2}};
constexpr ParamInfo kPVisible[] = {{"newVal", VT_BOOL}};
constexpr ParamInfo kPInName[] = {{"InName", VT_BSTR}};
// VT_UNKNOWN accepts an object that does not offer IDispatch; asking it for a particular interface
// is left to the member.
constexpr ParamInfo kPNotifier[] = {{"pNotifier", VT_UNKNOWN}};
constexpr ParamInfo kPIniFile[] = {{"INIFile", VT_BSTR}};
// Ids run from 1 to 22 without a gap. The four rect properties, Version and Flavor have no put row
// and so are read-only, while Visible can be written. GetAppRectangle and GetAppRect exist next to
// the rect properties so that a client can fetch the four edges in one call.
constexpr MemberInfo kIPellam32AppMembers[] = {
    {"ShowDemoBox", 1, INVOKE_FUNC, VT_EMPTY, kPText, "Show text in message box"},
    {"GetAppWnd", 2, INVOKE_FUNC, VT_I4, {}, "App window handle"},
    {"GetAppRectangle", 3, INVOKE_FUNC, VT_BOOL, kPAppRectangle, "App window rectangle"},
    {"GetAppRect", 4, INVOKE_FUNC, VT_BOOL, kPAppRect, "App window rectangle"},
    {"CountOpenDocs", 5, INVOKE_FUNC, VT_I4, {}, "Count open documents"},
    {"CloseOpenDocs", 6, INVOKE_FUNC, VT_BOOL, kPCloseOpenDocs, "Close open documents"},
    {"InfoBox", 7, INVOKE_FUNC, VT_BOOL, kPOnOff, "Open/Close info box"},
    {"StatusBar", 8, INVOKE_FUNC, VT_BOOL, kPOnOff, "Show/Hide status bar"},
    {"rectTop", 9, INVOKE_PROPERTYGET, VT_I4, {}, "App rectangle top"},
    {"rectLeft", 10, INVOKE_PROPERTYGET, VT_I4, {}, "App rectangle left"},
    {"rectBottom", 11, INVOKE_PROPERTYGET, VT_I4, {}, "App rectangle bottom"},
    {"rectRight", 12, INVOKE_PROPERTYGET, VT_I4, {}, "App rectangle right"},
    {"Version", 13, INVOKE_PROPERTYGET, VT_BSTR, {}, "Application Version"},
    {"Flavor", 14, INVOKE_PROPERTYGET, VT_BSTR, {}, "Identify whether Lumetra, Corvana, etc. is running"},
    {"Hide", 15, INVOKE_FUNC, VT_EMPTY, kPHide, "Show or hide the application window"},
    {"StatusBarMsg", 16, INVOKE_FUNC, VT_BOOL, kPStatusBarMsg, "Show message in status bar"},
    {"ShowProgress", 17, INVOKE_FUNC, VT_EMPTY, kPPercent, "Show progress bar"},
    {"Quit", 18, INVOKE_FUNC, VT_BOOL, {}, "Exit the application"},
    {"Visible", 19, INVOKE_PROPERTYGET, VT_BOOL, {}, "Visible"},
    {"Visible", 19, INVOKE_PROPERTYPUT, VT_EMPTY, kPVisible, "Visible"},
    {"ShowFileOpen", 20, INVOKE_FUNC, VT_BSTR, kPInName, "Show a FileOpen dialog and return the filename"},
    {"ShowFileSaveAs", 21, INVOKE_FUNC, VT_BSTR, kPInName, "Show a FileSaveAs dialog and return the filename"},
    {"SetNotify", 22, INVOKE_FUNC, VT_EMPTY, kPNotifier, "Install a notifier hook"},
};
// Extends IPellam32App through kBaseOf<2>, so numbering goes on at 23. The two members with an S
// in front repeat GetAppRect and CloseOpenDocs with arguments a script can pass.
constexpr MemberInfo kIPellam32App2Members[] = {
    {"SaveAll", 23, INVOKE_FUNC, VT_EMPTY, {}, "Save all documents"},
    {"LoadFactoryDefaults", 24, INVOKE_FUNC, VT_EMPTY, kPIniFile, "Load factory defaults"},
    {"SGetAppRect", 25, INVOKE_FUNC, VT_BOOL, kPSAppRect, "App window rectangle - Scripting Version"},
    {"SCloseOpenDocs", 26, INVOKE_FUNC, VT_BOOL, kPSCloseOpenDocs, "Close open documents - Scripting Version"},
};
// The parameter tables of the notifier interface. A new window or file is passed as an object, a
// closed one only as an index.
constexpr ParamInfo kPNotifyId[] = {{"ControlID", VT_I4}};
// The object is declared as VT_DISPATCH with "DocWindow" as its class name, so the receiver can
// call the window's members on it at once.
constexpr ParamInfo kPNotifyWindow[] = {{"pWindow", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "DocWindow"}};
// A 32-bit index, as the index property of a data window is, although GetAt of the window
// collection takes a 16-bit one.
constexpr ParamInfo kPNotifyWindowIndex[] = {{"nWindowIndex", VT_I4}};
// The file counterpart of kPNotifyWindow, with "DocFile" as the class name.
constexpr ParamInfo kPNotifyFile[] = {{"pFile", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "DocFile"}};
constexpr ParamInfo kPNotifyFileIndex[] = {{"nFileIndex", VT_I4}};
// ---- Controller diagnostics ----
// Outputs are VARIANT references: a script passes its variables by reference only so.
constexpr ParamInfo kPDiagRead[] = {{"Address", VT_I4}, {"Data", kVarRef, kInOut}, {"Status", kVarRef, kInOut}};
// Data goes in by value for a write, while kPDiagRead takes it by reference to fill it. Only
// Status comes back.
constexpr ParamInfo kPDiagWrite[] = {{"Address", VT_I4}, {"Data", VT_I4}, {"Status", kVarRef, kInOut}};
// Serves ReadNVRAM and WriteNVRAM alike, so NVRAM is a required reference even for the write,
// where the member has a value to read from it.
constexpr ParamInfo kPDiagNvram[] = {
    {"Location", VT_I4}, {"Offset", VT_I4}, {"NVRAM", kVarRef, kInOut}, {"Status", kVarRef, kInOut}};
// Also shared by a read and a write. The pattern leads and the bank address follows, which is the
// reverse of kPDiagRead, where the address comes first.
constexpr ParamInfo kPDiagPattern[] = {{"Pattern", kVarRef, kInOut}, {"BankAddress", VT_I4}, {"Status", kVarRef, kInOut}};
// Here the pattern is split in two variables and there is no bank address, so
// WriteScanPatternKX440 cannot share the table of WriteScanPattern.
constexpr ParamInfo kPDiagPatternXY[] = {
    {"PatternX", kVarRef, kInOut}, {"PatternY", kVarRef, kInOut}, {"Status", kVarRef, kInOut}};
// The result code is called ErrorCode in the SCC members and Status in the others; a client that
// passes arguments by name depends on the difference.
constexpr ParamInfo kPDiagReadScc[] = {
    {"PSPAddress", VT_I4}, {"StatusAddress", VT_I4}, {"Value", kVarRef, kInOut}, {"ErrorCode", kVarRef, kInOut}};
// Value is one unsigned byte, 0 to 255, and travels by value; kPDiagReadScc has a VARIANT
// reference in the same place.
constexpr ParamInfo kPDiagWriteScc[] = {
    {"PSPAddress", VT_I4}, {"StatusAddress", VT_I4}, {"Value", VT_UI1}, {"ErrorCode", kVarRef, kInOut}};
// The most general of the SCC calls: protocol, address and operation code are given by the caller.
// Data is in/out because the same member serves operations that send and operations that receive.
constexpr ParamInfo kPDiagCommunicate[] = {{"Protocol", VT_I4},      {"PSPAddress", VT_I4},
                                           {"StatusAddress", VT_I4}, {"Address", VT_I4},
                                           {"OpCode", VT_I4},        {"Data", kVarRef, kInOut},
                                           {"ErrorCode", kVarRef, kInOut}};
// These members declare no result. Values and the outcome come back only through the VARIANT
// references, and as those are required, a caller always has to supply a variable for Status or
// ErrorCode.
constexpr MemberInfo kIContDiagMembers[] = {
    {"ReadController", 1, INVOKE_FUNC, VT_EMPTY, kPDiagRead, "Read from address in controller"},
    {"WriteController", 2, INVOKE_FUNC, VT_EMPTY, kPDiagWrite, "Write to address in controller"},
    {"ReadNVRAM", 3, INVOKE_FUNC, VT_EMPTY, kPDiagNvram, "Read controller NVRAM"},
    {"WriteNVRAM", 4, INVOKE_FUNC, VT_EMPTY, kPDiagNvram, "Write controller NVRAM"},
    {"ReadScanPattern", 5, INVOKE_FUNC, VT_EMPTY, kPDiagPattern, "Read manual scan pattern"},
    {"WriteScanPattern", 6, INVOKE_FUNC, VT_EMPTY, kPDiagPattern, "Write manual scan pattern"},
    {"WriteScanPatternKX440", 7, INVOKE_FUNC, VT_EMPTY, kPDiagPatternXY, "Write manual scan pattern"},
    {"ReadSCC", 8, INVOKE_FUNC, VT_EMPTY, kPDiagReadScc, "Read from SCC"},
    {"WriteSCC", 9, INVOKE_FUNC, VT_EMPTY, kPDiagWriteScc, "Write to SCC"},
    {"CommunicateSCC", 10, INVOKE_FUNC, VT_EMPTY, kPDiagCommunicate, "Communicate with SCC"},
};

// No member returns anything, so a notifier is told about an event but has no result with which to
// refuse or change it.
constexpr MemberInfo kIQVNotifyMembers[] = {
    {"Done", 1, INVOKE_FUNC, VT_EMPTY, kPNotifyId, "Notify dialog done"},
    {"NewWindow", 2, INVOKE_FUNC, VT_EMPTY, kPNotifyWindow, "Notify new window"},
    {"ClosedWindow", 3, INVOKE_FUNC, VT_EMPTY, kPNotifyWindowIndex, "Notify window closed"},
    {"NewFile", 4, INVOKE_FUNC, VT_EMPTY, kPNotifyFile, "Notify new file"},
    {"ClosedFile", 5, INVOKE_FUNC, VT_EMPTY, kPNotifyFileIndex, "Notify file closed"},
};

// ---- Data windows and their collection ----
constexpr ParamInfo kPWinGetParam[] = {
    {"Param", VT_I4}, {"pRes", VT_BYREF | VT_I2, kOptOut}, {"pRetVal", kVarRef, kOptRef}};
// Stands to kPWinGetParam as kPDocSGetParam stands to kPDocGetParam: pRes becomes a VARIANT
// reference so that a script can receive it. The window and the window collection both use it.
constexpr ParamInfo kPWinSGetParam[] = {{"Param", VT_I4}, {"pRes", kVarRef, kOptRef}, {"pRetVal", kVarRef, kOptRef}};
// Shared by the data window and its collection, which take the same kind of parameter id and
// value.
constexpr ParamInfo kPWinSetParam[] = {{"Param", VT_I4}, {"pSetVal", VT_VARIANT}};
// The four edges are required VARIANT references, so this one member serves compiled clients and
// scripts and needs no scripting twin.
constexpr ParamInfo kPGetPosition[] = {
    {"top", kVarRef, kInOut}, {"left", kVarRef, kInOut}, {"bottom", kVarRef, kInOut}, {"right", kVarRef, kInOut}};
// The order of the edges matches kPGetPosition, so values read there can be passed on unchanged.
// Each has to fit a VT_I2, that is -32768 to 32767.
constexpr ParamInfo kPSetPosition[] = {{"top", VT_I2}, {"left", VT_I2}, {"bottom", VT_I2}, {"right", VT_I2}};
constexpr ParamInfo kPPictureType[] = {{"pType", VT_I4}};
// A window passed as a 32-bit number, as SetDoc does for documents. SetWindow of the colour table
// takes an object instead.
constexpr ParamInfo kPSetWindow[] = {{"pWindow", VT_I4}};
// Used by SetROI of a data window and again by SetROI of the experiment setup further down; both
// accept the same ROIRect class.
constexpr ParamInfo kPROI[] = {{"pROI", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "ROIRect"}};
// Shared by a single window and by the window collection, where the help string makes it the
// system default calibration.
constexpr ParamInfo kPCalib[] = {{"pCalib", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "CalibObj"}};
// Scrolling takes whole numbers. MoveCursor below takes doubles, so a cursor position may have a
// fraction and a scroll position may not.
constexpr ParamInfo kPScrollTo[] = {{"X", VT_I4}, {"Y", VT_I4}};
// The coordinates are doubles like XPos and YPos of the cursor object, so a position read there
// can be passed here without rounding.
constexpr ParamInfo kPMoveCursor[] = {{"X", VT_R8}, {"Y", VT_R8}};
// Sets the region from four doubles without a ROIRect object. SetROI is the way to pass one that
// already exists.
constexpr ParamInfo kPROIPos[] = {{"top", VT_R8}, {"left", VT_R8}, {"bottom", VT_R8}, {"right", VT_R8}};
constexpr ParamInfo kPTile[] = {{"bHoriz", VT_BOOL}};
// Ids 1 to 30 are taken here and IDocWindow2 goes on at 31, so a member added to this table would
// need a number outside both. Visible, Floating and Title have a put row; index does not, as it
// only reports the window's place in the collection.
constexpr MemberInfo kIDocWindowMembers[] = {
    {"GetParam", 1, INVOKE_FUNC, VT_VARIANT, kPWinGetParam, "Get Parameter"},
    {"SetParam", 2, INVOKE_FUNC, VT_I2, kPWinSetParam, "Set Parameter"},
    {"GetPosition", 3, INVOKE_FUNC, VT_EMPTY, kPGetPosition, "Get Position"},
    {"SetPosition", 4, INVOKE_FUNC, VT_EMPTY, kPSetPosition, "Set Position"},
    {"NewWindow", 5, INVOKE_FUNC, VT_DISPATCH, kPPictureType, "New Window"},
    {"SetWindow", 6, INVOKE_FUNC, VT_EMPTY, kPSetWindow, "Set Window pointer"},
    {"Update", 7, INVOKE_FUNC, VT_EMPTY, {}, "Update this window"},
    {"GetDocument", 8, INVOKE_FUNC, VT_DISPATCH, {}, "Document pointer for this window"},
    {"Close", 9, INVOKE_FUNC, VT_EMPTY, {}, "Close this window"},
    {"SetROI", 10, INVOKE_FUNC, VT_EMPTY, kPROI, "Set window ROI rectangle"},
    {"GetROI", 11, INVOKE_FUNC, VT_DISPATCH, {}, "Get window ROI rectangle"},
    {"ZoomIn", 12, INVOKE_FUNC, VT_EMPTY, {}, "Zoom the window in"},
    {"ZoomOut", 13, INVOKE_FUNC, VT_EMPTY, {}, "Zoom the window out"},
    {"UnZoom", 14, INVOKE_FUNC, VT_EMPTY, {}, "Remove all zooms from this window"},
    {"Next", 15, INVOKE_FUNC, VT_EMPTY, {}, "Display next frame/strip in document"},
    {"Prev", 16, INVOKE_FUNC, VT_EMPTY, {}, "Display previous frame/strip in document"},
    {"First", 17, INVOKE_FUNC, VT_EMPTY, {}, "Display first frame/strip in document"},
    {"Last", 18, INVOKE_FUNC, VT_EMPTY, {}, "Display last frame/strip in document"},
    {"GetCursor", 19, INVOKE_FUNC, VT_DISPATCH, {}, "Get the cursor for this window"},
    {"GetCalibration", 20, INVOKE_FUNC, VT_DISPATCH, {}, "Get window's calibration"},
    {"SetCalibration", 21, INVOKE_FUNC, VT_EMPTY, kPCalib, "Set window's calibration"},
    {"Visible", 22, INVOKE_PROPERTYGET, VT_BOOL, {}, "Visible"},
    {"Visible", 22, INVOKE_PROPERTYPUT, VT_EMPTY, kPBool, "Visible"},
    {"ScrollTo", 23, INVOKE_FUNC, VT_EMPTY, kPScrollTo, "Scroll window to new coordinates"},
    {"MoveCursor", 24, INVOKE_FUNC, VT_EMPTY, kPMoveCursor, "Move cursor to new window coordinates"},
    {"SetROIPos", 25, INVOKE_FUNC, VT_EMPTY, kPROIPos, "Set position of ROI box"},
    {"Activate", 26, INVOKE_FUNC, VT_BOOL, {}, "Bring window to top and make active"},
    {"Floating", 27, INVOKE_PROPERTYGET, VT_BOOL, {}, "Get whether window is floating or not"},
    {"Floating", 27, INVOKE_PROPERTYPUT, VT_EMPTY, kPBool, "Set whether window is floating or not"},
    {"GetHWnd", 28, INVOKE_FUNC, VT_I4, {}, "Get this window's Window handle"},
    {"Title", 29, INVOKE_PROPERTYGET, VT_BSTR, {}, "Get this window's title"},
    {"Title", 29, INVOKE_PROPERTYPUT, VT_EMPTY, kPBstr, "Set this window's title"},
    {"index", 30, INVOKE_PROPERTYGET, VT_I4, {}, "Index of window in DocWindows collection"},
};
// Members added to IDocWindow through kBaseOf<5>. ColorTable has only a get row: the client
// changes the table through the object it receives, not by assigning another one.
constexpr MemberInfo kIDocWindow2Members[] = {
    {"ColorTable", 31, INVOKE_PROPERTYGET, VT_DISPATCH, {}, "Color Table"},
    {"NextSkip", 32, INVOKE_FUNC, VT_EMPTY, {}, "Display next frame/strip in document, skipping ten"},
    {"PrevSkip", 33, INVOKE_FUNC, VT_EMPTY, {}, "Display previous frame/strip in document, skipping ten"},
    {"SGetParam", 34, INVOKE_FUNC, VT_VARIANT, kPWinSGetParam, "Get Parameter - Scripting Version"},
};
// The ids of GetAt and Count differ from those in IDocFiles, so a number learned from one
// collection does not hold for another; names do. Item and _NewEnum keep their reserved ids in all
// three collections.
constexpr MemberInfo kIDocWindowsMembers[] = {
    {"GetActive", 1, INVOKE_FUNC, VT_DISPATCH, {}, "Return the active DocWindow"},
    {"GetAt", 2, INVOKE_FUNC, VT_DISPATCH, kPIndexI2, "Return a DocWindow"},
    {"Count", 3, INVOKE_PROPERTYGET, VT_I2, {}, "Count of open windows"},
    {"CloseAll", 4, INVOKE_FUNC, VT_EMPTY, {}, "Close all DocWindows"},
    {"Tile", 5, INVOKE_FUNC, VT_EMPTY, kPTile, "Tile all doc windows"},
    {"Cascade", 6, INVOKE_FUNC, VT_EMPTY, {}, "Cascade all doc windows"},
    {"GetParam", 7, INVOKE_FUNC, VT_VARIANT, kPWinGetParam, "Get Parameter"},
    {"SetParam", 8, INVOKE_FUNC, VT_I2, kPWinSetParam, "Set Parameter"},
    {"GetCalibration", 9, INVOKE_FUNC, VT_DISPATCH, {}, "Get system default calibration"},
    {"SetCalibration", 10, INVOKE_FUNC, VT_EMPTY, kPCalib, "Set system default calibration"},
    {"Item", DISPID_VALUE, INVOKE_PROPERTYGET, VT_VARIANT, kPItem, ""},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}, ""},
};
// One addition to IDocWindows. Item and _NewEnum are not repeated, since they arrive through the
// base.
constexpr MemberInfo kIDocWindows2Members[] = {
    {"SGetParam", 11, INVOKE_FUNC, VT_VARIANT, kPWinSGetParam, "Get Parameter - Scripting Version"},
};

// ---- Print windows ----
// The print line's PStuff is a one-dimensional array of VARIANTs; the member checks
// it, so a script's Array() and a peer's array both arrive as they are.
constexpr ParamInfo kPPrintXY[] = {{"X", VT_I4}, {"Y", VT_I4}};
// The position is two 16-bit numbers and the colour a 32-bit one. PStuff is a VARIANT by value, so
// nothing in the caller's array is declared as changed by Print.
constexpr ParamInfo kPPrintLine[] = {
    {"XPos", VT_I2}, {"line", VT_I2}, {"color", VT_I4}, {"PStuff", VT_VARIANT}};
// Shared by SaveAs and OpenFile: both take only a file name.
constexpr ParamInfo kPPrintName[] = {{"Name", VT_BSTR}};
// Param may be left out: SysCmd(c) is the call SysCmd(c, 0). Cmd has no default and must be given.
constexpr ParamInfo kPPrintSysCmd[] = {{"Cmd", VT_I4}, {"Param", VT_I4, kOptDefault, "0"}};
// PointSize is an integer, so a size such as 10.5 points cannot be expressed.
constexpr ParamInfo kPPrintFont[] = {{"FaceName", VT_BSTR}, {"PointSize", VT_I4}};
// SetPosition and SetSize share the X and Y table, so X and Y mean a place in one and an extent in
// the other. Title appears twice under id 13 as a writable property; the two window handle members
// are functions and not properties.
constexpr MemberInfo kIPrintWindowMembers[] = {
    {"Open", 1, INVOKE_FUNC, VT_EMPTY, {}, "Open the print window"},
    {"Close", 2, INVOKE_FUNC, VT_EMPTY, {}, "Close the print window"},
    {"SetPosition", 3, INVOKE_FUNC, VT_BOOL, kPPrintXY, "Set Print window position"},
    {"SetSize", 4, INVOKE_FUNC, VT_BOOL, kPPrintXY, "Set Print window size"},
    {"Print", 5, INVOKE_FUNC, VT_BOOL, kPPrintLine, "Print in print window"},
    {"Clear", 6, INVOKE_FUNC, VT_EMPTY, {}, "Clear the print window"},
    {"SaveAs", 7, INVOKE_FUNC, VT_BOOL, kPPrintName, "Save the print window in a file"},
    {"OpenFile", 8, INVOKE_FUNC, VT_BOOL, kPPrintName, "Open a print window file"},
    {"GetHWnd", 9, INVOKE_FUNC, VT_I4, {}, "Get this window's Window handle"},
    {"SysCmd", 10, INVOKE_FUNC, VT_I4, kPPrintSysCmd, "Send a syscommand message to the window"},
    {"SetFont", 11, INVOKE_FUNC, VT_BOOL, kPPrintFont, "Set the window font"},
    {"GetRichEditWnd", 12, INVOKE_FUNC, VT_I4, {}, "Get window handle of the rich edit control"},
    {"Title", 13, INVOKE_PROPERTYGET, VT_BSTR, {}, "Get this window's title"},
    {"Title", 13, INVOKE_PROPERTYPUT, VT_EMPTY, kPBstr, "Set this window's title"},
};
// The smallest of the collections: no GetActive, Tile or parameters, but the same GetAt, Count and
// CloseAll and the same reserved ids, so a script loops over it like over the others.
constexpr MemberInfo kIPrintWindowsMembers[] = {
    {"GetAt", 1, INVOKE_FUNC, VT_DISPATCH, kPIndexI2, "Return a PrintWindow"},
    {"Count", 2, INVOKE_PROPERTYGET, VT_I2, {}, "Count of PrintWindows"},
    {"CloseAll", 3, INVOKE_FUNC, VT_EMPTY, {}, "Close all PrintWindows"},
    {"Item", DISPID_VALUE, INVOKE_PROPERTYGET, VT_VARIANT, kPItem, ""},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}, ""},
};

// ---- Experiment setup and valid range ----
// Out-parameters are VARIANT references (VT_BYREF | VT_VARIANT), so that a
// script's variable receives what the member writes.
constexpr ParamInfo kPExpGetParam[] = {
    {"Param", VT_I4}, {"pRes", VT_BYREF | VT_I2, kOptOut}, {"pRetVal", kVarRef, kOptRef}};
// The scripting form of kPExpGetParam, used by SGetParam of IExpSetup2.
constexpr ParamInfo kPExpSGetParam[] = {{"Param", VT_I4}, {"pRes", kVarRef, kOptRef}, {"pRetVal", kVarRef, kOptRef}};
// The value is a VARIANT by value and the result of SetParam is a VT_I2, so the outcome needs no
// extra argument.
constexpr ParamInfo kPExpSetParam[] = {{"Param", VT_I4}, {"pSetVal", VT_VARIANT}};
// A DocFile variable: an object attached to an open document is the run's
// target; an empty one receives the run's document.
constexpr ParamInfo kPExpStart[] = {{"pFile", kVarRef, kOptRef}};
// Start2 and StartFocus2 return an object where Start and StartFocus return a VT_BOOL, so the
// outcome moves to an argument of its own. pRes comes first: a call Start(file) cannot be turned
// into Start2(file) without shifting the argument.
constexpr ParamInfo kPExpStart2[] = {{"pRes", kVarRef, kOptRef}, {"pFile", kVarRef, kOptRef}};
// IsAvail answers with a VT_I2 result and hands the range out through pRange.
constexpr ParamInfo kPExpIsAvail[] = {{"Param", VT_I4}, {"pRange", kVarRef, kOptRef}};
// The two outputs of IsAvail change places here: the object is the result of IsAvail2, and the
// outcome goes to pRes. A script can then use the returned range directly.
constexpr ParamInfo kPExpIsAvail2[] = {{"Param", VT_I4}, {"pRes", kVarRef, kOptRef}};
// The index chooses one of several regions; GetROI of a data window has no parameter because a
// window has a single one.
constexpr ParamInfo kPExpGetROI[] = {{"index", VT_I4}};
// The variable is required, unlike the optional outputs above: the result of GetFrameNoGUI is a
// VT_I4, so the frame has no other way out.
constexpr ParamInfo kPExpFrameNoGUI[] = {{"frame", kVarRef, kInOut}};
// Ids 1 to 13; IExpSetup2 continues at 14. Start and StartFocus share one parameter table, so both
// treat the file variable under the same rule. Load and Save take no file name.
constexpr MemberInfo kIExpSetupMembers[] = {
    {"GetParam", 1, INVOKE_FUNC, VT_VARIANT, kPExpGetParam, "Get Parameter"},
    {"SetParam", 2, INVOKE_FUNC, VT_I2, kPExpSetParam, "Set Parameter"},
    {"GetDocument", 3, INVOKE_FUNC, VT_DISPATCH, {}, "Get Current Datafile"},
    {"Start", 4, INVOKE_FUNC, VT_BOOL, kPExpStart, "Start experiment"},
    {"StartFocus", 5, INVOKE_FUNC, VT_BOOL, kPExpStart, "Start focus mode"},
    {"Stop", 6, INVOKE_FUNC, VT_I2, {}, "Stop experiment"},
    {"IsAvail", 7, INVOKE_FUNC, VT_I2, kPExpIsAvail, "Is Feature Available"},
    {"SetROI", 8, INVOKE_FUNC, VT_EMPTY, kPROI, "Set detector ROI"},
    {"GetROI", 9, INVOKE_FUNC, VT_DISPATCH, kPExpGetROI, "Get detector ROI"},
    {"ClearROIs", 10, INVOKE_FUNC, VT_EMPTY, {}, "Clear all ROIs"},
    {"Load", 11, INVOKE_FUNC, VT_BOOL, {}, "Load Settings File"},
    {"Save", 12, INVOKE_FUNC, VT_BOOL, {}, "Save Settings File"},
    {"WaitForExperiment", 13, INVOKE_FUNC, VT_BOOL, {}, "Wait for experiment done"},
};
// Extends IExpSetup through kBaseOf<22>, so Start and Start2 are offered by the same object. The
// three NoGUI members go together: one starts a run, one stops it and GetFrameNoGUI fetches its
// data.
constexpr MemberInfo kIExpSetup2Members[] = {
    {"Start2", 14, INVOKE_FUNC, VT_DISPATCH, kPExpStart2, "Start experiment"},
    {"StartFocus2", 15, INVOKE_FUNC, VT_DISPATCH, kPExpStart2, "Start focus mode"},
    {"AcquireBackground", 16, INVOKE_FUNC, VT_BOOL, {}, "Acquire a background file"},
    {"AcquireFlatfield", 17, INVOKE_FUNC, VT_BOOL, {}, "Acquire a flatfield file"},
    {"SGetParam", 18, INVOKE_FUNC, VT_VARIANT, kPExpSGetParam, "Get Parameter - Scripting Version"},
    {"IsAvail2", 19, INVOKE_FUNC, VT_DISPATCH, kPExpIsAvail2, "Is Feature Available"},
    {"StartNoGUI", 20, INVOKE_FUNC, VT_BOOL, {}, "Start experiment without GUI intervention"},
    {"StopNoGUI", 21, INVOKE_FUNC, VT_BOOL, {}, "Stop experiment without GUI intervention"},
    {"GetFrameNoGUI", 22, INVOKE_FUNC, VT_I4, kPExpFrameNoGUI, "Retrieve data without GUI intervention"},
};
// Get rows only: a range describes a parameter and cannot change it. The limits are doubles
// whatever the type of the parameter; a change goes through SetParam of the object that owns it.
constexpr MemberInfo kIValidRangeMembers[] = {
    {"MinValue", 1, INVOKE_PROPERTYGET, VT_R8, {}, "Minimum value"},
    {"MaxValue", 2, INVOKE_PROPERTYGET, VT_R8, {}, "Maximum value"},
    {"DefaultValue", 3, INVOKE_PROPERTYGET, VT_R8, {}, "Default value"},
    {"CurrentValue", 4, INVOKE_PROPERTYGET, VT_R8, {}, "Current value"},
    {"Increment", 5, INVOKE_PROPERTYGET, VT_R8, {}, "Value increment"},
    {"ReadOrWrite", 6, INVOKE_PROPERTYGET, VT_I4, {}, "Read-Write type"},
};
// Two more read-only facts, numbered after the six of IValidRange. They are 16-bit values, while
// ReadOrWrite in the base is a VT_I4.
constexpr MemberInfo kIValidRange2Members[] = {
    {"Count", 7, INVOKE_PROPERTYGET, VT_I2, {}, "Number of Items"},
    {"dataType", 8, INVOKE_PROPERTYGET, VT_I2, {}, "Item Datatype"},
};

// ---- Timing generator ----
constexpr ParamInfo kPTgCreate[] = {{"TGtype", VT_I4}};
// Used by GetParam of the timing generator. Its outputs are already VARIANT references, so scripts
// can call it and no SGetParam is needed in this interface.
constexpr ParamInfo kPTgGetParam[] = {{"Param", VT_I4}, {"pRes", kVarRef, kOptRef}, {"pRetVal", kVarRef, kOptRef}};
// The parameter is called SetVal here and pSetVal in the document, window and experiment tables,
// which matters to clients that pass arguments by name.
constexpr ParamInfo kPTgSetParam[] = {{"Param", VT_I4}, {"SetVal", VT_VARIANT}};
constexpr ParamInfo kPTgProcess[] = {{"ProcessID", VT_I4}};
// Takes the enumeration value itself in EnumParam. GetEnumParam returns a VT_I4, the type this
// parameter has, so its result fits here directly.
constexpr ParamInfo kPTgEnumString[] = {{"paramID", VT_I4}, {"EnumParam", VT_I4}, {"pRes", kVarRef, kOptRef}};
// Takes a 16-bit position instead of a value: a client counts index up to go through the values
// one parameter accepts.
constexpr ParamInfo kPTgEnumParam[] = {{"paramID", VT_I4}, {"index", VT_I2}, {"pRes", kVarRef, kOptRef}};
// IsAvail returns an object, so the outcome goes to the optional pRes, in the manner of IsAvail2
// of the experiment setup.
constexpr ParamInfo kPTgIsAvail[] = {{"paramID", VT_I4}, {"pRes", kVarRef, kOptRef}};
// Width and delay are set in one call, both as doubles, and neither may be left out.
constexpr ParamInfo kPTgGateLive[] = {{"GateWidth", VT_R8}, {"GateDelay", VT_R8}};
constexpr ParamInfo kPTgResString[] = {{"ResID", VT_I4}, {"pResult", kVarRef, kOptRef}};
// Create comes first with the generator type as its only argument. Start, Stop and Reset report
// through a VT_I2 result, Create returns nothing. The two version properties have no put row.
constexpr MemberInfo kIQVTGMembers[] = {
    {"Create", 1, INVOKE_FUNC, VT_EMPTY, kPTgCreate, "method Create"},
    {"GetParam", 2, INVOKE_FUNC, VT_VARIANT, kPTgGetParam, "Get Parameter"},
    {"SetParam", 3, INVOKE_FUNC, VT_I2, kPTgSetParam, "Set Parameter"},
    {"Process", 4, INVOKE_FUNC, VT_I2, kPTgProcess, "method Process"},
    {"DLLVersion", 5, INVOKE_PROPERTYGET, VT_VARIANT, {}, "property DLLVersion"},
    {"DLLVersionString", 6, INVOKE_PROPERTYGET, VT_BSTR, {}, "property DLLVersionString"},
    {"GetEnumString", 7, INVOKE_FUNC, VT_BSTR, kPTgEnumString, "method GetEnumString"},
    {"GetEnumParam", 8, INVOKE_FUNC, VT_I4, kPTgEnumParam, "method GetEnumParam"},
    {"IsAvail", 9, INVOKE_FUNC, VT_DISPATCH, kPTgIsAvail, "method IsAvail"},
    {"Reset", 10, INVOKE_FUNC, VT_I2, {}, "method Reset"},
    {"SetGateLive", 11, INVOKE_FUNC, VT_I2, kPTgGateLive, "method SetGateLive"},
    {"Start", 12, INVOKE_FUNC, VT_I2, {}, "method Start"},
    {"Stop", 13, INVOKE_FUNC, VT_I2, {}, "method Stop"},
    {"GetResString", 14, INVOKE_FUNC, VT_BSTR, kPTgResString, "method GetResString"},
};

// ---- Colour table, cursor, ROI rectangle and calibration ----
constexpr ParamInfo kPIndexI4[] = {{"index", VT_I4}};
// The put table of an indexed property: the index comes first and the new value last, which is
// where Automation places the assigned value. table.Val(3) = c therefore arrives as index 3,
// newVal c.
constexpr ParamInfo kPIndexColour[] = {{"index", VT_I4}, {"newVal", VT_I4}};
// One colour component is a VT_I2, in contrast to the VT_I4 that holds a whole colour in
// kPIndexColour.
constexpr ParamInfo kPIndexComponent[] = {{"index", VT_I4}, {"newVal", VT_I2}};
// An object is expected here, although the help string of SetWindow speaks of a pointer.
constexpr ParamInfo kPColorTableWindow[] = {{"pWindow", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "DocWindow"}};
// An indexed property has one parameter in its get row and two in its put row. Val handles an
// entry's colour as one number, and Red, Green and Blue handle its parts; all four can be written.
// Item, the default member, has only a get row, so entries are assigned through the others.
constexpr MemberInfo kIPellamColorTableMembers[] = {
    {"Item", DISPID_VALUE, INVOKE_PROPERTYGET, VT_VARIANT, kPItem, ""},
    {"_NewEnum", DISPID_NEWENUM, INVOKE_PROPERTYGET, VT_UNKNOWN, {}, ""},
    {"Val", 1, INVOKE_PROPERTYGET, VT_I4, kPIndexI4, ""},
    {"Val", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexColour, ""},
    {"Red", 2, INVOKE_PROPERTYGET, VT_I2, kPIndexI4, "Get Red Value"},
    {"Red", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexComponent, "Set Red Value"},
    {"Green", 3, INVOKE_PROPERTYGET, VT_I2, kPIndexI4, "Get Green Value"},
    {"Green", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexComponent, "Set Green Value"},
    {"Blue", 4, INVOKE_PROPERTYGET, VT_I2, kPIndexI4, "Get Blue Value"},
    {"Blue", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexComponent, "Set Blue Value"},
    {"Realize", 5, INVOKE_FUNC, VT_EMPTY, {}, "Realize palette"},
    {"SetWindow", 6, INVOKE_FUNC, VT_EMPTY, kPColorTableWindow, "Set Window pointer"},
};
// Shared by the puts of the cursor, of the ROI rectangle's edges and of the laser position.
constexpr ParamInfo kPDouble[] = {{"newVal", VT_R8}};
// The position can be written, the intensity cannot: it follows from the data at that position.
constexpr MemberInfo kICursorObjMembers[] = {
    {"XPos", 1, INVOKE_PROPERTYGET, VT_R8, {}, "Cursor X (pixel) position"},
    {"XPos", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Cursor X (pixel) position"},
    {"YPos", 2, INVOKE_PROPERTYGET, VT_R8, {}, "Cursor Y (strip) position"},
    {"YPos", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Cursor Y (strip) position"},
    {"ZPos", 3, INVOKE_PROPERTYGET, VT_R8, {}, "Cursor Z (frame) position"},
    {"ZPos", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Cursor Z (frame) position"},
    {"Intensity", 4, INVOKE_PROPERTYGET, VT_R8, {}, "Intensity of pixel at cursor position"},
};
// Sets the whole rectangle in one call. The edges are doubles and the two group sizes integers,
// and none is marked optional, whereas in kPRoiGet a caller may ask for some values and skip the
// rest.
constexpr ParamInfo kPRoiSet[] = {{"top", VT_R8},  {"left", VT_R8}, {"bottom", VT_R8},
                                  {"right", VT_R8}, {"xg", VT_I4},   {"yg", VT_I4}};
// VARIANT references, so that scripts can pass their variables of any type
// and each may be left out.
constexpr ParamInfo kPRoiGet[] = {{"top", kVarRef, kOptRef},    {"left", kVarRef, kOptRef},
                                  {"bottom", kVarRef, kOptRef}, {"right", kVarRef, kOptRef},
                                  {"xg", kVarRef, kOptRef},     {"yg", kVarRef, kOptRef}};
// The rows are not in the order of their ids: Set and Get, 9 and 10, stand before XUnits and
// YUnits, 7 and 8. The id comes from the row and never from its place, so the next free number is
// 11 and not the one after the last row.
constexpr MemberInfo kIROIRectMembers[] = {
    {"top", 1, INVOKE_PROPERTYGET, VT_R8, {}, "Rectangle top"},
    {"top", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Rectangle top"},
    {"left", 2, INVOKE_PROPERTYGET, VT_R8, {}, "Rectangle left"},
    {"left", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Rectangle left"},
    {"bottom", 3, INVOKE_PROPERTYGET, VT_R8, {}, "Rectangle bottom"},
    {"bottom", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Rectangle bottom"},
    {"right", 4, INVOKE_PROPERTYGET, VT_R8, {}, "Rectangle right"},
    {"right", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Rectangle right"},
    {"XGroup", 5, INVOKE_PROPERTYGET, VT_I4, {}, "XGroup size"},
    {"XGroup", 5, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "XGroup size"},
    {"YGroup", 6, INVOKE_PROPERTYGET, VT_I4, {}, "YGroup size"},
    {"YGroup", 6, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "YGroup size"},
    {"Set", 9, INVOKE_FUNC, VT_EMPTY, kPRoiSet, "Set from doubles"},
    {"Get", 10, INVOKE_FUNC, VT_EMPTY, kPRoiGet, "Get doubles"},
    {"XUnits", 7, INVOKE_PROPERTYGET, VT_I4, {}, "Units of width"},
    {"XUnits", 7, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Units of width"},
    {"YUnits", 8, INVOKE_PROPERTYGET, VT_I4, {}, "Units of height"},
    {"YUnits", 8, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Units of height"},
};
// One unsigned byte, as in the get rows of Order and PairCount, so the new value lies within 0 to
// 255.
constexpr ParamInfo kPByte[] = {{"newVal", VT_UI1}};
// Index and new value for PixelLoc, CalibVal and PolyCoeffs. One table can serve the three because
// each is an array of doubles reached by a 32-bit index.
constexpr ParamInfo kPIndexDouble[] = {{"index", VT_I4}, {"newVal", VT_R8}};
// Read-only properties may take arguments too: calib.Lambda(100) gives the wavelength of pixel
// 100.
constexpr ParamInfo kPLambda[] = {{"pixel", VT_I4}};
// The way back from a wavelength to a pixel. MinPix and MaxPix come from the caller and both are
// required.
constexpr ParamInfo kPPixel[] = {{"Lambda", VT_R8}, {"MinPix", VT_I4}, {"MaxPix", VT_I4}};
// PixelLoc and CalibVal hold matching pairs under the same index, and PairCount says how many of
// them are valid. CalibVal is expressed in InputUnit, so the unit and the values belong together.
// Lambda and pixel are computed answers without a put row.
constexpr MemberInfo kICalibObjMembers[] = {
    {"DisplayUnit", 1, INVOKE_PROPERTYGET, VT_I4, {}, "Default unit for display"},
    {"DisplayUnit", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Default unit for display"},
    {"InputUnit", 2, INVOKE_PROPERTYGET, VT_I4, {}, "Unit for CalibVal array"},
    {"InputUnit", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Unit for CalibVal array"},
    {"Order", 3, INVOKE_PROPERTYGET, VT_UI1, {}, "Order of polynomial"},
    {"Order", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPByte, "Order of polynomial"},
    {"PairCount", 4, INVOKE_PROPERTYGET, VT_UI1, {}, "Number of valid PixelLoc/CalibVal pairs"},
    {"PairCount", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kPByte, "Number of valid PixelLoc/CalibVal pairs"},
    {"PixelLoc", 5, INVOKE_PROPERTYGET, VT_R8, kPIndexI4, "Pixel locations for calibration values"},
    {"PixelLoc", 5, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexDouble, "Pixel locations for calibration values"},
    {"CalibVal", 6, INVOKE_PROPERTYGET, VT_R8, kPIndexI4, "Calibration values (in Input units)"},
    {"CalibVal", 6, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexDouble, "Calibration values (in Input units)"},
    {"PolyCoeffs", 7, INVOKE_PROPERTYGET, VT_R8, kPIndexI4, "Polynomial coefficient array"},
    {"PolyCoeffs", 7, INVOKE_PROPERTYPUT, VT_EMPTY, kPIndexDouble, "Polynomial coefficient array"},
    {"LaserPosition", 8, INVOKE_PROPERTYGET, VT_R8, {}, "Laser line (in wavenumbers)"},
    {"LaserPosition", 8, INVOKE_PROPERTYPUT, VT_EMPTY, kPDouble, "Laser line (in wavenumbers)"},
    {"Label", 9, INVOKE_PROPERTYGET, VT_BSTR, {}, "Label"},
    {"Label", 9, INVOKE_PROPERTYPUT, VT_EMPTY, kPBstr, "Label"},
    {"UsageFlag", 10, INVOKE_PROPERTYGET, VT_I4, {}, "Auto = 1, Manual = 2, Off = 3"},
    {"UsageFlag", 10, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Auto = 1, Manual = 2, Off = 3"},
    {"Lambda", 11, INVOKE_PROPERTYGET, VT_R8, kPLambda, "Wavelength of given pixel"},
    {"pixel", 12, INVOKE_PROPERTYGET, VT_I4, kPPixel, "Pixel number of given Wavelength"},
};

// Every interface is declared first so that a derived interface can name its base.
#define LUMETRA_DECLARE_INTERFACE(name, index, help) extern const InterfaceInfo k##name;
// Expands to one extern declaration per interface. The address of a declared object is already a
// constant, so kBaseOf<2> below can hold &kIPellam32App long before that object is defined.
LUMETRA_INTERFACE_LIST(LUMETRA_DECLARE_INTERFACE)
#undef LUMETRA_DECLARE_INTERFACE

// Member table and base of interface n (by its IID index); none by default.
template <int Index>
constexpr std::span<const MemberInfo> kMembersOf = kNoMembers;
// A null base marks an interface that stands alone. The member table of a derived interface then
// has to start after the last id of its base, and that of one without a base has to be complete.
template <int Index>
constexpr const InterfaceInfo* kBaseOf = nullptr;

// The number in angle brackets is the index from LUMETRA_INTERFACE_LIST. These specialisations
// must stand before the list is expanded into definitions, because C++ does not allow a template
// to be specialised after it has been used for that argument.
template <> constexpr std::span<const MemberInfo> kMembersOf<1> = kIPellam32AppMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<2> = kIPellam32App2Members;
// The base is given apart from the members. Without this line the second application interface
// would still compile, but would offer ids 23 to 26 alone.
template <> constexpr const InterfaceInfo* kBaseOf<2> = &kIPellam32App;
// The lines follow no numeric order, so the index has to be checked against the list: 24 is
// IQVNotify there, and a wrong number would give its members to another interface without an error
// from the compiler.
template <> constexpr std::span<const MemberInfo> kMembersOf<24> = kIQVNotifyMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<25> = kIContDiagMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<4> = kIDocWindowMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<5> = kIDocWindow2Members;
// Gives IDocWindow2 ids 1 to 30 of IDocWindow in front of its own 31 to 34.
template <> constexpr const InterfaceInfo* kBaseOf<5> = &kIDocWindow;
template <> constexpr std::span<const MemberInfo> kMembersOf<15> = kIDocWindowsMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<16> = kIDocWindows2Members;
// Through this base the second collection interface also inherits the reserved ids that indexing
// and For Each rely on.
template <> constexpr const InterfaceInfo* kBaseOf<16> = &kIDocWindows;
template <> constexpr std::span<const MemberInfo> kMembersOf<17> = kIPrintWindowMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<18> = kIPrintWindowsMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<6> = kIDocFileMembers;
// There is no base line for index 7: kIDocFile2Members repeats the common members itself. Adding
// IDocFile as its base would bring ids 1 to 23 and 26 in twice.
template <> constexpr std::span<const MemberInfo> kMembersOf<7> = kIDocFile2Members;
template <> constexpr std::span<const MemberInfo> kMembersOf<8> = kIDocFile3Members;
// The chain of the data file starts at IDocFile2 and passes IDocFile by: IDocFile4 names IDocFile3
// and that one names IDocFile2, which together give ids 1 to 33.
template <> constexpr const InterfaceInfo* kBaseOf<8> = &kIDocFile2;
template <> constexpr std::span<const MemberInfo> kMembersOf<9> = kIDocFile4Members;
template <> constexpr const InterfaceInfo* kBaseOf<9> = &kIDocFile3;
template <> constexpr std::span<const MemberInfo> kMembersOf<10> = kIDocFilesMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<11> = kIDocInfoMembers;
// The colour table has no base, so its reserved and its ordinary ids come from this one table.
template <> constexpr std::span<const MemberInfo> kMembersOf<3> = kIPellamColorTableMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<12> = kICalibObjMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<13> = kIROIRectMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<14> = kICursorObjMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<19> = kIValidRangeMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<20> = kIValidRange2Members;
// Brings MinValue to ReadOrWrite, ids 1 to 6, in front of Count and dataType.
template <> constexpr const InterfaceInfo* kBaseOf<20> = &kIValidRange;
template <> constexpr std::span<const MemberInfo> kMembersOf<21> = kIExpSetupMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<22> = kIExpSetup2Members;
// Without this base a client holding IExpSetup2 could not reach SetParam or Stop, which only
// kIExpSetupMembers has.
template <> constexpr const InterfaceInfo* kBaseOf<22> = &kIExpSetup;
template <> constexpr std::span<const MemberInfo> kMembersOf<23> = kIQVTGMembers;

// ---- Processing: process input, image operations (generated from the header lists) ----
constexpr ParamInfo kPProcGet[] = {{"Param", VT_I4}, {"pResult", kVarRef, kOptRef}, {"pVal", kVarRef, kOptRef}};
// The outcome is offered twice: as the VT_I4 result of SetParam and through the optional pResult.
constexpr ParamInfo kPProcSet[] = {{"Param", VT_I4}, {"Val", VT_VARIANT}, {"pResult", kVarRef, kOptRef}};
// Shared by Run and SRun. The input is an object, the output a file name with its type, and the
// two optional references receive the outcome and the resulting document.
constexpr ParamInfo kPProcRun[] = {{"pInputA", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "ProcInput"},
                                   {"szOutput", VT_BSTR},
                                   {"eOutType", VT_I4},
                                   {"pResult", kVarRef, kOptRef},
                                   {"ppDocFile", kVarRef, kOptRef}};
// The array travels inside a plain VARIANT, so its element type and size are not stated here and
// are left for the member to check.
constexpr ParamInfo kPProcKernel[] = {{"Kernel", VT_VARIANT}};
// Two coordinates, x first, select one kernel element.
constexpr ParamInfo kPKernelAt[] = {{"x", VT_I4}, {"y", VT_I4}};
// The same coordinates with the assigned value in last place, so k.KERNEL(1, 2) = 0.5 arrives as x
// 1, y 2, newVal 0.5.
constexpr ParamInfo kPKernelPut[] = {{"x", VT_I4}, {"y", VT_I4}, {"newVal", VT_R8}};
// A VARIANT, because Value of a process input may be a file name or a constant.
constexpr ParamInfo kPVariant[] = {{"newVal", VT_VARIANT}};
// An alternative to setting Value by hand: the input is taken from an open document, passed as a
// DocFile object.
constexpr ParamInfo kPGetFromDoc[] = {{"pDocFile", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "DocFile"}};
// The first and last positions on the three axes can be written, the counts cannot, as they follow
// from those limits. The spelling of the names differs between the axes, XSTART but ZStart, and is
// part of what clients see.
constexpr MemberInfo kIProcInputMembers[] = {
    {"Value", 1, INVOKE_PROPERTYGET, VT_VARIANT, {}, "Input file name or constant"},
    {"Value", 1, INVOKE_PROPERTYPUT, VT_EMPTY, kPVariant, "Input file name or constant"},
    {"XSTART", 2, INVOKE_PROPERTYGET, VT_I4, {}, "First pixel"},
    {"XSTART", 2, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "First pixel"},
    {"XEND", 3, INVOKE_PROPERTYGET, VT_I4, {}, "Last pixel"},
    {"XEND", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Last pixel"},
    {"YSTART", 4, INVOKE_PROPERTYGET, VT_I4, {}, "First strip"},
    {"YSTART", 4, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "First strip"},
    {"YEND", 5, INVOKE_PROPERTYGET, VT_I4, {}, "Last strip"},
    {"YEND", 5, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Last strip"},
    {"ZStart", 6, INVOKE_PROPERTYGET, VT_I4, {}, "First frame"},
    {"ZStart", 6, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "First frame"},
    {"ZEnd", 7, INVOKE_PROPERTYGET, VT_I4, {}, "Last frame"},
    {"ZEnd", 7, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Last frame"},
    {"XCount", 8, INVOKE_PROPERTYGET, VT_I4, {}, "Number of pixels"},
    {"YCount", 9, INVOKE_PROPERTYGET, VT_I4, {}, "Number of strips"},
    {"ZCount", 10, INVOKE_PROPERTYGET, VT_I4, {}, "Number of frames"},
    {"dataType", 11, INVOKE_PROPERTYGET, VT_I4, {}, "Data type of the input"},
    {"dataType", 11, INVOKE_PROPERTYPUT, VT_EMPTY, kPInt, "Data type of the input"},
    {"GetFromDoc", 12, INVOKE_FUNC, VT_EMPTY, kPGetFromDoc, "Whole file of a DocFile"},
};
// The common part of the processing interfaces. It ends at id 3, which is why IProcMath and
// IProcImage both begin at 4. The S member has the same table as its twin, since the outputs of
// kPProcGet are VARIANT references already.
constexpr MemberInfo kIProcessMembers[] = {
    {"GetProcParam", 1, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get output control parameter"},
    {"SGetProcParam", 2, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get output control parameter - Scripting Version"},
    {"SetProcParam", 3, INVOKE_FUNC, VT_I4, kPProcSet, "Set output control parameter"},
};
// Ids 4 to 8 follow the three of IProcess. GetParam here is not GetProcParam of the base: by the
// help strings one reads a processing parameter and the other an output control parameter.
constexpr MemberInfo kIProcImageMembers[] = {
    {"GetParam", 4, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get processing parameter"},
    {"SGetParam", 5, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get processing parameter - Scripting Version"},
    {"SetParam", 6, INVOKE_FUNC, VT_I4, kPProcSet, "Set processing parameter"},
    {"Run", 7, INVOKE_FUNC, VT_I4, kPProcRun, "Run the process"},
    {"SRun", 8, INVOKE_FUNC, VT_I4, kPProcRun, "Run the process - Scripting Version"},
};
// The image table with a second input and an operation added after the first input. Everything
// from szOutput on is the same and in the same order.
constexpr ParamInfo kPProcMathRun[] = {{"pInputA", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "ProcInput"},
                                       {"pInputB", VT_DISPATCH, PARAMFLAG_FIN, nullptr, "ProcInput"},
                                       {"eOperation", VT_I4},
                                       {"szOutput", VT_BSTR},
                                       {"eOutType", VT_I4},
                                       {"pResult", kVarRef, kOptRef},
                                       {"ppDocFile", kVarRef, kOptRef}};
// Uses the same ids 4 to 8 as kIProcImageMembers. That is no clash, because both derive from
// IProcess and neither from the other. The first three rows are equal in the two tables and should
// change together.
constexpr MemberInfo kIProcMathMembers[] = {
    {"GetParam", 4, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get processing parameter"},
    {"SGetParam", 5, INVOKE_FUNC, VT_VARIANT, kPProcGet, "Get processing parameter - Scripting Version"},
    {"SetParam", 6, INVOKE_FUNC, VT_I4, kPProcSet, "Set processing parameter"},
    {"Run", 7, INVOKE_FUNC, VT_I4, kPProcMathRun, "Run the math process"},
    {"SRun", 8, INVOKE_FUNC, VT_I4, kPProcMathRun, "Run the math process - Scripting Version"},
};
// Third level of the chain, so it starts after id 8 of IProcImage. SetKernel replaces the kernel
// in one call, KERNEL reads or writes a single element.
constexpr MemberInfo kIProcImageKernelMembers[] = {
    {"SetKernel", 9, INVOKE_FUNC, VT_EMPTY, kPProcKernel, "Set the kernel from an array of doubles"},
    {"KERNEL", 10, INVOKE_PROPERTYGET, VT_R8, kPKernelAt, "Kernel element"},
    {"KERNEL", 10, INVOKE_PROPERTYPUT, VT_EMPTY, kPKernelPut, "Kernel element"},
};
template <> constexpr std::span<const MemberInfo> kMembersOf<28> = kIProcInputMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<29> = kIProcessMembers;
template <> constexpr std::span<const MemberInfo> kMembersOf<31> = kIProcImageMembers;
// Declared before the definitions but after the tables it needs; the order of 31 and 30 has no
// effect.
template <> constexpr const InterfaceInfo* kBaseOf<31> = &kIProcess;
template <> constexpr std::span<const MemberInfo> kMembersOf<30> = kIProcMathMembers;
template <> constexpr const InterfaceInfo* kBaseOf<30> = &kIProcess;
template <> constexpr std::span<const MemberInfo> kMembersOf<32> = kIProcImageKernelMembers;
// The kernel interface builds on the image interface and not on IProcess itself. Its object so
// answers ids 1 to 3 from IProcess, 4 to 8 from IProcImage and 9 and 10 of its own.
template <> constexpr const InterfaceInfo* kBaseOf<32> = &kIProcImage;
// Array is both the source and the destination, so it must be a reference and the caller's
// variable ends up holding the converted array.
constexpr ParamInfo kPConvert[] = {{"Array", kVarRef, kInOut}, {"ElementType", VT_I4}};
// The source goes by value and stays as it was; the result goes to DestArray, the last parameter.
// Convert has no such pair because it works in place.
constexpr ParamInfo kPCopyConvert[] = {{"Array", VT_VARIANT}, {"ElementType", VT_I4}, {"DestArray", kVarRef, kInOut}};
// Signedness is a property of the object and no argument of the two conversions, so a caller sets
// it before the call and it applies to later calls as well until it is changed.
constexpr MemberInfo kIArrayConverterMembers[] = {
    {"Convert", 1, INVOKE_FUNC, VT_EMPTY, kPConvert, "Convert an array to another element type in place"},
    {"CopyConvert", 2, INVOKE_FUNC, VT_EMPTY, kPCopyConvert, "Convert an array into another variant"},
    {"UnsignedInput", 3, INVOKE_PROPERTYGET, VT_BOOL, {}, "Integer input arrays hold unsigned values"},
    {"UnsignedInput", 3, INVOKE_PROPERTYPUT, VT_EMPTY, kPBool, "Integer input arrays hold unsigned values"},
};
template <> constexpr std::span<const MemberInfo> kMembersOf<33> = kIArrayConverterMembers;
constexpr ParamInfo kPQvipCreate[] = {{"ProcessType", VT_I4}};
// Used by both IQVIP and IQVDP. It has no separate status argument, unlike the GetParam tables of
// documents and windows.
constexpr ParamInfo kPQvipGet[] = {{"Param", VT_I4}, {"pRetVal", kVarRef, kOptRef}};
// SetParam has no result here; the status comes back in pRetVal, a typed 16-bit reference that may
// be left out. In kPQvipGet the same name stands for the value read, as a VARIANT.
constexpr ParamInfo kPQvipSet[] = {{"Param", VT_I4}, {"pSetVal", VT_VARIANT}, {"pRetVal", VT_BYREF | VT_I2, kOptOut}};
// Source, destination and kernel are optional references, so a process that needs no kernel can be
// run without one. The spelling pKernalArray is the name clients see.
constexpr ParamInfo kPQvipProcess[] = {{"pSrcArray", kVarRef, kOptRef},
                                       {"pDestArray", kVarRef, kOptRef},
                                       {"pKernalArray", kVarRef, kOptRef},
                                       {"pRetVal", VT_BYREF | VT_I2, kOptOut}};
// Create stands first because its type selects the process the other three members work on. None
// but GetParam has a result; SetParam and Process report through pRetVal.
constexpr MemberInfo kIQVIPMembers[] = {
    {"Create", 1, INVOKE_FUNC, VT_EMPTY, kPQvipCreate, "Create a process of a type"},
    {"GetParam", 2, INVOKE_FUNC, VT_VARIANT, kPQvipGet, "Get a parameter"},
    {"SetParam", 3, INVOKE_FUNC, VT_EMPTY, kPQvipSet, "Set a parameter"},
    {"Process", 4, INVOKE_FUNC, VT_EMPTY, kPQvipProcess, "Process the source array into the destination"},
};
template <> constexpr std::span<const MemberInfo> kMembersOf<27> = kIQVIPMembers;
constexpr ParamInfo kPQvdpCreate[] = {{"MathType", VT_I4}};
// Four equal array slots instead of named roles: which of them are inputs or outputs is up to the
// process chosen with Create, so the references are in/out and optional.
constexpr ParamInfo kPQvdpProcess[] = {{"pDataArray1", kVarRef, kOptRef},
                                       {"pDataArray2", kVarRef, kOptRef},
                                       {"pDataArray3", kVarRef, kOptRef},
                                       {"pDataArray4", kVarRef, kOptRef},
                                       {"pRetVal", VT_BYREF | VT_I2, kOptOut}};
// The same four members and ids as IQVIP, with the two parameter tables shared. Only Create and
// Process have tables of their own.
constexpr MemberInfo kIQVDPMembers[] = {
    {"Create", 1, INVOKE_FUNC, VT_EMPTY, kPQvdpCreate, "Create a process of a type"},
    {"GetParam", 2, INVOKE_FUNC, VT_VARIANT, kPQvipGet, "Get a parameter"},
    {"SetParam", 3, INVOKE_FUNC, VT_EMPTY, kPQvipSet, "Set a parameter"},
    {"Process", 4, INVOKE_FUNC, VT_EMPTY, kPQvdpProcess, "Process the arrays"},
};
template <> constexpr std::span<const MemberInfo> kMembersOf<26> = kIQVDPMembers;

// The digit is the number of arguments a header list passes per entry, and it must match the list.
// Name and value are kept, kind and types are dropped: an entry X(ABC, 5, k, t) becomes {"ABC", 5,
// ""}.
#define LUMETRA_PROC_MEMBER2(name, value) {#name, value, ""},
#define LUMETRA_PROC_MEMBER3(name, value, kind) {#name, value, ""},
#define LUMETRA_PROC_MEMBER4(name, value, kind, types) {#name, value, ""},
// Generated from the same list that the processing headers provide, so a value added there appears
// in the type library without an edit here.
constexpr EnumMember kQvdpMathType[] = {QVDP_MATHTYPE_LIST(LUMETRA_PROC_MEMBER2)};
// This list passes four arguments per entry, hence the MEMBER4 form; a wrong form would not
// compile.
constexpr EnumMember kQvdpSetGetParam[] = {QVDP_PARAM_LIST(LUMETRA_PROC_MEMBER4)};
// Three arguments per entry here: the kind is dropped.
constexpr EnumMember kQvdpImageMath[] = {QVDP_IMAGEMATHOPERATION_LIST(LUMETRA_PROC_MEMBER3)};
constexpr EnumMember kQvipProcessType[] = {QVIP_PROCESSTYPE_LIST(LUMETRA_PROC_MEMBER2)};
constexpr EnumMember kQvipSetGetParam[] = {QVIP_PARAM_LIST(LUMETRA_PROC_MEMBER4)};
constexpr EnumMember kPrcParam[] = {LUMETRA_PRC_PARAM_LIST(LUMETRA_PROC_MEMBER2)};
constexpr EnumMember kPrcFileAccess[] = {LUMETRA_PRC_FILEACCESS_LIST(LUMETRA_PROC_MEMBER2)};
constexpr EnumMember kPrcSaveOpts[] = {LUMETRA_PRC_SAVEOPTS_LIST(LUMETRA_PROC_MEMBER2)};
constexpr EnumMember kProcErr[] = {LUMETRA_PROCERR_LIST(LUMETRA_PROC_MEMBER2)};
#undef LUMETRA_PROC_MEMBER2
#undef LUMETRA_PROC_MEMBER3
#undef LUMETRA_PROC_MEMBER4
// kEnums names these rows one by one by their position, 0 to 8. A row appended here does not reach
// the library until kEnums gets an entry for it, while reordering only changes the order in the
// library.
constexpr EnumInfo kProcessingEnums[] = {
    {"QVDP_MathType", "Data-processing process types", kQvdpMathType},
    {"QVDP_SetGetParam", "Data-processing parameter ids", kQvdpSetGetParam},
    {"QVDP_IMAGEMATHOPERATION", "Image math operators", kQvdpImageMath},
    {"QVIP_ProcessType", "Image-processing process types", kQvipProcessType},
    {"QVIP_SetGetParam", "Image-processing parameter ids", kQvipSetGetParam},
    {"PRC_PARAM", "Process Output Control Parameters", kPrcParam},
    {"ProcFileAccessType", "Handling of an existing output file", kPrcFileAccess},
    {"ProcSaveOpts", "Saving of a process output", kPrcSaveOpts},
    {"PROCERR", "Process results", kProcErr},
};
// ---- end of processing ----

#define LUMETRA_DEFINE_INTERFACE(name, index, help) \
    constexpr InterfaceInfo k##name{#name, InterfaceGuid(index), help, kMembersOf<index>, kBaseOf<index>};
// Defines what the extern lines declared. For IDocFile3 with index 8 this gives the name
// "IDocFile3", the GUID InterfaceGuid(8), kMembersOf<8> and kBaseOf<8>. It is the first use of
// both templates, so further specialisations have to go above this line.
LUMETRA_INTERFACE_LIST(LUMETRA_DEFINE_INTERFACE)
#undef LUMETRA_DEFINE_INTERFACE

constexpr const InterfaceInfo* kInterfaces[] = {
#define LUMETRA_INTERFACE_ENTRY(name, index, help) &k##name,
    LUMETRA_INTERFACE_LIST(LUMETRA_INTERFACE_ENTRY)
#undef LUMETRA_INTERFACE_ENTRY
};

// Coclasses, in object-map order, from the class list: its interface names resolved here.
constexpr const InterfaceInfo* InterfaceNamed(std::string_view name)
{
    // A linear search is enough, as it runs while the program is compiled. The string_view on the
    // left makes this a comparison of the characters, case included, and not of two pointers.
    for (const InterfaceInfo* info : kInterfaces)
        if (name == info->name) return info;
    // An unknown name gives null instead of stopping here; the static_assert below turns that null
    // into a build error.
    return nullptr;
}

using ClassInterfaces =
    std::array<const InterfaceInfo*, std::tuple_size_v<decltype(ObjectClass::interfaces)>>;

// Counts the filled name slots of a class and is then used as the length of its list. That holds
// only if the names stand at the front: for {A, null, B} the count is 2, and the loops would read
// the null slot and miss B.
constexpr std::size_t InterfaceCount(const ObjectClass& c)
{
    // count_if returns a signed difference, hence the conversion for the comparisons with
    // std::size_t.
    return std::size_t(std::ranges::count_if(c.interfaces, [](const char* name) { return name != nullptr; }));
}

// A named constant with static storage and no temporary, because the spans in kCoClassRows point
// into it for as long as the program runs.
constexpr auto kClassInterfaces = [] {
    // The braces set the slots to null, so those past a class's last interface stay null.
    std::array<ClassInterfaces, kObjectClasses.size()> all{};
    // Row i belongs to class i of kObjectClasses and keeps the order of its interface names;
    // kCoClassRows relies on this when it pairs the two by index.
    for (std::size_t i = 0; i < kObjectClasses.size(); ++i)
        for (std::size_t k = 0; k < InterfaceCount(kObjectClasses[i]); ++k)
            all[i][k] = InterfaceNamed(kObjectClasses[i].interfaces[k]);
    return all;
}();
// Every class names at least one interface, and each of its names is one of the library's.
static_assert([] {
    // Evaluated by the compiler, so a misspelt interface name in the class list stops the build
    // and does not surface when an object is created.
    for (std::size_t i = 0; i < kObjectClasses.size(); ++i) {
        const std::size_t n = InterfaceCount(kObjectClasses[i]);
        // A class without interfaces would get an empty span below.
        if (n == 0) return false;
        // Only the first n slots are tested: those after them are null by design and would fail
        // the test wrongly.
        for (std::size_t k = 0; k < n; ++k)
            if (!kClassInterfaces[i][k]) return false;
    }
    return true;
}());

// The descriptions as the library needs them, in the order of kObjectClasses. Each one borrows its
// interface list from kClassInterfaces and copies nothing.
constexpr auto kCoClassRows = [] {
    std::array<CoClassInfo, kObjectClasses.size()> rows{};
    for (std::size_t i = 0; i < kObjectClasses.size(); ++i) {
        const ObjectClass& c = kObjectClasses[i];
        // The GUID follows the index stored with the class and not the loop counter, so moving a
        // class in the list does not change its identity. The span is cut to the filled slots:
        // with two names in a longer array it covers two pointers.
        rows[i] = {c.coclass, CoClassGuid(c.index), c.help,
                   std::span<const InterfaceInfo* const>(kClassInterfaces[i].data(), InterfaceCount(c))};
    }
    return rows;
}();

// The library takes its classes as a list of pointers, as it does interfaces and enumerations.
// Static storage of kCoClassRows makes these addresses constants.
constexpr auto kCoClasses = [] {
    std::array<const CoClassInfo*, kCoClassRows.size()> pointers{};
    for (std::size_t i = 0; i < kCoClassRows.size(); ++i)
        pointers[i] = &kCoClassRows[i];
    return pointers;
}();

// Enumerations, members in declaration order (member ids from 1073741824 in that order).
#define LUMETRA_MEMBER3(name, value, help) {#name, value, help},
// For lists that pass no help text; the member gets an empty one.
#define LUMETRA_MEMBER2(name, value) {#name, value, ""},
// Drops the third argument, the size in bytes, and keeps the help after it. Only the data type
// list has this shape.
#define LUMETRA_MEMBER4(name, value, bytes, help) {#name, value, help},

// From here on the tables are expanded from lists in the subsystem headers, so names and numbers
// in the library cannot drift from those the program itself uses.
constexpr EnumMember kDmCmd[] = {LUMETRA_DM_CMD_LIST(LUMETRA_MEMBER2)};
// The entries have four arguments because the data types also carry their size, which the type
// library does not publish.
constexpr EnumMember kDataType[] = {LUMETRA_DATATYPE_LIST(LUMETRA_MEMBER4)};
constexpr EnumMember kDocType[] = {LUMETRA_DOCTYPE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kXCalibUnit[] = {LUMETRA_XCALIBUNIT_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kCalibUsage[] = {LUMETRA_CALIB_USAGE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQvtgTypes[] = {LUMETRA_QVTG_TYPES_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQvtgErrorCodes[] = {LUMETRA_QVTG_ERROR_CODES_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kTgCmd[] = {LUMETRA_TG_CMD_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kTgProcess[] = {LUMETRA_TG_PROCESS_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_TRIGMODES[] = {LUMETRA_QVTG_TRIGMODES_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_SLOPE[] = {LUMETRA_QVTG_SLOPE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_TERMINATION[] = {LUMETRA_QVTG_TERMINATION_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_COUPLING[] = {LUMETRA_QVTG_COUPLING_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_DELAY_FROM[] = {LUMETRA_QVTG_DELAY_FROM_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_GATINGMODE[] = {LUMETRA_QVTG_GATINGMODE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_TRIGSYNCMODES[] = {LUMETRA_QVTG_TRIGSYNCMODES_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_PULSING_MODE[] = {LUMETRA_QVTG_PULSING_MODE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_STROBIX_TRIG_COUNT_TYPE[] = {LUMETRA_QVTG_STROBIX_TRIG_COUNT_TYPE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_BRACKET_TYPE[] = {LUMETRA_QVTG_BRACKET_TYPE_LIST(LUMETRA_MEMBER3)};
constexpr EnumMember kQVTG_INCREMENT_TYPES[] = {LUMETRA_QVTG_INCREMENT_TYPES_LIST(LUMETRA_MEMBER3)};

// Not published as it stands: kExpCmd below leaves out the names that kExpCmdOwn has as well.
constexpr EnumMember kExpCmdController[] = {OSTREL_EXP_CMD_LIST(LUMETRA_MEMBER2)};
// These entries win over controller entries of the same name and all of them are kept.
constexpr EnumMember kExpCmdOwn[] = {LUMETRA_EXP_CMD_LIST(LUMETRA_MEMBER2)};
constexpr EnumMember kExpErr[] = {LUMETRA_EXP_ERR_LIST(LUMETRA_MEMBER2)};
constexpr EnumMember kDiParam[] = {LUMETRA_DI_PARAM_LIST(LUMETRA_MEMBER3)};
#undef LUMETRA_MEMBER2
#undef LUMETRA_MEMBER3
#undef LUMETRA_MEMBER4

// EXP_CMD: the controller's ids, then the experiment's own. A few names the
// controller library gives to low ids belong to the experiment's ids; those
// take the experiment's value, so a name never stands for two numbers.
constexpr bool IsOwnExpCmdName(const char* name)
{
    // The names are C strings from two different lists, so they must be compared by content;
    // comparing the pointers could miss equal names.
    for (const EnumMember& m : kExpCmdOwn)
        if (std::string_view(m.name) == name)
            return true;
    return false;
}
// Counts before the merge because the size of a std::array must be known as a constant. It uses
// the same test as the merge, which is what makes the size come out exactly.
constexpr std::size_t CountKeptControllerIds()
{
    std::size_t n = 0;
    // Adds 1 for a name that stays and 0 for one the experiment claims.
    for (const EnumMember& m : kExpCmdController)
        n += IsOwnExpCmdName(m.name) ? 0 : 1;
    return n;
}
constexpr auto kExpCmd = [] {
    // With five controller ids, two of them also among three own ids, the size is 3 + 3 = 6. Were
    // the count too small, the write past the end would be refused at compile time.
    std::array<EnumMember, CountKeptControllerIds() + std::size(kExpCmdOwn)> out{};
    // One running position for both loops, so the own ids follow directly after the kept
    // controller ids. It ends at the size of the array and no blank row is left.
    std::size_t i = 0;
    for (const EnumMember& m : kExpCmdController)
        if (!IsOwnExpCmdName(m.name))
            out[i++] = m;
    // Copied without a test: the names they would clash with have been left out already.
    for (const EnumMember& m : kExpCmdOwn)
        out[i++] = m;
    return out;
}();

// Every picture type the type library names, also those no window shows.
constexpr EnumMember kPictureType[] = {
    {"PELLAM_NULL", 0},       {"PELLAM_GRAPH", 1},     {"PELLAM_STRIPCHART", 2}, {"PELLAM_MULTIGRAPH", 3},
    {"PELLAM_3D_GRAPH", 4},   {"PELLAM_IMAGE", 5},     {"PELLAM_MOVIE", 6},      {"PELLAM_TEXT", 7},
    {"PELLAM_INFO", 8},       {"PELLAM_STATUS", 9},    {"PELLAM_GRAPHTYPE", 10}, {"PELLAM_IMAGETYPE", 11},
    {"PELLAM_END", 12},
};
// A one-member enumeration; it is still listed so that clients find the name under YCALIBUNIT.
constexpr EnumMember kYCalibUnit[] = {{"XW_YSYSTEM", 1}};
// The option values of the online corrections and of the run's file handling.
constexpr EnumMember kCosMethod[] = {{"COS_DISABLED", 0}, {"COS_TEMPORAL", 1}, {"COS_SPATIAL", 2}};
// Numbered from 0 for the disabled state, like kCosMethod, while the file handling options below
// begin at 1.
constexpr EnumMember kAbsMethod[] = {{"ABS_DISABLED", 0}, {"ABS_NORMAL", 1}, {"ABS_DUAL", 2}};
// These rows have a help text as third field; the rows of two fields above leave it at its
// default.
constexpr EnumMember kExpFileAccessType[] = {{"EXPFA_OVERWRITE", 1, "Overwrite an existing file"},
                                             {"EXPFA_APPEND", 2, "Append to an existing file"}};
// Numbered from 1, so 0 is not one of the options.
constexpr EnumMember kExpSaveOpts[] = {{"EXPAS_PROMPT", 1, "Ask whether to save unsaved files"},
                                       {"EXPAS_AUTO", 2, "Automatically save file after each run"},
                                       {"EXPAS_NOSAVE", 3, "Don't auto-save or ask to save"}};
// Consecutive numbers and not flags: 3 is a case of its own and does not mean 1 and 2 together. A
// client has to compare for equality, for instance with 2 before it writes a parameter.
constexpr EnumMember kExpRdWrType[] = {
    {"EXP_BAD", 0, "Parameter doesn't exist"},
    {"EXP_READ_ONLY", 1, "Value can be read only, not written to"},
    {"EXP_READ_N_WRITE", 2, "Value can be written to and read from"},
    {"EXP_EXIST_CHECK", 3, "Value is only a \"does it exist\" check. Not read or Write"},
};
// Powers of two, so several states can be reported in one number and have to be tested with a
// bitwise and. For example 4112 is 4096 + 16: data collection is done and a new data block was
// received.
constexpr EnumMember kDcNoGui[] = {
    {"DCNG_RUNNING", 1, "controller is running"},
    {"DCNG_WAITING", 2, "waiting for start event"},
    {"DCNG_CONERROR", 4, "controller error"},
    {"DCNG_COMERROR", 8, "command error"},
    {"DCNG_NEWDATARDY", 16, "new data block received"},
    {"DCNG_INITERROR", 32, "no initialization done"},
    {"DCNG_NEWDATAFIXED", 64, "dma_copy_buffer -> to new data"},
    {"DCNG_DATAOVERRUN", 128, "DMA data overrun"},
    {"DCNG_VIOLATION", 256, "TAXI violation"},
    {"DCNG_MAILERROR", 512, "PCI mail box error (frame count)"},
    {"DCNG_XFERERRORCH0", 1024, "channel zero xfer not enabled"},
    {"DCNG_XFERERRORCH1", 2048, "channel one  xfer not enabled"},
    {"DCNG_DONEDCOK", 4096, "done data collection"},
    {"DCNG_INITIALIZED", 8192, "controller has been initialized"},
};

// Uses the merged table, not kExpCmdController or kExpCmdOwn. The first field of these records is
// the name clients see; the constant's own name stays internal.
constexpr EnumInfo kExpCmdEnum{"EXP_CMD", "Experiment parameter ids", kExpCmd};
constexpr EnumInfo kExpErrEnum{"EXP_ERR", "Experiment parameter results", kExpErr};
constexpr EnumInfo kDiParamEnum{"DI_PARAM", "Display parameter ids", kDiParam};
constexpr EnumInfo kPictureTypeEnum{"PICTURE_TYPE", "Picture types of a data window", kPictureType};
// The values belong to ReadOrWrite of IValidRange, which is declared as a plain VT_I4 there.
constexpr EnumInfo kExpRdWrTypeEnum{"ExpRdWrType", "Values for ValidRange's Read/Write type", kExpRdWrType};
constexpr EnumInfo kDcNoGuiEnum{"DC_NO_GUI", "Data Acquisition Codes (No GUI)", kDcNoGui};
constexpr EnumInfo kDmCmdEnum{"DM_CMD", "Document parameter ids", kDmCmd};
// The published name is dataType in lower camel case, the same word that several properties above
// use for a member name.
constexpr EnumInfo kDataTypeEnum{"dataType", "Data type enumeration", kDataType};
constexpr EnumInfo kDocTypeEnum{"docType", "Document type enumeration", kDocType};
constexpr EnumInfo kXCalibUnitEnum{"XCALIBUNIT", "", kXCalibUnit};
constexpr EnumInfo kYCalibUnitEnum{"YCALIBUNIT", "", kYCalibUnit};
constexpr EnumInfo kCalibUsageEnum{"CALIB_USAGE", "", kCalibUsage};
constexpr EnumInfo kCosMethodEnum{"CosMethod", "Cosmic ray removal methods", kCosMethod};
constexpr EnumInfo kAbsMethodEnum{"AbsMethod", "Absorbance methods", kAbsMethod};
constexpr EnumInfo kExpFileAccessTypeEnum{"ExpFileAccessType", "Handling of an existing data file", kExpFileAccessType};
constexpr EnumInfo kExpSaveOptsEnum{"ExpSaveOpts", "Saving of the data after a run", kExpSaveOpts};
constexpr EnumInfo kQvtgTypesEnum{"QVTG_TYPES", "Pulser types", kQvtgTypes};
// Parameter ids for the timing generator; TG_PROCESS holds the separate set of numbers for its
// Process member.
constexpr EnumInfo kTgCmdEnum{"TG_CMD", "Pulser settings", kTgCmd};
constexpr EnumInfo kTgProcessEnum{"TG_PROCESS", "Pulser download processing", kTgProcess};
constexpr EnumInfo kQvtgErrorCodesEnum{"QVTG_ERROR_CODES", "", kQvtgErrorCodes};
constexpr EnumInfo kQVTG_TRIGMODESEnum{"QVTG_TRIGMODES", "", kQVTG_TRIGMODES};
constexpr EnumInfo kQVTG_SLOPEEnum{"QVTG_SLOPE", "", kQVTG_SLOPE};
constexpr EnumInfo kQVTG_TERMINATIONEnum{"QVTG_TERMINATION", "", kQVTG_TERMINATION};
constexpr EnumInfo kQVTG_COUPLINGEnum{"QVTG_COUPLING", "", kQVTG_COUPLING};
constexpr EnumInfo kQVTG_DELAY_FROMEnum{"QVTG_DELAY_FROM", "", kQVTG_DELAY_FROM};
constexpr EnumInfo kQVTG_GATINGMODEEnum{"QVTG_GATINGMODE", "", kQVTG_GATINGMODE};
constexpr EnumInfo kQVTG_TRIGSYNCMODESEnum{"QVTG_TRIGSYNCMODES", "", kQVTG_TRIGSYNCMODES};
constexpr EnumInfo kQVTG_PULSING_MODEEnum{"QVTG_PULSING_MODE", "", kQVTG_PULSING_MODE};
constexpr EnumInfo kQVTG_STROBIX_TRIG_COUNT_TYPEEnum{"QVTG_STROBIX_TRIG_COUNT_TYPE", "", kQVTG_STROBIX_TRIG_COUNT_TYPE};
constexpr EnumInfo kQVTG_BRACKET_TYPEEnum{"QVTG_BRACKET_TYPE", "", kQVTG_BRACKET_TYPE};
constexpr EnumInfo kQVTG_INCREMENT_TYPESEnum{"QVTG_INCREMENT_TYPES", "", kQVTG_INCREMENT_TYPES};

// The list decides what is published: an enumeration that is defined above but not entered here
// stays unknown to clients. Processing enumerations enter by their position in kProcessingEnums,
// so a new row there needs a new entry here.
constexpr const EnumInfo* kEnums[] = {
    &kDmCmdEnum, &kDataTypeEnum, &kDocTypeEnum, &kXCalibUnitEnum, &kYCalibUnitEnum, &kCalibUsageEnum,
    &kQvtgTypesEnum, &kTgCmdEnum, &kTgProcessEnum, &kQvtgErrorCodesEnum,
    &kQVTG_TRIGMODESEnum,
    &kQVTG_SLOPEEnum,
    &kQVTG_TERMINATIONEnum,
    &kQVTG_COUPLINGEnum,
    &kQVTG_DELAY_FROMEnum,
    &kQVTG_GATINGMODEEnum,
    &kQVTG_TRIGSYNCMODESEnum,
    &kQVTG_PULSING_MODEEnum,
    &kQVTG_STROBIX_TRIG_COUNT_TYPEEnum,
    &kQVTG_BRACKET_TYPEEnum,
    &kQVTG_INCREMENT_TYPESEnum,
    &kExpCmdEnum,
    &kExpErrEnum,
    &kCosMethodEnum,
    &kAbsMethodEnum,
    &kExpFileAccessTypeEnum,
    &kExpSaveOptsEnum,
    &kDiParamEnum,
    &kPictureTypeEnum,
    &kExpRdWrTypeEnum,
    &kDcNoGuiEnum,
    &kProcessingEnums[0], &kProcessingEnums[1], &kProcessingEnums[2], &kProcessingEnums[3], &kProcessingEnums[4],
    &kProcessingEnums[5], &kProcessingEnums[6], &kProcessingEnums[7], &kProcessingEnums[8],
};

// Ties the three lists together. Their lengths come from the arrays, so a new interface, class or
// enumeration needs no count to be updated. The name, the LIBID and the version identify the
// library, and its records consist of constants with static storage.
constexpr TypeLibInfo kLibrary{"PELLAM32Lib", LIBID_PELLAM32Lib, kTypeLibMajor, kTypeLibMinor, 0x409,
                               "Varnel' Pellam/32 3.1 Type Library", kInterfaces, kCoClasses, kEnums};

} // namespace

// The one library object of the program, built on the first call and never replaced, so callers
// may keep the reference. PellamServerModule::StartServer registers it, and LibraryInterface
// searches it.
const com::TypeLib& PellamTypeLib()
{
    // A static inside the function is built when first needed, so code that runs before main can
    // call this without depending on the order of static construction across source files. C++
    // also makes that first construction happen once if threads meet here.
    static const com::TypeLib lib(kLibrary);
    return lib;
}

// Looks an interface up by its published name, such as "IDocFile2". The name has to be one from
// LUMETRA_INTERFACE_LIST; a wrong one is an error in the calling code and not a condition to
// handle at run time, hence the assert.
const com::InterfaceInfo* LibraryInterface(const char* name)
{
    // QLatin1String wraps the characters without copying them; it suits the interface names, which
    // are plain ASCII.
    const com::InterfaceInfo* info = PellamTypeLib().FindInterface(QLatin1String(name));
    // Stops a debug build at a misspelt name. With NDEBUG defined the check is compiled out, so a
    // new name should be tried in a debug build first.
    assert(info);
    return info;
}

} // namespace automation
