// The automation object classes, one row each: the place in the object map (and the class
// id), the coclass, the ProgIDs, the description the server registers, the type library's
// help string and the interfaces (default first). The processing operations' classes join from
// their registry (ui/ProcessOperations.h). The object map and the type library both read this
// list. Constant data; any thread.
#pragma once

#include "ui/ProcessOperations.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace automation {

struct ObjectClass
{
    std::uint16_t index;
    const char* coclass;
    const char* progId;                   // versioned
    const char* versionIndependentProgId; // equal to progId for classes without a version
    const char* description;
    const char* help;
    std::array<const char*, 4> interfaces; // by type-library name, default first; null after the last
};

// The classes that are no processing operation. Entry 0's ProgID is the application's.
inline constexpr ObjectClass kOwnObjectClasses[] = {
    {0,
     "Pellam32App",
     "Pellam32.Pellam32App.2",
     "Pellam32.Pellam32App",
     "Pellam32App Class",
     "Varnel' Application Class",
     {"IPellam32App2", "IPellam32App"}},
    {1, "QVIP", "Pellam32.QVIP.1", "Pellam32.QVIP", "QVIP Class", "QVIP Class", {"IQVIP"}},
    {2, "QVTG", "Pellam32.QVTG.1", "Pellam32.QVTG", "QVTG Class", "QVTG Class", {"IQVTG"}},
    {3, "QVDP", "Pellam32.QVDP.1", "Pellam32.QVDP", "QVDP Class", "QVDP Class", {"IQVDP"}},
    {4,
     "DocInfo",
     "Pellam32.DocInfo.1",
     "Pellam32.DocInfo",
     "DocInfo Class",
     "Varnel' DocInfo Class",
     {"IDocInfo"}},
    {5,
     "ExpSetup",
     "Pellam32.ExpSetup.2",
     "Pellam32.ExpSetup",
     "ExpSetup Class",
     "Varnel' ExpSetup Class",
     {"IExpSetup2", "IExpSetup"}},
    {6,
     "DocWindow",
     "Pellam32.DocWindow.2",
     "Pellam32.DocWindow",
     "DocWindow Class",
     "Varnel' Doc Window Class",
     {"IDocWindow2", "IDocWindow"}},
    {7,
     "DocWindows",
     "Pellam32.DocWindows.2",
     "Pellam32.DocWindows",
     "DocWindows Collection Class",
     "Varnel' DocWindows Class",
     {"IDocWindows2", "IDocWindows"}},
    {8,
     "DocFile",
     "Pellam32.DocFile.3",
     "Pellam32.DocFile",
     "DocFile Class",
     "Varnel' DocFile Class",
     {"IDocFile4", "IDocFile3", "IDocFile2", "IDocFile"}},
    {9,
     "DocFiles",
     "Pellam32.DocFiles.1",
     "Pellam32.DocFiles",
     "DocFiles Collection Class",
     "Varnel' DocFiles Class",
     {"IDocFiles"}},
    {10,
     "PrintWindow",
     "Pellam32.PrintWindow.1",
     "Pellam32.PrintWindow",
     "Print Window Class",
     "Varnel' PrintWindow Class",
     {"IPrintWindow"}},
    {11,
     "PrintWindows",
     "Pellam32.PrintWindows.1",
     "Pellam32.PrintWindows",
     "Print Windows Collection Class",
     "Varnel' PrintWindows Class",
     {"IPrintWindows"}},
    {12,
     "ValidRange",
     "Pellam32.ValidRange.2",
     "Pellam32.ValidRange",
     "Valid Range Class",
     "Varnel' ValidRange Class",
     {"IValidRange2", "IValidRange"}},
    {13, "ROIRect", "Pellam32.ROIRect.1", "Pellam32.ROIRect", "ROIRect Class", "ROIRect Class", {"IROIRect"}},
    {14,
     "CalibObj",
     "Pellam32.CalibObj.1",
     "Pellam32.CalibObj",
     "CalibObj Class",
     "CalibObj Class",
     {"ICalibObj"}},
    {15,
     "CursorObj",
     "Pellam32.CursorObj",
     "Pellam32.CursorObj",
     "CursorObj Class",
     "Varnel' Cursor Class",
     {"ICursorObj"}},
    {16,
     "ProcessManager",
     "Pellam32.ProcessManager",
     "Pellam32.ProcessManager",
     "ProcessManager Class",
     "ProcessManager Class",
     {"IProcess"}},
    {17,
     "ProcInput",
     "Pellam32.ProcInput.1",
     "Pellam32.ProcInput",
     "Pellam32 Process input specifier",
     "ProcInput Class",
     {"IProcInput"}},
    {18,
     "ProcMath",
     "Pellam32.ProcMath.1",
     "Pellam32.ProcMath",
     "Pellam32 ProcessMath object",
     "ProcMath Class",
     {"IProcMath"}},
    {29,
     "PellamColorTable",
     "Pellam32.PellamColorTable.1",
     "Pellam32.PellamColorTable",
     "Pellam Color Table Class",
     "Varnel' Color Table Class",
     {"IPellamColorTable"}},
    {30,
     "ArrayConverter",
     "Pellam32.ArrayConverter.1",
     "Pellam32.ArrayConverter",
     "Pellam Array Converter Class",
     "ArrayConverter Class",
     {"IArrayConverter"}},
    {31,
     "ContDiag",
     "Pellam32.ContDiag.1",
     "Pellam32.ContDiag",
     "Pellam Controller Diagnostic Class",
     "ContDiag Class",
     {"IContDiag"}},
};

// Every class in object-map order: the own rows and the operations' rows by index.
inline constexpr auto kObjectClasses = [] {
    std::array<ObjectClass, std::size(kOwnObjectClasses) + std::size(procops::kClasses)> all{};
    std::size_t n = 0;
    for (const ObjectClass& c : kOwnObjectClasses)
        all[n++] = c;
    for (const procops::ProcessClass& c : procops::kClasses)
        all[n++] = {c.index,
                    c.coclass,
                    c.progId,
                    c.progId,
                    c.description,
                    c.help,
                    {c.kernel ? "IProcImageKernel" : "IProcImage"}};
    std::ranges::sort(all, {}, &ObjectClass::index);
    return all;
}();

// The indices are the places: the class ids follow them, so none is skipped or taken twice.
static_assert([] {
    for (std::size_t i = 0; i < kObjectClasses.size(); ++i)
        if (kObjectClasses[i].index != i) return false;
    return true;
}());

} // namespace automation
