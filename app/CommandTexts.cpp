// The command text and picture table and the icon theme choice.
#include "app/CommandTexts.h"

#include "platform/framework/docview/FrameWnd.h"
#include "ui/ProcessOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Ids of the recent-file and recent-macro entries.
constexpr uint32_t kRecentFileFirst = 57616;
constexpr uint32_t kRecentFileLast = 57631;
constexpr uint32_t kRecentMacroFirst = 1144;
constexpr uint32_t kRecentMacroLast = 1151;

// Tooltips of the customisable toolbar's commands are the labels its customisation shows.
constexpr CommandTextRow kTexts[] = {
    // File
    {57600, "Create a new document\nNew", nullptr, nullptr},
    {57601, "Open an existing document\nOpen", "document-open", nullptr},
    {57602, "Close the active document\nClose", nullptr, nullptr},
    {57603, "Save the active document\nSave", "document-save", nullptr},
    {57604, "Save the active document with a new name\nSave As", nullptr, nullptr},
    {32882, "Save every modified document\nSave All", nullptr, nullptr},
    {32890, "Show Information About the Current File\nFile Info", nullptr, nullptr},
    {57607, "Print the active window\nPrint", "document-print", nullptr},
    {57609, "Show the page as it will print\nPrint Preview", nullptr, nullptr},
    {57606, "Choose the printer and page settings\nPrint Setup", nullptr, nullptr},
    {57665, "Quit the program; asks to save documents\nExit", nullptr, nullptr},
    // Edit
    {57643, "Undo the last action\nUndo", nullptr, nullptr},
    {57635, "Cut the selection to the clipboard\nCut", "edit-cut", nullptr},
    {57634, "Copy the selection to the clipboard\nCopy", "edit-copy", nullptr},
    {57637, "Insert the clipboard contents\nPaste", "edit-paste", nullptr},
    // View
    {59392, "Show or hide the standard toolbar\nToolbar On/Off", nullptr, nullptr},
    {882, "Show or hide the custom toolbar\nCustom Toolbar On/Off", nullptr, nullptr},
    {59393, "Show or hide the status bar\nStatusBar On/Off", nullptr, "statusbar"},
    {32849, "Show or hide the cursor information box\nInfo Box On/Off", nullptr, "info-box"},
    {32845, "Show or hide the axes of the active window\nAxes On/Off", nullptr, "axes"},
    {32855, "Show or hide the cross sections of the active window\nCross Sections On/Off", nullptr,
     "cross-sections"},
    {32847, "Hide the cursor\nNo Cursor", nullptr, nullptr},
    {32848, "Show a small cursor\nSmall Cursor", nullptr, nullptr},
    {32846, "Show a large cursor\nLarge Cursor", nullptr, nullptr},
    {979, "Switch between no, small and large cursor\nCursor Size", nullptr, "cursor-size"},
    // Acquisition
    {32778, "Set up the experiment: exposure, regions, data file and corrections\nExperiment Setup", nullptr,
     nullptr},
    {32989, "Set up the avalanche gain of the camera\nAvalanche Gain Setup", nullptr, nullptr},
    {32785, "Start Acquisition\nStart", nullptr, "acquire"},
    {32780, "Acquire continuously without storing, to focus the camera\nRun Focus", nullptr, "focus"},
    {32871, "Focus with the camera's video output\nStart Video Focus", nullptr, "video-focus"},
    {32781, "Set up the hardware lookup table of the video output\nHardware LUT", nullptr, nullptr},
    {32777, "Set the video output's exposure and intensity\nExposure / Intensity", nullptr, nullptr},
    {32888, "Show the readout time of the current set-up\nReadout Time", nullptr, nullptr},
    {32775, "Acquire a background frame for background subtraction\nAcquire Background", nullptr,
     "acquire-background"},
    {32779, "Acquire a flat-field frame for flat-field correction\nAcquire Flatfield", nullptr,
     "acquire-flatfield"},
    {32784, "Switch the camera's video output on or off\nVideo", nullptr, nullptr},
    {32961, "Count the pulses of the timing generator\nPulse Counter", nullptr, nullptr},
    {32787, "Stop Acquisition\nStop", nullptr, "stop"},
    {32788, "Start storing the frames of the running focus\nStart Store", nullptr, "start-store"},
    {983, "Change the exposure while acquiring\nExposure", nullptr, "exposure"},
    // Display
    {32797, "Choose the panes, axes and scaling of the display\nDisplay Layout", nullptr, nullptr},
    {32799, "Adjust brightness, contrast and colour table\nPalette", nullptr, nullptr},
    {32769, "Scale the display to the data's full range\nAutoscale", nullptr, "autoscale"},
    {32768, "Scale the display between the 5% and 95% levels of the data\nAutoscale 5%-95%", nullptr,
     "auto-5-95"},
    {32770, "Enlarge the picture\nZoom In", "zoom-in", nullptr},
    {32771, "Shrink the picture\nZoom Out", "zoom-out", nullptr},
    {32886, "Show the whole picture in the window\nUnZoom All", "zoom-fit-best", nullptr},
    {32943, "Show one data pixel per screen pixel\nZoom 1:1", "zoom-original", nullptr},
    {32872, "Keep the zoom factor when the window is sized\nFixed Zoom", nullptr, "fixed-zoom"},
    {982, "Show or hide the colour bar\nColor Bar", nullptr, "color-bar"},
    {2440, "Show or hide the window's information bar\nInfo Bar", nullptr, nullptr},
    {842, "Show or hide the window's toolbar\nWindow Toolbar", nullptr, nullptr},
    {980, "Switch between black and white and pseudocolour\nB&W / PseudoColor", nullptr, "bw-pseudocolor"},
    {993, "Switch between linear and logarithmic scaling\nLinear / Log Scaling", nullptr, "lin-log"},
    {995, "Choose the next colour table\nPalette", nullptr, "palette"},
    {981, "Switch the axes between pixels and calibrated units\nCalibration Mode", nullptr, "calibration"},
    {984, "Go to the first frame or strip\nFirst Frame / Strip", "go-first", "media-skip-backward"},
    {985, "Go back 10 frames or strips\nReverse 10 Frames", "media-seek-backward", nullptr},
    {986, "Go to the previous frame or strip\nPrevious", "go-previous", nullptr},
    {987, "Go to the next frame or strip\nNext", "go-next", nullptr},
    {988, "Go forward 10 frames or strips\nForward 10 Frames", "media-seek-forward", nullptr},
    {989, "Go to the last frame or strip\nLast Frame / Strip", "go-last", "media-skip-forward"},
    {32987, "Show the intensity of the cursor pixel through all frames\nZ Slice", nullptr, "z-slice"},
    // Process (the operations' texts are their registry's)
    {32964, "Set the defaults of the processes\nProcess Defaults", nullptr, nullptr},
    {32824, "Cancel the running process\nCancel Process", nullptr, nullptr},
    {1003, "Show statistics of the active window\nStatistics", nullptr, "statistics"},
    {992, "Switch between region and line selection\nROI/Line", nullptr, "roi-line"},
    {1002, "Smooth the active image\nDo Smoothing", nullptr, "smoothing"},
    {1000, "Make a cross section of the active window\nDo Cross Section", nullptr, "do-cross-section"},
    {2090, "Find the peaks of the active graph\nPeak Find", nullptr, "peak-find"},
    {2091, "Enhance the edges of the active image\nSobel", nullptr, "sobel"},
    {32971, "Show the histogram of the active window\nHistogram", nullptr, "histogram"},
    {996, "Post-process the data frame\nPP Data", nullptr, "pp-data"},
    {998, "Post-process the reference frame\nPP Ref", nullptr, "pp-ref"},
    {999, "Set up post-processing\nPP Set", nullptr, "pp-set"},
    {1004, "Acquire a wide spectrum in steps and glue them\nStep and Glue", nullptr, "step-glue"},
    {32972, "Mark the first and last frame of the sequence\nBOF/EOF", nullptr, "bof-eof"},
    // Macro
    {32927, "Start Macro Recording\nRecord Macro", nullptr, nullptr},
    {32931, "Stop Macro Recording\nStop Recording", nullptr, nullptr},
    {32975, "Record Using the Active Window\nActive Window", nullptr, nullptr},
    {32810, "Record Using the Active Window\nActive Window", nullptr, nullptr},
    {32929, "Run the Current Macro\nRun Macro", nullptr, nullptr},
    {32805, "Record a Keystroke Macro Program\nRecord Macro", nullptr, nullptr},
    {32806, "Stop Keystroke Macro Recording\nStop Recording", nullptr, nullptr},
    {32804, "Run a macro or program file\nExecute Macro", nullptr, nullptr},
    {32983, "Choose the macros of the toolbar's macro buttons\nMap Toolbar Buttons", nullptr, nullptr},
    {994, "Stop the running macro\nMacro Cancel", nullptr, "macro-cancel"},
    {32982, "Run VBScript or Executable\nMacro 1", nullptr, "macro-1"},
    {32978, "Run VBScript or Executable\nMacro 2", nullptr, "macro-2"},
    {32979, "Run VBScript or Executable\nMacro 3", nullptr, "macro-3"},
    {32980, "Run VBScript or Executable\nMacro 4", nullptr, "macro-4"},
    {32981, "Run VBScript or Executable\nMacro 5", nullptr, "macro-5"},
    // Setup
    {32841, "Choose the controller and camera\nHardware Setup", nullptr, nullptr},
    {32836, "Edit the blemish removal pattern\nBlemish Pattern", nullptr, nullptr},
    {32837, "Set and watch the detector temperature\nDetector Temperature", nullptr, nullptr},
    {32974, "Set and watch the detector temperature\nDetector Temperature", nullptr, "detector-temperature"},
    {32940, "Download Virtual Chip Definition\nVirtual Chip", nullptr, nullptr},
    {32876, "Choose and set up the timing generators\nPulsers", nullptr, nullptr},
    {32877, "Set up the active timing generator\nSetup Pulser", nullptr, "setup-pulser"},
    {2178, "Change the gate width and delay while acquiring\nTG Pulse", nullptr, "tg-pulse"},
    {2179, "Set up the timing generator's trigger\nTG Trigger", nullptr, "tg-trigger"},
    {32960, "Count the pulses of the timing generator\nPulse Counts", nullptr, "pulse-counts"},
    {32878, "Put the intensifier into gated mode\nLumagate To Gate", nullptr, "lumagate-gate"},
    {32879, "Put the intensifier into shutter mode\nLumagate To Shutter", nullptr, "lumagate-shutter"},
    {32880, "Stop acquiring and put the intensifier into safe mode\nLumagate To Safe", nullptr,
     "lumagate-safe"},
    {32881, "Set the intensifier's gain and options\nLumagate Gain/Options", nullptr, "lumagate-gain"},
    {32990, "Set the avalanche gain\nAvalanche Gain", nullptr, "avalanche-gain"},
    {32773, "Calibrate the spectrograph's wavelength scale\nCalibrate Spectrograph", nullptr, nullptr},
    {32899, "Move the spectrograph to a wavelength\nMove Spectrograph", nullptr, "move-grating"},
    {32953, "Move the spectrograph step by step\nJog Spectrograph", nullptr, "jog-grating"},
    {32840, "Set the interface card's environment\nEnvironment", nullptr, nullptr},
    {32843, "Customize the QV Toolbar\nSet Up Custom Toolbar", nullptr, nullptr},
    {32986, "Set general preferences\nPreferences", nullptr, nullptr},
    {32985, "Choose the Strobix gate mode\nStrobix Gate Mode", nullptr, nullptr},
    {32842, "Load the factory defaults from an INI file\nFactory Defaults From File", nullptr, nullptr},
    {2427, "Load the factory defaults stored in the controller\nFactory Defaults From Controller", nullptr,
     nullptr},
    {32839, "Test the TTL lines\nTTL", nullptr, nullptr},
    {32889, "Read and write controller parameters\nGet/Set Parameter", nullptr, nullptr},
    {32895, "Read and write controller registers\nController Registers", nullptr, nullptr},
    {32897, "Show the versions of the program, libraries and hardware\nVersions", nullptr, nullptr},
    {32973, "Show the versions of the program, libraries and hardware\nVersions", nullptr, "versions"},
    {32898, "Set up manual scan patterns\nManual Scan Patterns", nullptr, nullptr},
    {32875, "Talk to a DG535 over GPIB\nDG535 / GPIB", nullptr, nullptr},
    {32939, "Test the Lumagate intensifier\nLumagate Test", nullptr, nullptr},
    {32956, "Show the Strobix temperature\nStrobix Temperature", nullptr, nullptr},
    {32958, "Read and write Strobix parameters\nStrobix Get/Set Parameter", nullptr, nullptr},
    // Options
    {32815, "Save the current set-up as factory defaults\nSave Factory Defaults", nullptr, nullptr},
    // Window
    {32863, "Open a graph window of the active data\nNew Graph", nullptr, nullptr},
    {32864, "Open an image window of the active data\nNew Image", nullptr, nullptr},
    {32894, "Open a 3-D graph window of the active data\nNew 3D Graph", nullptr, nullptr},
    {57650, "Arrange Windows So They Overlap\nCascade Windows", nullptr, nullptr},
    {57649, "Arrange the icons of minimized windows\nArrange Icons", nullptr, nullptr},
    {57651, "Arrange windows one above the other\nTile Horizontal", nullptr, nullptr},
    {57652, "Arrange windows side by side\nTile Vertical", nullptr, nullptr},
    {32885, "Close All Open Data Windows\nClose All Windows", nullptr, nullptr},
    {57680, "Go to the next window pane\nNext Pane", nullptr, nullptr},
    {57681, "Go to the previous window pane\nPrevious Pane", nullptr, nullptr},
    // Help
    {57667, "List the help topics\nHelp Contents", nullptr, nullptr},
    {57670, "Help on the current task or command\nHelp", nullptr, nullptr},
    {57669, "Help on a clicked button, menu or window\nContext Help", nullptr, nullptr},
    {57668, "How to use help\nHow to Use Help", nullptr, nullptr},
    {32802, "Show the program's version and copyright\nAbout", "help-about", nullptr},
};

