// The command text and picture table and the icon theme choice.
#include "app/CommandTexts.h"

#include "platform/framework/docview/FrameWnd.h"
#include "ui/CommandIds.h"
#include "ui/ProcessOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Ids of the recent-file and recent-macro entries.
constexpr uint32_t kRecentFileFirst = cmd::RecentFileFirst;
// The last id belongs to the range: InstallCommandTexts runs up to and including it.
constexpr uint32_t kRecentFileLast = cmd::RecentFileLast;
// The macro entries form a range of their own because they get a different text, "Run this macro"
// instead of "Open this document".
constexpr uint32_t kRecentMacroFirst = cmd::RecentMacroFirst;
// Inclusive as well; a range from 100 to 103, for instance, would cover four entries.
constexpr uint32_t kRecentMacroLast = cmd::RecentMacroLast;

// Tooltips of the customisable toolbar's commands are the labels its customisation shows.
constexpr CommandTextRow kTexts[] = {
    // File
    {cmd::FileNew, "Create a new document\nNew", nullptr, nullptr},
    {cmd::FileOpen, "Open an existing document\nOpen", "document-open", nullptr},
    {cmd::FileClose, "Close the active document\nClose", nullptr, nullptr},
    {cmd::FileSave, "Save the active document\nSave", "document-save", nullptr},
    {cmd::FileSaveAs, "Save the active document with a new name\nSave As", nullptr, nullptr},
    {cmd::SaveAll, "Save every modified document\nSave All", nullptr, nullptr},
    {cmd::FileInformation, "Show Information About the Current File\nFile Info", nullptr, nullptr},
    {cmd::FilePrint, "Print the active window\nPrint", "document-print", nullptr},
    {cmd::PrintPreview, "Show the page as it will print\nPrint Preview", nullptr, nullptr},
    {cmd::PrintSetup, "Choose the printer and page settings\nPrint Setup", nullptr, nullptr},
    {cmd::AppExit, "Quit the program; asks to save documents\nExit", nullptr, nullptr},
    // Edit
    {cmd::EditUndo, "Undo the last action\nUndo", nullptr, nullptr},
    {cmd::EditCut, "Cut the selection to the clipboard\nCut", "edit-cut", nullptr},
    {cmd::EditCopy, "Copy the selection to the clipboard\nCopy", "edit-copy", nullptr},
    {cmd::EditPaste, "Insert the clipboard contents\nPaste", "edit-paste", nullptr},
    // View
    {cmd::StandardToolbar, "Show or hide the standard toolbar\nToolbar On/Off", nullptr, nullptr},
    {cmd::CustomToolbar, "Show or hide the custom toolbar\nCustom Toolbar On/Off", nullptr, nullptr},
    {cmd::StatusBar, "Show or hide the status bar\nStatusBar On/Off", nullptr, "statusbar"},
    {cmd::InfoBox, "Show or hide the cursor information box\nInfo Box On/Off", nullptr, "info-box"},
    {cmd::Axes, "Show or hide the axes of the active window\nAxes On/Off", nullptr, "axes"},
    {cmd::CrossSections, "Show or hide the cross sections of the active window\nCross Sections On/Off",
     nullptr, "cross-sections"},
    {cmd::NoCursor, "Hide the cursor\nNo Cursor", nullptr, nullptr},
    {cmd::SmallCursor, "Show a small cursor\nSmall Cursor", nullptr, nullptr},
    {cmd::LargeCursor, "Show a large cursor\nLarge Cursor", nullptr, nullptr},
    {cmd::CursorSize, "Switch between no, small and large cursor\nCursor Size", nullptr, "cursor-size"},
    // Acquisition
    {cmd::ExperimentSetup,
     "Set up the experiment: exposure, regions, data file and corrections\nExperiment Setup", nullptr,
     nullptr},
    {cmd::AvalancheGainSetup, "Set up the avalanche gain of the camera\nAvalanche Gain Setup", nullptr,
     nullptr},
    {cmd::Acquire, "Start Acquisition\nStart", nullptr, "acquire"},
    {cmd::Focus, "Acquire continuously without storing, to focus the camera\nRun Focus", nullptr, "focus"},
    {cmd::VideoFocus, "Focus with the camera's video output\nStart Video Focus", nullptr, "video-focus"},
    {cmd::HardwareLut, "Set up the hardware lookup table of the video output\nHardware LUT", nullptr,
     nullptr},
    {cmd::ExposureIntensity, "Set the video output's exposure and intensity\nExposure / Intensity", nullptr,
     nullptr},
    {cmd::ReadoutTime, "Show the readout time of the current set-up\nReadout Time", nullptr, nullptr},
    {cmd::AcquireBackground, "Acquire a background frame for background subtraction\nAcquire Background",
     nullptr, "acquire-background"},
    {cmd::AcquireFlatField, "Acquire a flat-field frame for flat-field correction\nAcquire Flatfield",
     nullptr, "acquire-flatfield"},
    {cmd::Video, "Switch the camera's video output on or off\nVideo", nullptr, nullptr},
    {cmd::PulseCounter, "Count the pulses of the timing generator\nPulse Counter", nullptr, nullptr},
    {cmd::StopAcquisition, "Stop Acquisition\nStop", nullptr, "stop"},
    {cmd::StartStorage, "Start storing the frames of the running focus\nStart Store", nullptr, "start-store"},
    {cmd::OnlineExposure, "Change the exposure while acquiring\nExposure", nullptr, "exposure"},
    // Display
    {cmd::DisplayLayout, "Choose the panes, axes and scaling of the display\nDisplay Layout", nullptr,
     nullptr},
    {cmd::Palette, "Adjust brightness, contrast and colour table\nPalette", nullptr, nullptr},
    {cmd::Autoscale, "Scale the display to the data's full range\nAutoscale", nullptr, "autoscale"},
    {cmd::Autoscale5To95, "Scale the display between the 5% and 95% levels of the data\nAutoscale 5%-95%",
     nullptr, "auto-5-95"},
    {cmd::ZoomIn, "Enlarge the picture\nZoom In", "zoom-in", nullptr},
    {cmd::ZoomOut, "Shrink the picture\nZoom Out", "zoom-out", nullptr},
    {cmd::UnzoomAll, "Show the whole picture in the window\nUnZoom All", "zoom-fit-best", nullptr},
    {cmd::ZoomOneToOne, "Show one data pixel per screen pixel\nZoom 1:1", "zoom-original", nullptr},
    {cmd::FixedZoom, "Keep the zoom factor when the window is sized\nFixed Zoom", nullptr, "fixed-zoom"},
    {cmd::ColorBar, "Show or hide the colour bar\nColor Bar", nullptr, "color-bar"},
    {cmd::InfoBar, "Show or hide the window's information bar\nInfo Bar", nullptr, nullptr},
    {cmd::WindowToolbar, "Show or hide the window's toolbar\nWindow Toolbar", nullptr, nullptr},
    {cmd::BwPseudoColor, "Switch between black and white and pseudocolour\nB&W / PseudoColor", nullptr,
     "bw-pseudocolor"},
    {cmd::LinLogScaling, "Switch between linear and logarithmic scaling\nLinear / Log Scaling", nullptr,
     "lin-log"},
    {cmd::NextPalette, "Choose the next colour table\nPalette", nullptr, "palette"},
    {cmd::CalibrationMode, "Switch the axes between pixels and calibrated units\nCalibration Mode", nullptr,
     "calibration"},
    {cmd::FirstFrame, "Go to the first frame or strip\nFirst Frame / Strip", "go-first",
     "media-skip-backward"},
    {cmd::Back10Frames, "Go back 10 frames or strips\nReverse 10 Frames", "media-seek-backward", nullptr},
    {cmd::PreviousFrame, "Go to the previous frame or strip\nPrevious", "go-previous", nullptr},
    {cmd::NextFrame, "Go to the next frame or strip\nNext", "go-next", nullptr},
    {cmd::Forward10Frames, "Go forward 10 frames or strips\nForward 10 Frames", "media-seek-forward",
     nullptr},
    {cmd::LastFrame, "Go to the last frame or strip\nLast Frame / Strip", "go-last", "media-skip-forward"},
    {cmd::ZSlice, "Show the intensity of the cursor pixel through all frames\nZ Slice", nullptr, "z-slice"},
    // Process (the operations' texts are their registry's)
    {cmd::ProcessDefaults, "Set the defaults of the processes\nProcess Defaults", nullptr, nullptr},
    {cmd::CancelProcess, "Cancel the running process\nCancel Process", nullptr, nullptr},
    {cmd::WindowStatistics, "Show statistics of the active window\nStatistics", nullptr, "statistics"},
    {cmd::RoiLine, "Switch between region and line selection\nROI/Line", nullptr, "roi-line"},
    {cmd::DoSmoothing, "Smooth the active image\nDo Smoothing", nullptr, "smoothing"},
    {cmd::DoCrossSection, "Make a cross section of the active window\nDo Cross Section", nullptr,
     "do-cross-section"},
    {cmd::PeakFind, "Find the peaks of the active graph\nPeak Find", nullptr, "peak-find"},
    {cmd::ToolbarSobel, "Enhance the edges of the active image\nSobel", nullptr, "sobel"},
    {cmd::ToolbarHistogram, "Show the histogram of the active window\nHistogram", nullptr, "histogram"},
    {cmd::PostProcessData, "Post-process the data frame\nPP Data", nullptr, "pp-data"},
    {cmd::PostProcessReference, "Post-process the reference frame\nPP Ref", nullptr, "pp-ref"},
    {cmd::PostProcessSetup, "Set up post-processing\nPP Set", nullptr, "pp-set"},
    {cmd::StepAndGlue, "Acquire a wide spectrum in steps and glue them\nStep and Glue", nullptr, "step-glue"},
    {cmd::BofEof, "Mark the first and last frame of the sequence\nBOF/EOF", nullptr, "bof-eof"},
    // Macro
    {cmd::RecordMacro, "Start Macro Recording\nRecord Macro", nullptr, nullptr},
    {cmd::StopMacroRecording, "Stop Macro Recording\nStop Recording", nullptr, nullptr},
    {cmd::RecordActiveWindow, "Record Using the Active Window\nActive Window", nullptr, nullptr},
    {cmd::KeystrokeActiveWindow, "Record Using the Active Window\nActive Window", nullptr, nullptr},
    {cmd::RunMacro, "Run the Current Macro\nRun Macro", nullptr, nullptr},
    {cmd::RecordKeystrokes, "Record a Keystroke Macro Program\nRecord Macro", nullptr, nullptr},
    {cmd::StopRecording, "Stop Keystroke Macro Recording\nStop Recording", nullptr, nullptr},
    {cmd::ExecuteMacro, "Run a macro or program file\nExecute Macro", nullptr, nullptr},
    {cmd::MapToolbarButtons, "Choose the macros of the toolbar's macro buttons\nMap Toolbar Buttons", nullptr,
     nullptr},
    {cmd::MacroCancel, "Stop the running macro\nMacro Cancel", nullptr, "macro-cancel"},
    {cmd::Macro1, "Run VBScript or Executable\nMacro 1", nullptr, "macro-1"},
    {cmd::Macro2, "Run VBScript or Executable\nMacro 2", nullptr, "macro-2"},
    {cmd::Macro3, "Run VBScript or Executable\nMacro 3", nullptr, "macro-3"},
    {cmd::Macro4, "Run VBScript or Executable\nMacro 4", nullptr, "macro-4"},
    {cmd::Macro5, "Run VBScript or Executable\nMacro 5", nullptr, "macro-5"},
    // Setup
    {cmd::HardwareSetup, "Choose the controller and camera\nHardware Setup", nullptr, nullptr},
    {cmd::BlemishPattern, "Edit the blemish removal pattern\nBlemish Pattern", nullptr, nullptr},
    {cmd::DetectorTemperature, "Set and watch the detector temperature\nDetector Temperature", nullptr,
     nullptr},
    {cmd::ToolbarDetectorTemperature, "Set and watch the detector temperature\nDetector Temperature", nullptr,
     "detector-temperature"},
    {cmd::VirtualChip, "Download Virtual Chip Definition\nVirtual Chip", nullptr, nullptr},
    {cmd::Pulsers, "Choose and set up the timing generators\nPulsers", nullptr, nullptr},
    {cmd::SetupPulser, "Set up the active timing generator\nSetup Pulser", nullptr, "setup-pulser"},
    {cmd::TgPulse, "Change the gate width and delay while acquiring\nTG Pulse", nullptr, "tg-pulse"},
    {cmd::TgTrigger, "Set up the timing generator's trigger\nTG Trigger", nullptr, "tg-trigger"},
    {cmd::PulseCounts, "Count the pulses of the timing generator\nPulse Counts", nullptr, "pulse-counts"},
    {cmd::LumagateToGate, "Put the intensifier into gated mode\nLumagate To Gate", nullptr, "lumagate-gate"},
    {cmd::LumagateToShutter, "Put the intensifier into shutter mode\nLumagate To Shutter", nullptr,
     "lumagate-shutter"},
    {cmd::LumagateToSafe, "Stop acquiring and put the intensifier into safe mode\nLumagate To Safe", nullptr,
     "lumagate-safe"},
    {cmd::LumagateGainOptions, "Set the intensifier's gain and options\nLumagate Gain/Options", nullptr,
     "lumagate-gain"},
    {cmd::AvalancheGain, "Set the avalanche gain\nAvalanche Gain", nullptr, "avalanche-gain"},
    {cmd::CalibrateSpectrograph, "Calibrate the spectrograph's wavelength scale\nCalibrate Spectrograph",
     nullptr, nullptr},
    {cmd::MoveSpectrograph, "Move the spectrograph to a wavelength\nMove Spectrograph", nullptr,
     "move-grating"},
    {cmd::JogSpectrograph, "Move the spectrograph step by step\nJog Spectrograph", nullptr, "jog-grating"},
    {cmd::Environment, "Set the interface card's environment\nEnvironment", nullptr, nullptr},
    {cmd::CustomizeToolbar, "Customize the QV Toolbar\nSet Up Custom Toolbar", nullptr, nullptr},
    {cmd::Preferences, "Set general preferences\nPreferences", nullptr, nullptr},
    {cmd::StrobixGateMode, "Choose the Strobix gate mode\nStrobix Gate Mode", nullptr, nullptr},
    {cmd::FactoryDefaultsFromFile, "Load the factory defaults from an INI file\nFactory Defaults From File",
     nullptr, nullptr},
    {cmd::FactoryDefaultsFromController,
     "Load the factory defaults stored in the controller\nFactory Defaults From Controller", nullptr,
     nullptr},
    {cmd::Ttl, "Test the TTL lines\nTTL", nullptr, nullptr},
    {cmd::GetSetParameter, "Read and write controller parameters\nGet/Set Parameter", nullptr, nullptr},
    {cmd::ControllerRegisters, "Read and write controller registers\nController Registers", nullptr, nullptr},
    {cmd::Versions, "Show the versions of the program, libraries and hardware\nVersions", nullptr, nullptr},
    {cmd::ToolbarVersions, "Show the versions of the program, libraries and hardware\nVersions", nullptr,
     "versions"},
    {cmd::ManualScanPatterns, "Set up manual scan patterns\nManual Scan Patterns", nullptr, nullptr},
    {cmd::DG535, "Talk to a DG535 over GPIB\nDG535 / GPIB", nullptr, nullptr},
    {cmd::LumagateTest, "Test the Lumagate intensifier\nLumagate Test", nullptr, nullptr},
    {cmd::StrobixTemperature, "Show the Strobix temperature\nStrobix Temperature", nullptr, nullptr},
    {cmd::StrobixGetSet, "Read and write Strobix parameters\nStrobix Get/Set Parameter", nullptr, nullptr},
    // Options
    {cmd::SaveFactoryDefaults, "Save the current set-up as factory defaults\nSave Factory Defaults", nullptr,
     nullptr},
    // Window
    {cmd::NewGraph, "Open a graph window of the active data\nNew Graph", nullptr, nullptr},
    {cmd::NewImage, "Open an image window of the active data\nNew Image", nullptr, nullptr},
    {cmd::New3DGraph, "Open a 3-D graph window of the active data\nNew 3D Graph", nullptr, nullptr},
    {cmd::Cascade, "Arrange Windows So They Overlap\nCascade Windows", nullptr, nullptr},
    {cmd::ArrangeIcons, "Arrange the icons of minimized windows\nArrange Icons", nullptr, nullptr},
    {cmd::TileHorizontal, "Arrange windows one above the other\nTile Horizontal", nullptr, nullptr},
    {cmd::TileVertical, "Arrange windows side by side\nTile Vertical", nullptr, nullptr},
    {cmd::CloseAll, "Close All Open Data Windows\nClose All Windows", nullptr, nullptr},
    {cmd::NextPane, "Go to the next window pane\nNext Pane", nullptr, nullptr},
    {cmd::PreviousPane, "Go to the previous window pane\nPrevious Pane", nullptr, nullptr},
    // Help
    {cmd::HelpContents, "List the help topics\nHelp Contents", nullptr, nullptr},
    {cmd::HelpOn, "Help on the current task or command\nHelp", nullptr, nullptr},
    {cmd::ContextHelp, "Help on a clicked button, menu or window\nContext Help", nullptr, nullptr},
    {cmd::HelpUsing, "How to use help\nHow to Use Help", nullptr, nullptr},
    {cmd::About, "Show the program's version and copyright\nAbout", "help-about", nullptr},
};

