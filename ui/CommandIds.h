// The program's command ids by name: the menus, the toolbars, the accelerators, the enable
// table and the handlers use these names. Recorded macros, stored toolbars and profiles hold the
// numbers: never renumber. The processing operations' commands are their registry's
// (ui/ProcessOperations.h), which also refuses two commands with one number; the class library's
// standard commands keep its names. Constant data; any thread.
#pragma once

#include "platform/framework/base/Types.h"

// X(name, id), one row a command.
// clang-format off
#define LUMETRA_COMMAND_IDS(X) \
    X(WindowToolbar, 842) \
    X(CustomToolbar, 882) \
    X(CursorSize, 979) \
    X(BwPseudoColor, 980) \
    X(CalibrationMode, 981) \
    X(ColorBar, 982) \
    X(OnlineExposure, 983) \
    X(FirstFrame, 984) \
    X(Back10Frames, 985) \
    X(PreviousFrame, 986) \
    X(NextFrame, 987) \
    X(Forward10Frames, 988) \
    X(LastFrame, 989) \
    X(RoiLine, 992) \
    X(LinLogScaling, 993) \
    X(MacroCancel, 994) \
    X(NextPalette, 995) \
    X(PostProcessData, 996) \
    X(PostProcessReference, 998) \
    X(PostProcessSetup, 999) \
    X(DoCrossSection, 1000) \
    X(DoSmoothing, 1002) \
    X(WindowStatistics, 1003) \
    X(StepAndGlue, 1004) \
    X(RecentMacroFirst, 1144) \
    X(RecentMacroLast, 1151) \
    X(PeakFind, 2090) \
    X(ToolbarSobel, 2091) \
    X(TgPulse, 2178) \
    X(TgTrigger, 2179) \
    X(FactoryDefaultsFromController, 2427) \
    X(InfoBar, 2440) \
    X(Autoscale5To95, 32768) \
    X(Autoscale, 32769) \
    X(ZoomIn, 32770) \
    X(ZoomOut, 32771) \
    X(DefineSpectrograph, 32772) \
    X(CalibrateSpectrograph, 32773) \
    X(Autostore, 32774) \
    X(AcquireBackground, 32775) \
    X(DisplayNewData, 32776) \
    X(ExposureIntensity, 32777) \
    X(ExperimentSetup, 32778) \
    X(AcquireFlatField, 32779) \
    X(Focus, 32780) \
    X(HardwareLut, 32781) \
    X(NewWindowPerRun, 32783) \
    X(Video, 32784) \
    X(Acquire, 32785) \
    X(ShowRunAsDialog, 32786) \
    X(StopAcquisition, 32787) \
    X(StartStorage, 32788) \
    X(AxisFont, 32793) \
    X(DisplayLayout, 32797) \
    X(Palette, 32799) \
    X(About, 32802) \
    X(StopMacro, 32803) \
    X(ExecuteMacro, 32804) \
    X(RecordKeystrokes, 32805) \
    X(StopRecording, 32806) \
    X(MultiController, 32808) \
    X(KeystrokeActiveWindow, 32810) \
    X(SaveFactoryDefaults, 32815) \
    X(OnlineSmoothing, 32816) \
    X(CancelProcess, 32824) \
    X(BlemishPattern, 32836) \
    X(DetectorTemperature, 32837) \
    X(Ttl, 32839) \
    X(Environment, 32840) \
    X(HardwareSetup, 32841) \
    X(FactoryDefaultsFromFile, 32842) \
    X(CustomizeToolbar, 32843) \
    X(Axes, 32845) \
    X(LargeCursor, 32846) \
    X(NoCursor, 32847) \
    X(SmallCursor, 32848) \
    X(InfoBox, 32849) \
    X(StatusBarToggle, 32852) \
    X(CrossSections, 32855) \
    X(NewGraph, 32863) \
    X(NewImage, 32864) \
    X(DisplayProperties, 32866) /* Display Layout's second command */ \
    X(VideoFocus, 32871) \
    X(FixedZoom, 32872) \
    X(HardwareUntitled, 32873) /* a flag row of the enable table with no item or text */ \
    X(DG535, 32875) \
    X(Pulsers, 32876) \
    X(SetupPulser, 32877) \
    X(LumagateToGate, 32878) \
    X(LumagateToShutter, 32879) \
    X(LumagateToSafe, 32880) \
    X(LumagateGainOptions, 32881) \
    X(SaveAll, 32882) \
    X(EasyBin, 32883) \
    X(CloseAll, 32885) \
    X(UnzoomAll, 32886) \
    X(ReadoutTime, 32888) \
    X(GetSetParameter, 32889) \
    X(FileInformation, 32890) \
    X(New3DGraph, 32894) \
    X(ControllerRegisters, 32895) \
    X(Versions, 32897) \
    X(ManualScanPatterns, 32898) \
    X(MoveSpectrograph, 32899) \
    X(RecordMacro, 32927) \
    X(RunMacro, 32929) \
    X(StopMacroRecording, 32931) \
    X(LumagateTest, 32939) \
    X(VirtualChip, 32940) \
    X(ZoomOneToOne, 32943) \
    X(LabelDisplay, 32946) \
    X(CloseRoi, 32947) \
    X(EraseLabels, 32948) \
    X(JogSpectrograph, 32953) \
    X(StrobixTemperature, 32956) \
    X(StrobixGetSet, 32958) \
    X(PulseCounts, 32960) \
    X(PulseCounter, 32961) \
    X(ProcessDefaults, 32964) \
    X(ToolbarHistogram, 32971) \
    X(BofEof, 32972) \
    X(ToolbarVersions, 32973) \
    X(ToolbarDetectorTemperature, 32974) \
    X(RecordActiveWindow, 32975) \
    X(Macro2, 32978) \
    X(Macro3, 32979) \
    X(Macro4, 32980) \
    X(Macro5, 32981) \
    X(Macro1, 32982) \
    X(MapToolbarButtons, 32983) \
    X(StrobixGateMode, 32985) \
    X(Preferences, 32986) \
    X(ZSlice, 32987) \
    X(AvalancheGainSetup, 32989) \
    X(AvalancheGain, 32990) \
    X(FileNew, fw::ID_FILE_NEW) \
    X(FileOpen, fw::ID_FILE_OPEN) \
    X(FileClose, fw::ID_FILE_CLOSE) \
    X(FileSave, fw::ID_FILE_SAVE) \
    X(FileSaveAs, fw::ID_FILE_SAVE_AS) \
    X(PrintSetup, fw::ID_FILE_PRINT_SETUP) \
    X(FilePrint, fw::ID_FILE_PRINT) \
    X(PrintPreview, fw::ID_FILE_PRINT_PREVIEW) \
    X(RecentFileFirst, fw::ID_FILE_MRU_FIRST) \
    X(RecentFileLast, fw::ID_FILE_MRU_LAST) \
    X(EditCopy, fw::ID_EDIT_COPY) \
    X(EditCut, fw::ID_EDIT_CUT) \
    X(EditPaste, fw::ID_EDIT_PASTE) \
    X(EditUndo, fw::ID_EDIT_UNDO) \
    X(ArrangeIcons, fw::ID_WINDOW_ARRANGE) \
    X(Cascade, fw::ID_WINDOW_CASCADE) \
    X(TileHorizontal, fw::ID_WINDOW_TILE_HORZ) \
    X(TileVertical, fw::ID_WINDOW_TILE_VERT) \
    X(AppExit, fw::ID_APP_EXIT) \
    X(HelpContents, fw::ID_HELP_FINDER) \
    X(HelpUsing, fw::ID_HELP_USING) \
    X(ContextHelp, fw::ID_CONTEXT_HELP) \
    X(HelpOn, fw::ID_HELP) \
    X(NextPane, fw::ID_NEXT_PANE) \
    X(PreviousPane, fw::ID_PREV_PANE) \
    X(StandardToolbar, fw::ID_VIEW_TOOLBAR) \
    X(StatusBar, fw::ID_VIEW_STATUS_BAR)
// clang-format on

namespace cmd {

#define LUMETRA_COMMAND_ID(name, id) inline constexpr unsigned name = id;
LUMETRA_COMMAND_IDS(LUMETRA_COMMAND_ID)
#undef LUMETRA_COMMAND_ID

// Every command above, for the check that no two share a number.
#define LUMETRA_COMMAND_ID(name, id) name,
inline constexpr unsigned kCommandIds[] = {LUMETRA_COMMAND_IDS(LUMETRA_COMMAND_ID)};
#undef LUMETRA_COMMAND_ID

// The commands of a menu's numbered items: every number from first to last is taken.
struct CommandRange
{
    unsigned first;
    unsigned last;
};
inline constexpr CommandRange kCommandRanges[] = {{RecentMacroFirst, RecentMacroLast},
                                                  {RecentFileFirst, RecentFileLast}};

} // namespace cmd
