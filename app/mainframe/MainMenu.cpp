// The main menu table and its builder.
#include "app/mainframe/MainMenu.h"

#include "platform/framework/docview/FrameWnd.h"
#include "ui/CommandIds.h"
#include "ui/ProcessOperations.h"

#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <vector>

namespace {

using enum MenuRow;

// The menu with the processing operations' place marked; MainMenuTable() spells them out.
constexpr MainMenuEntry kMenu[] = {
    {Popup, 0, "&File"},
    {Item, cmd::FileOpen, "&Open...\tCtrl+O"},
    {Item, cmd::FileClose, "&Close"},
    {Item, cmd::FileSave, "&Save\tCtrl+S"},
    {Item, cmd::FileSaveAs, "Save &As..."},
    {Item, cmd::SaveAll, "Save A&ll"},
    {Separator, 0, nullptr},
    {Item, cmd::FileInformation, "F&ile Information..."},
    {Separator, 0, nullptr},
    {Item, cmd::FilePrint, "&Print...\tCtrl+P"},
    {Item, cmd::PrintPreview, "Print Pre&view"},
    {Item, cmd::PrintSetup, "P&rint Setup..."},
    {Separator, 0, nullptr},
    {Item, cmd::RecentFileFirst, "Recent File"},
    {Separator, 0, nullptr},
    {Item, cmd::AppExit, "E&xit"},
    {End, 0, nullptr},

    {Popup, 0, "&Edit"},
    {Item, cmd::EditCut, "Cu&t\tCtrl+X"},
    {Item, cmd::EditCopy, "&Copy\tCtrl+C"},
    {Item, cmd::EditPaste, "&Paste\tCtrl+V"},
    {End, 0, nullptr},

    {Popup, 0, "&View"},
    {Popup, 0, "&Toolbars..."},
    {Item, cmd::StandardToolbar, "&Standard"},
    {Item, cmd::CustomToolbar, "&Custom"},
    {End, 0, nullptr},
    {Item, cmd::StatusBar, "&Status Bar"},
    {Separator, 0, nullptr},
    {Item, cmd::InfoBox, "I&nfo"},
    {Separator, 0, nullptr},
    {Item, cmd::Axes, "A&xes"},
    {Item, cmd::CrossSections, "&Cross Sections"},
    {Popup, 0, "C&ursor"},
    {Item, cmd::NoCursor, "&None"},
    {Item, cmd::SmallCursor, "&Small"},
    {Item, cmd::LargeCursor, "&Large"},
    {End, 0, nullptr},
    {End, 0, nullptr},

    {Popup, 0, "&Acquisition"},
    {Item, cmd::ExperimentSetup, "&Experiment Setup..."},
    {Item, cmd::AvalancheGainSetup, "Avalan&che Gain Setup..."},
    {Separator, 0, nullptr},
    {Item, cmd::Acquire, "&Acquire"},
    {Item, cmd::Focus, "&Focus"},
    {Item, cmd::VideoFocus, "&Video Focus..."},
    {Item, cmd::HardwareLut, "&Hardware LUT..."},
    {Item, cmd::ExposureIntensity, "E&xposure / Intensity..."},
    {Item, cmd::ReadoutTime, "Read&out Time..."},
    {Separator, 0, nullptr},
    {Item, cmd::AcquireBackground, "Acquire &Background"},
    {Item, cmd::AcquireFlatField, "Acquire F&lat Field"},
    {Separator, 0, nullptr},
    {Item, cmd::Video, "Vi&deo"},
    {Item, cmd::PulseCounter, "&Pulse Counter..."},
    {Separator, 0, nullptr},
    {Item, cmd::StopAcquisition, "&Stop Acquisition"},
    {Separator, 0, nullptr},
    {Item, cmd::StartStorage, "S&tart Storage"},
    {End, 0, nullptr},

    {Popup, 0, "&Display"},
    {Item, cmd::DisplayLayout, "&Layout..."},
    {Item, cmd::Palette, "&Palette..."},
    {Separator, 0, nullptr},
    {Item, cmd::Autoscale, "&Autoscale"},
    {Item, cmd::Autoscale5To95, "Auto &5%-95%"},
    {Popup, 0, "&Zoom"},
    {Item, cmd::ZoomIn, "Zoom &In"},
    {Item, cmd::ZoomOut, "Zoom &Out"},
    {Item, cmd::UnzoomAll, "&UnZoom All"},
    {Item, cmd::ZoomOneToOne, "&Set 1:1 Zoom Factor"},
    {Item, cmd::FixedZoom, "&Fixed Zoom Factor"},
    {End, 0, nullptr},
    {Item, cmd::ColorBar, "&Colorbar"},
    {Item, cmd::InfoBar, "&Info Bar"},
    {Item, cmd::WindowToolbar, "&Toolbar"},
    {End, 0, nullptr},

    {Popup, 0, "&Process"},
    {Operations, 0, nullptr},
    {Separator, 0, nullptr},
    {Item, cmd::ProcessDefaults, "Set Process Defaults..."},
    {Separator, 0, nullptr},
    {Item, cmd::CancelProcess, "&Cancel"},
    {End, 0, nullptr},

    {Popup, 0, "&Macro"},
    {Item, cmd::RecordMacro, "&Record Macro"},
    {Item, cmd::StopMacroRecording, "&Stop Recording"},
    {Item, cmd::RecordActiveWindow, "Use &Active Window"},
    {Separator, 0, nullptr},
    {Item, cmd::RunMacro, "Run &Macro"},
    {Item, cmd::ExecuteMacro, "&Execute Macro..."},
    {Separator, 0, nullptr},
    {Item, cmd::MapToolbarButtons, "Map &Toolbar Buttons..."},
    {Separator, 0, nullptr},
    {Item, cmd::RecentMacroFirst, "Recent Macro"},
    {End, 0, nullptr},

    {Popup, 0, "&Setup"},
    {Item, cmd::HardwareSetup, "&Hardware..."},
    {Item, cmd::BlemishPattern, "&Blemish Removal Pattern..."},
    {Item, cmd::DetectorTemperature, "&Detector Temperature..."},
    {Item, cmd::VirtualChip, "&Virtual Chip..."},
    {Separator, 0, nullptr},
    {Item, cmd::Pulsers, "&Pulsers..."},
    {Separator, 0, nullptr},
    {Item, cmd::Environment, "&Environment..."},
    {Item, cmd::CustomizeToolbar, "&Custom Toolbar..."},
    {Popup, 0, "P&references..."},
    {Item, cmd::Preferences, "&General..."},
    {Item, cmd::StrobixGateMode, "&Strobix Gate Mode..."},
    {End, 0, nullptr},
    {Separator, 0, nullptr},
    {Popup, 0, "&Load Factory Defaults"},
    {Item, cmd::FactoryDefaultsFromFile, "From INI &File..."},
    {Item, cmd::FactoryDefaultsFromController, "From &Controller..."},
    {End, 0, nullptr},
    {Separator, 0, nullptr},
    {Popup, 0, "Diagn&ostics"},
    {Item, cmd::Ttl, "&TTL..."},
    {Item, cmd::GetSetParameter, "&Get/Set Parameter..."},
    {Item, cmd::ControllerRegisters, "Controller &Registers..."},
    {Item, cmd::Versions, "&Versions..."},
    {Item, cmd::ManualScanPatterns, "&Manual Scan Patterns..."},
    {Item, cmd::DG535, "&DG535 / GPIB..."},
    {Item, cmd::LumagateTest, "&Lumagate Test (Gen 2)..."},
    {Item, cmd::StrobixTemperature, "Strobix T&emperature..."},
    {Item, cmd::StrobixGetSet, "Strobix Get/&Set Parameter..."},
    {End, 0, nullptr},
    {End, 0, nullptr},

    {Popup, 0, "&Options"},
    {Item, cmd::SaveFactoryDefaults, "Save &Factory Defaults..."},
    {Separator, 0, nullptr},
    {Item, cmd::CalibrateSpectrograph, "&Calibrate Spectrograph..."},
    {Item, cmd::CalibrationMode, "Calibration &Mode..."},
    {End, 0, nullptr},

    {Popup, 0, "&Window"},
    {Popup, 0, "&New"},
    {Item, cmd::NewGraph, "New &Graph"},
    {Item, cmd::NewImage, "New &Image"},
    {Item, cmd::New3DGraph, "New &3D Graph"},
    {End, 0, nullptr},
    {Item, cmd::Cascade, "&Cascade"},
    {Item, cmd::ArrangeIcons, "&Arrange Icons..."},
    {Item, cmd::TileHorizontal, "Tile &Horizontal"},
    {Item, cmd::TileVertical, "Tile &Vertical"},
    {Item, cmd::CloseAll, "Close A&ll"},
    {End, 0, nullptr},

    {Popup, 0, "&Help"},
    {Item, cmd::HelpContents, "&Contents"},
    {Item, cmd::HelpOn, "Help &on..."},
    {Item, cmd::ContextHelp, "Conte&xt Help"},
    {Item, cmd::HelpUsing, "&How to Use Help"},
    {Separator, 0, nullptr},
    {Item, cmd::About, "&About Lumetra ..."},
    {End, 0, nullptr},
};

// Several key sequences may share a command, as Ctrl+Z and Alt+Backspace do for EditUndo. The
// "\tCtrl+O" endings in kMenu are separate text, so a changed key has to be changed in both
// tables. FileNew, EditUndo, NextPane and PreviousPane have keys here but no row in kMenu.
constexpr AcceleratorEntry kAccelerators[] = {
    {"Ctrl+N", cmd::FileNew},    {"Ctrl+O", cmd::FileOpen},       {"Ctrl+S", cmd::FileSave},
    {"Ctrl+P", cmd::FilePrint},  {"Ctrl+Z", cmd::EditUndo},       {"Alt+Backspace", cmd::EditUndo},
    {"Ctrl+X", cmd::EditCut},    {"Shift+Del", cmd::EditCut},     {"Ctrl+C", cmd::EditCopy},
    {"Ctrl+Ins", cmd::EditCopy}, {"Ctrl+V", cmd::EditPaste},      {"Shift+Ins", cmd::EditPaste},
    {"F6", cmd::NextPane},       {"Shift+F6", cmd::PreviousPane}, {"Shift+F1", cmd::ContextHelp},
    {"F1", cmd::HelpOn},
};

// Copies kMenu row by row and puts one item for each processing operation where the Operations row
// stood. Only the text pointers are copied, so the operations' texts must live as long as the
// finished table.
std::vector<MainMenuEntry> ExpandOperations()
{
    std::vector<MainMenuEntry> rows;
    for (const MainMenuEntry& row : kMenu) {
        if (row.kind != Operations) {
            rows.push_back(row);
            continue;
        }
        // Starts null so that no separator comes before the first operation; kMenu supplies the
        // one after the last.
        const procops::Operation* previous = nullptr;
        for (const procops::Operation& op : procops::Operations()) {
            // Only neighbours are compared, so the operations of one group must stand together:
            // groups 1, 1, 2 give item, item, separator, item, while 1, 2, 1 would give two
            // separators.
            if (previous && previous->group != op.group) rows.push_back({Separator, 0, nullptr});
            rows.push_back({Item, op.command, op.item});
            previous = &op;
        }
    }
    return rows;
}

// A node of the menu tree as the access-key search walks it.
struct Node
{
    QString text;
    // Stays 0 for a popup, which has no command of its own.
    uint32_t id = 0;
    // std::vector may hold the type still being defined here, which lets the tree nest to any
    // depth.
    std::vector<Node> children;
    // Tells a submenu from a command; an empty child list could not, since a popup without items
    // has one too.
    bool popup = false;
};

// Turns the flat rows into nested nodes for CommandForAccessKeys. The stack holds the popups still
// open, the innermost last, and each row goes into the children of that one.
std::vector<Node> BuildTree()
{
    std::vector<Node> roots;
    std::vector<Node*> stack;
    for (const MainMenuEntry& row : MainMenuTable()) {
        // Chosen afresh for each row, because a Popup or End row before it may have changed the
        // depth.
        std::vector<Node>& level = stack.empty() ? roots : stack.back()->children;
        switch (row.kind) {
        case Popup:
            level.push_back({QString::fromLatin1(row.text), 0, {}, true});
            // The pointer stays good while the popup is open: rows then go into its children or
            // deeper, and the vector that holds it grows again only after its End row has taken
            // the pointer off the stack.
            stack.push_back(&level.back());
            break;
        case End:
            // Needs an open popup: an End row without its Popup would pop an empty stack, which is
            // undefined.
            stack.pop_back();
            break;
        case Item:
            level.push_back({QString::fromLatin1(row.text), row.id, {}, false});
            break;
        // A separator has no access letter and cannot be reached by keys, so it gets no node.
        case Separator:
        case Operations:
            break;
        }
    }
    return roots;
}

} // namespace

