// Dock positions of a frame's bars in the profile.
#include "platform/framework/bars/BarState.h"

#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"

#include <QMainWindow>

namespace fw {
namespace {

// Bumped when the stored layout's meaning changes; an older one is ignored.
constexpr int kLayoutVersion = 1;
const QString kEntry = QStringLiteral("Layout");

} // namespace

BOOL SaveBarState(CFrameWnd* frame, const QString& profileName, ProfileStore* store)
{
    ProfileStore* profile = StoreOrAppProfile(store);
    if (!frame || !frame->GetBarHost() || !profile || profileName.isEmpty())
        return FALSE;
    return profile->WriteBinary(profileName, kEntry, frame->GetBarHost()->saveState(kLayoutVersion)) ? TRUE : FALSE;
}

BOOL LoadBarState(CFrameWnd* frame, const QString& profileName, ProfileStore* store)
{
    ProfileStore* profile = StoreOrAppProfile(store);
    if (!frame || !frame->GetBarHost() || !profile || profileName.isEmpty())
        return FALSE;
    const auto layout = profile->GetBinary(profileName, kEntry);
    if (!layout || layout->isEmpty())
        return FALSE;
    return frame->GetBarHost()->restoreState(*layout, kLayoutVersion) ? TRUE : FALSE;
}

} // namespace fw
