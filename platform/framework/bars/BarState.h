// Where a frame's toolbars are docked, which are shown and which float, kept in the
// application's profile under a name ("BarStates") between runs. UI thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QString>

namespace fw {

class CFrameWnd;
class ProfileStore;

// The profile section is the name; the dock layout is its binary entry "Layout".
// Without a store the application's profile is used; FALSE when there is neither.
BOOL SaveBarState(CFrameWnd* frame, const QString& profileName, ProfileStore* store = nullptr);
// A missing or unreadable entry leaves the bars where they are and answers FALSE.
BOOL LoadBarState(CFrameWnd* frame, const QString& profileName, ProfileStore* store = nullptr);

} // namespace fw