// Goes through the table from the top and returns the first row with the id, so a second row with
// the same id would never be found here. The pointer leads into the constant table and stays valid
// for the whole run; the caller has nothing to free.
const CommandTextRow* FindRow(uint32_t id)
{
    for (const CommandTextRow& row : kTexts)
        if (row.id == id) return &row;
    // An id without a row is an ordinary case, not an error. CommandIcon answers it with an empty
    // icon.
    return nullptr;
}

// Desktops name their theme; without one the installed freedesktop theme serves.
void ChooseIconTheme()
{
    // The name Qt took from the platform, or one set earlier in the program; it is empty when
    // neither supplied one.
    const QString current = QIcon::themeName();
    // hicolor is the freedesktop fallback theme, which mainly holds applications' own icons, so it
    // is treated like having no theme. A theme with another name is kept even if it lacks some of
    // the pictures, because CommandIcon falls back icon by icon.
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    // The names are in order of preference, and this outer loop makes the name count more than the
    // place: if the first search path holds only breeze and the second holds Adwaita, Adwaita is
    // chosen.
    for (const char* name : {"Adwaita", "breeze"}) {
        for (const QString& root : QIcon::themeSearchPaths()) {
            // An icon theme is described by its index.theme, so a directory that merely has the
            // right name is not enough. With the root /usr/share/icons the first file tested is
            // /usr/share/icons/Adwaita/index.theme.
            if (QFileInfo::exists(QDir(root).filePath(QLatin1String(name) + QLatin1String("/index.theme")))) {
                // This applies to the whole application, not only to command icons. If neither
                // theme is installed, the loops end without reaching this line, the theme name
                // stays as it was, and the program's own pictures stand in.
                QIcon::setThemeName(QLatin1String(name));
                // Leaves both loops at once; a mere break would go on to the next name and could
                // replace Adwaita with breeze.
                return;
            }
        }
    }
}

} // namespace