// The rows are expanded on the first call and kept until the program ends, so spans and row
// references stay valid and every caller sees the same order.
std::span<const MainMenuEntry> MainMenuTable()
{
    static const std::vector<MainMenuEntry> rows = ExpandOperations();
    return rows;
}

// Uses the same stack walk as BuildTree, but over live menus, so the access-key paths and the
// visible menu come from the same rows. Does nothing when the frame has no menu bar.
void BuildMainMenu(fw::CFrameWnd& frame)
{
    QMenuBar* bar = frame.GetMenuBar();
    if (!bar) return;
    // Empties the bar first, so that a repeated build does not start behind the earlier menus.
    bar->clear();
    std::vector<QMenu*> stack;
    for (const MainMenuEntry& row : MainMenuTable()) {
        switch (row.kind) {
        case Popup: {
            const QString text = QString::fromLatin1(row.text);
            // With no menu open the popup is a top-level one and goes through the frame; otherwise
            // it nests in the innermost open menu. For "&Toolbars..." the stack grows from View to
            // View, Toolbars.
            stack.push_back(stack.empty() ? frame.AddMenu(text) : stack.back()->addMenu(text));
            break;
        }
        case End:
            stack.pop_back();
            break;
        case Item:
            // Items and separators must stand between a Popup and its End, since stack.back() on
            // an empty stack is undefined.
            frame.AddCommandAction(stack.back(), row.id, QString::fromLatin1(row.text));
            break;
        case Separator:
            stack.back()->addSeparator();
            break;
        // MainMenuTable() has already replaced this row, so there is nothing to build.
        case Operations:
            break;
        }
    }
}

