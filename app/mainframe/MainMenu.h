// The main menu (resource 805) as one table: top-level menus, submenus, items
// with their command ids and texts ("&" before the access letter, "\t" before a
// shortcut), and the builder that turns it into the frame's menu bar. The data
// windows show the same menu. User-interface thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <span>

class QMenu;
class QMenuBar;
namespace fw {
class CFrameWnd;
}

enum class MenuRow : uint8_t
{
    Popup, // a top-level menu or a submenu begins
    End,   // the current popup ends
    Item,  // a command
    Separator,
    Operations, // the processing operations' place (ui/ProcessOperations.h); MainMenuTable spells them out
};

struct MainMenuEntry
{
    MenuRow kind;
    uint32_t id;
    const char* text;
};

// The rows in menu order, the processing operations spelt out.
std::span<const MainMenuEntry> MainMenuTable();
// Builds the table into the frame's menu bar (replacing what was there).
void BuildMainMenu(fw::CFrameWnd& frame);
// The accelerator table 805: key sequence (Qt's portable text) and command.
struct AcceleratorEntry
{
    const char* keys;
    uint32_t id;
};
std::span<const AcceleratorEntry> MainAcceleratorTable();
// Binds the accelerators to the frame's window: each sends its command to the frame.
void InstallMainAccelerators(fw::CFrameWnd& frame);

// The item text of a command in the table (empty when the table has none).
QString MainMenuText(uint32_t id);
// The access letter of a text (the character after the single "&"), upper case; 0 when none.
QChar AccessKeyOf(const QString& text);
// The command reached by pressing the access letters of the top-level menu and
// then of each item along the path ("AA": Acquisition, Acquire); 0 when none.
uint32_t CommandForAccessKeys(const QString& keys);