// The resource lives in a static library: it is pulled in by name.
static void InitIconResource()
{
    // A function-local static is initialised on the first call only, so OwnIcon can call this for
    // each icon at the cost of a simple check.
    static const bool done = [] {
        // A linker takes from a static library only what something refers to. Without this
        // reference the resource could be left out, and the paths under :/icons would lead
        // nowhere. The argument has to match the base name of the resource file. Qt does not allow
        // the macro inside a namespace, so this function must stay outside the unnamed one above.
        Q_INIT_RESOURCE(lumetra_icons);
        return true;
    }();
    (void)done;
}

// Gives a view of the table, not a copy. The array is static, so the view stays valid for the
// whole run. It holds only the rows written out above; the texts of the process operations and of
// the recent files and macros are not in it, as InstallCommandTexts takes those from elsewhere.
std::span<const CommandTextRow> CommandTextTable()
{
    return kTexts;
}

// Fills in the framework's command strings from four sources: the table, the process operations,
// the recent files and the recent macros. Each step first asks whether the id already has a text
// and leaves an existing one alone. A text set before this call therefore wins over the table, and
// the table, being first, wins over an operation with the same id.
void InstallCommandTexts()
{
    // Lasts for the whole run and is never reset, so the work is done once, however often the
    // function is called. An operation added to the registry after the first call gets no text
    // from here.
    static bool installed = false;
    if (installed) return;
    installed = true;
    // OwnIcon makes sure of the resource by itself, so icons don't depend on this call; it only
    // has the pictures ready from the start.
    InitIconResource();
    // Should happen before the first CommandIcon call. The choice between theme picture and own
    // picture is made when an icon is created, so an icon made earlier, with no theme set, would
    // keep the program's own picture.
    ChooseIconTheme();
    // A row's text has two parts divided by a line break: a longer description and a short label,
    // as in "Open an existing document" and "Open". Both go in as one string. The conversion reads
    // Latin-1, so the texts must not contain UTF-8 characters outside ASCII; an accented letter in
    // UTF-8 takes two bytes and would show as two wrong characters.
    for (const CommandTextRow& row : kTexts)
        if (fw::CFrameWnd::CommandString(row.id).isEmpty())
            fw::CFrameWnd::SetCommandString(row.id, QString::fromLatin1(row.strings));
    // The operations keep their prompts in their own registry, so a new operation gets its text
    // here without a row in kTexts. The Latin-1 rule applies to these prompts too.
    for (const procops::Operation& op : procops::Operations())
        if (fw::CFrameWnd::CommandString(op.command).isEmpty())
            fw::CFrameWnd::SetCommandString(op.command, QString::fromLatin1(op.prompt));
    // All entries of the range share one fixed text, since the id says only which place in the
    // list is meant and not which file stands there. Every possible place gets it now, whether or
    // not the list is that long yet.
    for (uint32_t id = kRecentFileFirst; id <= kRecentFileLast; ++id)
        if (fw::CFrameWnd::CommandString(id).isEmpty())
            fw::CFrameWnd::SetCommandString(id, QStringLiteral("Open this document\nRecent File"));
    // Same scheme as for the files. The two ranges are separate, so the order of these loops
    // doesn't matter.
    for (uint32_t id = kRecentMacroFirst; id <= kRecentMacroLast; ++id)
        if (fw::CFrameWnd::CommandString(id).isEmpty())
            fw::CFrameWnd::SetCommandString(id, QStringLiteral("Run this macro\nRecent Macro"));
}