std::span<const AcceleratorEntry> MainAcceleratorTable() { return kAccelerators; }

// Call it once for a window: Qt treats two shortcuts with the same keys in one window as ambiguous
// and no longer emits activated for them. The shortcuts are children of the window and are deleted
// with it.
void InstallMainAccelerators(fw::CFrameWnd& frame)
{
    QWidget* window = frame.GetSafeHwnd();
    if (!window) return;
    for (const AcceleratorEntry& row : kAccelerators) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(row.keys)), window);
        // The data windows are children of the frame: the keys work while any of them is active.
        shortcut->setContext(Qt::WindowShortcut);
        const uint32_t id = row.id;
        // The window as context ends the connection when it is destroyed. The frame is held by
        // reference, so it must live as long as the window can still deliver keys.
        QObject::connect(shortcut, &QShortcut::activated, window, [&frame, id] {
            // The command goes the way of a menu choice, with a zero notification word and a zero
            // lParam. The id must fit in 16 bits, as the cast to WORD drops anything higher.
            frame.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), 0), 0);
        });
    }
}

// Returns the raw text with its "&" and any "\t" part, so a caller that shows it elsewhere has to
// strip them. The check of the kind keeps id 0 from matching a popup or separator.
QString MainMenuText(uint32_t id)
{
    for (const MainMenuEntry& row : MainMenuTable())
        if (row.kind == Item && row.id == id) return QString::fromLatin1(row.text);
    return {};
}