const CommandTextRow* FindRow(uint32_t id)
{
    for (const CommandTextRow& row : kTexts)
        if (row.id == id) return &row;
    return nullptr;
}

// Desktops name their theme; without one the installed freedesktop theme serves.
void ChooseIconTheme()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor")) return;
    for (const char* name : {"Adwaita", "breeze"}) {
        for (const QString& root : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(QDir(root).filePath(QLatin1String(name) + QLatin1String("/index.theme")))) {
                QIcon::setThemeName(QLatin1String(name));
                return;
            }
        }
    }
}

} // namespace

// The resource lives in a static library: it is pulled in by name.
static void InitIconResource()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(lumetra_icons);
        return true;
    }();
    (void)done;
}

std::span<const CommandTextRow> CommandTextTable()
{
    return kTexts;
}

void InstallCommandTexts()
{
    static bool installed = false;
    if (installed) return;
    installed = true;
    InitIconResource();
    ChooseIconTheme();
    for (const CommandTextRow& row : kTexts)
        if (fw::CFrameWnd::CommandString(row.id).isEmpty())
            fw::CFrameWnd::SetCommandString(row.id, QString::fromLatin1(row.strings));
    for (const procops::Operation& op : procops::Operations())
        if (fw::CFrameWnd::CommandString(op.command).isEmpty())
            fw::CFrameWnd::SetCommandString(op.command, QString::fromLatin1(op.prompt));
    for (uint32_t id = kRecentFileFirst; id <= kRecentFileLast; ++id)
        if (fw::CFrameWnd::CommandString(id).isEmpty())
            fw::CFrameWnd::SetCommandString(id, QStringLiteral("Open this document\nRecent File"));
    for (uint32_t id = kRecentMacroFirst; id <= kRecentMacroLast; ++id)
        if (fw::CFrameWnd::CommandString(id).isEmpty())
            fw::CFrameWnd::SetCommandString(id, QStringLiteral("Run this macro\nRecent Macro"));
}

QIcon OwnIcon(const char* name)
{
    InitIconResource();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name)));
}

QIcon CommandIcon(uint32_t id)
{
    const CommandTextRow* row = FindRow(id);
    if (!row || (!row->theme && !row->own)) return {};
    const QIcon own = OwnIcon(row->own ? row->own : row->theme);
    return row->theme ? QIcon::fromTheme(QLatin1String(row->theme), own) : own;
}

QIcon ProgramIcon()
{
    return OwnIcon("lumetra");
}
