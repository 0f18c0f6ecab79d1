// The profile-backed stores of dialog placements by name (section "Windows", ten
// numbers as the program's own placement records write them) and of the last active
// page of property sheets (section "Last Active Page", a 16-bit binary value per
// sheet). The program installs them with CDialog::SetPlacementStore and
// CPropertySheet::SetLastPageStore. UI thread (the profile itself is thread-safe).
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/PropertySheet.h"

namespace fw {

class ProfileStore;

// Without a store each call uses the application's profile at that moment.
PlacementStore MakeProfilePlacementStore(ProfileStore* store = nullptr);
LastPageStore MakeProfileLastPageStore(ProfileStore* store = nullptr);

// The stored text of a placement: show command, flags, minimised x and y, maximised x
// and y, left, right, top, bottom (right before top). Reading needs all ten numbers.
QString FormatPlacement(const WINDOWPLACEMENT& placement);
bool ParsePlacement(const QString& text, WINDOWPLACEMENT& out);

} // namespace fw
