// The server's object map: the 32 creatable classes in registration order.
#include "automation/server/ObjectMap.h"

#include "automation/server/PellamTypeLib.h"

namespace automation {

namespace {
// {index, coclass, versioned ProgID, version-independent ProgID, description, class id}
// Entry 22 carries entry 23's description, as the server always registered it.
constexpr ObjectMapEntry kEntries[] = {
    {0, "Pellam32App", "Pellam32.Pellam32App.2", "Pellam32.Pellam32App", "Pellam32App Class", CoClassGuid(0)},
    {1, "QVIP", "Pellam32.QVIP.1", "Pellam32.QVIP", "QVIP Class", CoClassGuid(1)},
    {2, "QVTG", "Pellam32.QVTG.1", "Pellam32.QVTG", "QVTG Class", CoClassGuid(2)},
    {3, "QVDP", "Pellam32.QVDP.1", "Pellam32.QVDP", "QVDP Class", CoClassGuid(3)},
    {4, "DocInfo", "Pellam32.DocInfo.1", "Pellam32.DocInfo", "DocInfo Class", CoClassGuid(4)},
    {5, "ExpSetup", "Pellam32.ExpSetup.2", "Pellam32.ExpSetup", "ExpSetup Class", CoClassGuid(5)},
    {6, "DocWindow", "Pellam32.DocWindow.2", "Pellam32.DocWindow", "DocWindow Class", CoClassGuid(6)},
    {7, "DocWindows", "Pellam32.DocWindows.2", "Pellam32.DocWindows", "DocWindows Collection Class", CoClassGuid(7)},
    {8, "DocFile", "Pellam32.DocFile.3", "Pellam32.DocFile", "DocFile Class", CoClassGuid(8)},
    {9, "DocFiles", "Pellam32.DocFiles.1", "Pellam32.DocFiles", "DocFiles Collection Class", CoClassGuid(9)},
    {10, "PrintWindow", "Pellam32.PrintWindow.1", "Pellam32.PrintWindow", "Print Window Class", CoClassGuid(10)},
    {11, "PrintWindows", "Pellam32.PrintWindows.1", "Pellam32.PrintWindows", "Print Windows Collection Class", CoClassGuid(11)},
    {12, "ValidRange", "Pellam32.ValidRange.2", "Pellam32.ValidRange", "Valid Range Class", CoClassGuid(12)},
    {13, "ROIRect", "Pellam32.ROIRect.1", "Pellam32.ROIRect", "ROIRect Class", CoClassGuid(13)},
    {14, "CalibObj", "Pellam32.CalibObj.1", "Pellam32.CalibObj", "CalibObj Class", CoClassGuid(14)},
    {15, "CursorObj", "Pellam32.CursorObj", "Pellam32.CursorObj", "CursorObj Class", CoClassGuid(15)},
    {16, "ProcessManager", "Pellam32.ProcessManager", "Pellam32.ProcessManager", "ProcessManager Class", CoClassGuid(16)},
    {17, "ProcInput", "Pellam32.ProcInput.1", "Pellam32.ProcInput", "Pellam32 Process input specifier", CoClassGuid(17)},
    {18, "ProcMath", "Pellam32.ProcMath.1", "Pellam32.ProcMath", "Pellam32 ProcessMath object", CoClassGuid(18)},
    {19, "ProcBinSkip", "Pellam32.ProcBinSkip", "Pellam32.ProcBinSkip", "Pellam32 ProcBinskip object", CoClassGuid(19)},
    {20, "ProcClipThresh", "Pellam32.ProcClipThresh", "Pellam32.ProcClipThresh", "Pellam32 ProcClipThresh Class", CoClassGuid(20)},
    {21, "ProcCrossSect", "Pellam32.ProcCrossSect", "Pellam32.ProcCrossSect", "Pellam32 ProcCrossSect Class", CoClassGuid(21)},
    {22, "ProcDilate", "Pellam32.ProcDilate", "Pellam32.ProcDilate", "Pellam32 ProcErode Class", CoClassGuid(22)},
    {23, "ProcErode", "Pellam32.ProcErode", "Pellam32.ProcErode", "Pellam32 ProcErode Class", CoClassGuid(23)},
    {24, "ProcFilter", "Pellam32.ProcFilter", "Pellam32.ProcFilter", "Pellam32 ProcFilter Class", CoClassGuid(24)},
    {25, "ProcHistogram", "Pellam32.ProcHistogram", "Pellam32.ProcHistogram", "Pellam32 ProcHistogram Class", CoClassGuid(25)},
    {26, "ProcLUT", "Pellam32.ProcLUT", "Pellam32.ProcLUT", "Pellam32 ProcLUT Class", CoClassGuid(26)},
    {27, "ProcSobel", "Pellam32.ProcSobel", "Pellam32.ProcSobel", "Pellam32 ProcSobel Class", CoClassGuid(27)},
    {28, "ProcOrient", "Pellam32.ProcOrient", "Pellam32.ProcOrient", "Pellam32 ProcessOrientation object", CoClassGuid(28)},
    {29, "PellamColorTable", "Pellam32.PellamColorTable.1", "Pellam32.PellamColorTable", "Pellam Color Table Class", CoClassGuid(29)},
    {30, "ArrayConverter", "Pellam32.ArrayConverter.1", "Pellam32.ArrayConverter", "Pellam Array Converter Class", CoClassGuid(30)},
    {31, "ContDiag", "Pellam32.ContDiag.1", "Pellam32.ContDiag", "Pellam Controller Diagnostic Class", CoClassGuid(31)},
};
} // namespace

std::span<const ObjectMapEntry> ObjectMap() { return kEntries; }

const ObjectMapEntry* FindObjectMapEntry(const QString& coclassOrProgId)
{
    for (const ObjectMapEntry& e : kEntries)
        if (coclassOrProgId.compare(QLatin1String(e.coclass), Qt::CaseInsensitive) == 0 ||
            coclassOrProgId.compare(QLatin1String(e.progId), Qt::CaseInsensitive) == 0 ||
            coclassOrProgId.compare(QLatin1String(e.versionIndependentProgId), Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

} // namespace automation
