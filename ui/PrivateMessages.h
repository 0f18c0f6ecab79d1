// The program's private window messages (application range 0x8000 plus a number)
// and the names of its registered messages. One table for every sender and handler.
#pragma once

#include "platform/framework/base/Types.h"

constexpr fw::UINT WM_REALIZE_DATA_PALETTE = 0x8001;
constexpr fw::UINT WM_INFOBOX_UPDATE = 0x8006;
constexpr fw::UINT WM_ROI_CHANGED = 0x800C;
constexpr fw::UINT WM_CURSOR_MOVED = 0x800D;
constexpr fw::UINT WM_CURSOR_MOVED_QUIET = 0x800E;
// wParam of a pane's WM_ROI_CHANGED / WM_CURSOR_MOVED when no user input moved them (a new
// window's first paint, a run's reset): shown, never recorded as the user's step.
constexpr fw::WPARAM kMovedByProgram = 2;
constexpr fw::UINT WM_PANE_SETROI = 0x801D;
constexpr fw::UINT WM_FILEDLG_LAYOUT = 0x801E;
constexpr fw::UINT WM_FILEINFO_REFRESH = 0x801F;
constexpr fw::UINT WM_RUNDONE = 0x8020;
constexpr fw::UINT WM_UPDATE_RUN_VIEWS = 0x8027;
constexpr fw::UINT WM_APPLY_DEFAULT_CALIB = 0x8028;
constexpr fw::UINT WM_NVRAM_LOADED = 0x802E;
constexpr fw::UINT WM_FILEINFO_NOTIFY = 0x802F;

// Registered (RegisterWindowMessage) by the main frame and by the run engine.
constexpr const char* kRedrawDataMessageName = "QVREDRAWDATA";
constexpr const char* kActiveQueryMessageName = "PELLAM32ACTIVE";