// Makes an icon from the program's own pictures. The name is given without folder or ending and
// must not be null.
QIcon OwnIcon(const char* name)
{
    // Makes the function independent of InstallCommandTexts: an icon may be asked for before the
    // texts are installed, and the resource is still there.
    InitIconResource();
    // The name "statusbar", for example, becomes :/icons/statusbar.svg. A name without a picture
    // in the resource raises no error here; the icon simply has nothing to draw, so a new name in
    // kTexts needs its file added to the resource.
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

// Picks the picture of a command from its table row: the desktop theme's if the row names one and
// the theme has it, otherwise the program's own. The icon is built anew on each call and nothing
// is stored here.
QIcon CommandIcon(uint32_t id)
{
    const CommandTextRow* row = FindRow(id);
    // Covers both an unknown id and a row without pictures, such as FileNew. The empty icon lets
    // the caller tell by isNull that there is nothing to show. The row pointer has to be tested
    // first, as the other two tests read through it.
    if (!row || (!row->theme && !row->own)) return {};
    const QIcon own = OwnIcon(row->own ? row->own : row->theme);
    // The second argument of fromTheme is used when the current theme lacks the picture. A row
    // without a theme name, such as Axes, skips the theme altogether and looks the same on every
    // desktop.
    return row->theme ? QIcon::fromTheme(QLatin1String(row->theme), own) : own;
}

// Comes from the resource alone, without asking the desktop theme, so the program's picture
// doesn't change with the theme. Like OwnIcon it can be called before InstallCommandTexts.
QIcon ProgramIcon()
{
    return OwnIcon("lumetra");
}
