// Snap-ins: plugins of the program's trusted snap-in folder, each adding one command (a
// "&Tools" menu item, a snap-in toolbar button, status text and tooltip), found through the
// manifests of that folder and driven by name through late-bound calls.
// User-interface thread only.
#pragma once

#include "app/mainframe/SnapInApi.h"
#include "platform/com/Guid.h"
#include "platform/com/HResult.h"
#include "platform/framework/base/Types.h"

#include <QImage>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;

namespace fw {
class CCmdUI;
class CFrameWnd;
class CToolBar;
} // namespace fw

namespace app {

// The category every snap-in implements, and the one the main frame requires.
inline constexpr com::Guid CATID_SnapIn{0x6AE74760, 0x83C6, 0x11D0, {0xA2, 0xA7, 0, 0, 0, 0, 0, 0}};
inline constexpr com::Guid CATID_PellamSnapInHost{
    0xBCBC1AE2, 0xFAA0, 0x11D0, {0x9A, 0x86, 0x00, 0x40, 0x05, 0x2C, 0x97, 0x03}};

constexpr fw::UINT ID_SNAPIN_FIRST = 60000;
constexpr fw::UINT ID_SNAPIN_LAST = 60100;
constexpr int kSnapInButtonImageSize = 16;

// The trusted folder: "snapins" beside the executable. Tests point it elsewhere.
std::string SnapInFolder();
void SetSnapInFolder(const std::string& folder);

// One manifest ("*.snapin" in the folder): the class, its library (a file name of the
// folder), its categories and its resources (strings by id, bitmaps as image files).
struct SnapInManifest {
    std::string path;
    com::Guid classId;
    std::string library;
    std::vector<com::Guid> implemented;
    std::vector<com::Guid> required;
    std::map<std::int32_t, QString> strings;
    std::map<std::int32_t, std::string> bitmaps; // paths in the folder
};

// Reads one manifest; nullopt for an unreadable or malformed one, or for a file that others
// than its owner may write.
std::optional<SnapInManifest> ReadSnapInManifest(const std::string& path);

// The category enumeration: the classes of the folder that implement CATID_SnapIn and whose
// required categories are all among the host's, in file-name order.
class SnapInCatalog {
public:
    explicit SnapInCatalog(std::vector<com::Guid> hostCategories);
    // FALSE when there is no further class.
    fw::BOOL Next(com::Guid& classId);
    const SnapInManifest* Find(const com::Guid& classId) const;

private:
    void Load();
    std::vector<com::Guid> m_host;
    std::vector<SnapInManifest> m_manifests;
    bool m_loaded = false;
    std::size_t m_next = 0;
};

// The late-bound caller of one snap-in's eight methods.
class SnapInDriver {
public:
    enum Method { GetBitmapID, GetMenuTextID, GetMessageTextID, GetResourceInstance, IsEnabled, OnCommand,
                  OnStateChange, SupportsInterface, MethodCount };
    static const char* const kMethodNames[MethodCount];
    static constexpr const char* kRetryPrefix = "QVSnapIn_";

    explicit SnapInDriver(LumSnapIn* object);

    bool failed = false;
    bool localServer = false;
    std::int32_t ids[MethodCount] = {};

    // A method with one long out-argument (IsEnabled, SupportsInterface, the text ids);
    // an unresolved method or a failed call sets `failed` and answers its status.
    com::HRESULT CallLong(Method method, std::int32_t* out);
    com::HRESULT CallBitmapID(std::int32_t imageSize, std::int32_t* out);
    com::HRESULT CallOnCommand(void* host);

private:
    com::HRESULT Invoke(Method method, LumSnapInArg* args, std::uint32_t count);
    LumSnapIn* m_object;
};

// One loaded snap-in.
class SnapInItem {
public:
    SnapInItem(const SnapInManifest& manifest, fw::UINT commandId);
    ~SnapInItem();
    SnapInItem(const SnapInItem&) = delete;
    SnapInItem& operator=(const SnapInItem&) = delete;

    com::Guid classId;
    LumSnapIn* dispatch = nullptr;
    std::unique_ptr<SnapInDriver> driver;
    fw::UINT commandId = 0;
    QImage bitmap; // the button image, kept for the toolbar's life

    // The answers of the protocol, -1 when not given (or the driver failed).
    std::int32_t MenuTextId();
    std::int32_t BitmapId(std::int32_t imageSize);
    std::int32_t MessageTextId();

    fw::BOOL LoadSnapInString(QString& text, std::int32_t id) const;
    QImage LoadSnapInBitmap(std::int32_t id) const;

    // Appends the menu item with `commandId` to the menu through the frame's command actions.
    fw::BOOL AddMenuCommand(fw::CFrameWnd* frame, QMenu* menu);
    fw::BOOL AddToolBarButton(fw::CToolBar* toolBar, int imageSize);

    // Command handling of the frame for this item's id.
    void OnUpdateCommand(fw::CCmdUI* cmdUI);
    void OnCommand(void* host);
    // The status part (before "\n") and the tooltip part (after it); empty for a failed one.
    QString StatusText();
    QString ToolTipText();

private:
    struct Library;
    std::shared_ptr<Library> m_library;
    SnapInManifest m_manifest;
};

// What a frame gives the loader: its required categories, where the "&Tools" popup is made
// (called once, before the first accepted snap-in), and its snap-in toolbar.
struct SnapInHostFrame {
    fw::CFrameWnd* frame = nullptr;
    fw::CToolBar* toolBar = nullptr;
    std::vector<com::Guid> categories{CATID_PellamSnapInHost};
    std::function<QMenu*()> createToolsMenu;
};

// Loads the folder's snap-ins into `items` (command ids from ID_SNAPIN_FIRST in order) and
// answers the button image size asked of them. At most 101 are accepted (the routed range).
int LoadSnapIns(const SnapInHostFrame& host, std::vector<std::unique_ptr<SnapInItem>>& items);

// The item of a command id, or null.
SnapInItem* FindSnapIn(const std::vector<std::unique_ptr<SnapInItem>>& items, fw::UINT id);

} // namespace app
