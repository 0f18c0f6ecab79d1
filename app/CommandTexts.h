// The status-bar prompt, tooltip and picture of every command of the main menu and
// the three toolbars, as one table beside the menu table, and the program's icon.
// User-interface thread only.
#pragma once

#include <QIcon>
#include <QString>
#include <cstdint>
#include <span>

struct CommandTextRow
{
    uint32_t id;
    const char* strings; // "prompt\ntip", as the frames' command strings keep them
    const char* theme;   // freedesktop icon name, or null
    const char* own;     // our picture in the icons resource (null: the theme name's fallback)
};

std::span<const CommandTextRow> CommandTextTable();

// Gives every command its "prompt\ntip" (CFrameWnd::SetCommandString); a string that is
// set already stays. Also chooses the icon theme (once).
void InstallCommandTexts();

// The command's picture: the theme's icon with our own as fallback, or our own; null
// for a command without a picture.
QIcon CommandIcon(uint32_t id);
// A picture of the icons resource by name ("stop", "cursor-recording", ...).
QIcon OwnIcon(const char* name);
// The program's own icon (main window, data windows).
QIcon ProgramIcon();