// Takes the first single "&" and ignores the rest: "Cu&t\tCtrl+X" gives T. The loop stops one
// character early, so an "&" at the very end marks nothing and is never read past.
QChar AccessKeyOf(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] == QLatin1Char('&')) {
            // Steps over the second half of "&&", which stands for a literal ampersand; otherwise
            // that half would pass for a mark on the next letter.
            ++i;
            continue;
        }
        return text[i + 1].toUpper();
    }
    return QChar();
}

// Goes down one menu level for each key, in either case: "VTS" finds View, then Toolbars, then
// Standard, and returns StandardToolbar. The tree is built once, on the first call.
uint32_t CommandForAccessKeys(const QString& keys)
{
    static const std::vector<Node> tree = BuildTree();
    const std::vector<Node>* level = &tree;
    for (qsizetype k = 0; k < keys.size(); ++k) {
        const QChar key = keys[k].toUpper();
        const Node* match = nullptr;
        for (const Node& node : *level)
            if (AccessKeyOf(node.text) == key) {
                // The first node in menu order wins, so a later one with the same letter in the
                // same menu cannot be reached this way.
                match = &node;
                break;
            }
        if (!match) return 0;
        // A command must use up the last key: "FO" gives FileOpen, but "FOX" gives 0.
        if (!match->popup) return k + 1 == keys.size() ? match->id : 0;
        level = &match->children;
    }
    // Reached when the keys run out on a popup, as with "V", or when there were none.
    return 0;
}
