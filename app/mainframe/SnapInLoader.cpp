// Snap-in discovery, the late-bound protocol and the items of the main frame's snap-ins.
#include "app/mainframe/SnapInLoader.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/bars/ToolBar.h"
#include "platform/win32/IniFile.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace app {

// The order must match enum Method: its values index this table as well as ids. GetMenuTextID, for
// example, is 1 and finds its name in the second entry here and its resolved id in ids[1].
const char* const SnapInDriver::kMethodNames[MethodCount] = {
    "GetBitmapID", "GetMenuTextID", "GetMessageTextID", "GetResourceInstance",
    "IsEnabled",   "OnCommand",     "OnStateChange",    "SupportsInterface",
};

namespace {

// Marks both an unresolved method and a resource id that was not given. A manifest entry numbered
// -1 can therefore never be loaded.
constexpr std::int32_t kUnknownId = -1;

// Guards g_folder; SnapInFolder() returns a copy made under the lock, so callers hold no reference
// into it.
std::mutex g_folderMutex;
std::string g_folder;

// Only the owner (the user or root) may write what the program loads.
bool IsTrustedFile(const std::string& path)
{
    // stat follows symbolic links, so type, mode and owner are those of the target. A missing file
    // or a folder fails here.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Mode 0644 passes; 0664 fails on the group write bit and 0646 on the bit for others.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return false;
    return st.st_uid == 0 || st.st_uid == ::geteuid();
}

// A file name of the folder: no folder parts, nothing hidden.
bool IsPlainFileName(const std::string& name)
{
    // Accepted names are appended directly to a folder path, so a slash in one could lead out of
    // that folder.
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
           name.front() != '.';
}

std::vector<com::Guid> ParseGuidList(const std::string& text)
{
    std::vector<com::Guid> out;
    std::size_t start = 0;
    // Separators may follow each other: in "A, B" the comma ends A, the space then gives an empty
    // piece that is skipped, and B runs to the end of the text. The last step sets start to size +
    // 1, which ends the loop. A piece that does not parse as a GUID is dropped and the others are
    // kept.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(",; ", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            if (auto g = com::Guid::FromString(std::string_view(text).substr(start, end - start)))
                out.push_back(*g);
        start = end + 1;
    }
    return out;
}

std::optional<std::int32_t> ParseId(const std::string& text)
{
    bool ok = false;
    // Decimal only, with surrounding blanks allowed: " 12 " gives 12, while "0x10" and "12a" give
    // nullopt.
    const int v = QString::fromStdString(text).trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

QString Unescape(const std::string& raw)
{
    QString text = QString::fromUtf8(raw.data(), static_cast<qsizetype>(raw.size()));
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text[i + 1];
            if (next == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (next == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Puts one more image at the end of the bar's strip.
int AppendToolBarImage(fw::CToolBar* bar, const QImage& image, int size)
{
    const int count = bar->GetImageCount();
    // Existing images fix the cell size, and the requested size counts only for the first one. The
    // new image is scaled to the cell when it is drawn.
    const QSize cell = count > 0 ? bar->GetImage(0).size() : QSize(size, size);
    // The strip is rebuilt one cell wider. With three images of 16 by 16 it becomes 64 wide, the
    // new one is drawn at x = 48, and the answer is 3, its index for the button.
    QImage strip(cell.width() * (count + 1), cell.height(), QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < count; ++i)
        p.drawImage(i * cell.width(), 0, bar->GetImage(i));
    p.drawImage(QRect(count * cell.width(), 0, cell.width(), cell.height()), image);
    // Painting has to be finished before the strip is handed to the bar.
    p.end();
    bar->SetImages(strip, cell);
    return count;
}

} // namespace

std::string SnapInFolder()
{
    std::lock_guard lock(g_folderMutex);
    return g_folder.empty() ? win32::ProgramFolder() + "snapins/" : g_folder;
}

void SetSnapInFolder(const std::string& folder)
{
    std::lock_guard lock(g_folderMutex);
    g_folder = folder;
    // Callers join folder and file name without a separator, so the slash is added here. An empty
    // folder stays empty, which brings back the default.
    if (!g_folder.empty() && g_folder.back() != '/')
        g_folder += '/';
}

std::optional<SnapInManifest> ReadSnapInManifest(const std::string& path)
{
    if (!IsTrustedFile(path))
        return std::nullopt;
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Entries beyond the first 65536 bytes are not seen.
    const QByteArray bytes = file.read(64 * 1024);
    const win32::IniFile ini(bytes.toStdString());

    SnapInManifest m;
    m.path = path;
    const auto classId = ini.Get("SnapIn", "ClassId");
    const auto library = ini.Get("SnapIn", "Library");
    // ClassId and Library are both required, and the library must be a bare file name because it
    // is looked for beside the manifest.
    if (!classId || !library || !IsPlainFileName(*library))
        return std::nullopt;
    const auto guid = com::Guid::FromString(*classId);
    if (!guid)
        return std::nullopt;
    m.classId = *guid;
    const std::string folder = win32::SplitPath(path).folder;
    m.library = folder + *library;
    m.implemented = ParseGuidList(ini.Get("SnapIn", "Implements").value_or(""));
    m.required = ParseGuidList(ini.Get("SnapIn", "Requires").value_or(""));
    // Keys that are not decimal numbers are skipped without rejecting the manifest.
    for (const std::string& key : ini.KeyNames("Strings"))
        if (auto id = ParseId(key))
            m.strings[*id] = Unescape(ini.Get("Strings", key).value_or(""));
    for (const std::string& key : ini.KeyNames("Bitmaps")) {
        const std::string name = ini.Get("Bitmaps", key).value_or("");
        // Only the name is checked here; the image file itself is examined when LoadSnapInBitmap
        // reads it.
        if (auto id = ParseId(key); id && IsPlainFileName(name))
            m.bitmaps[*id] = folder + name;
    }
    return m;
}

// ---- catalog ----

SnapInCatalog::SnapInCatalog(std::vector<com::Guid> hostCategories) : m_host(std::move(hostCategories)) {}

void SnapInCatalog::Load()
{
    // Set before the scan, so a folder that cannot be opened gives an empty catalog and is not
    // tried again on every Next().
    m_loaded = true;
    const std::string folder = SnapInFolder();
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (IsPlainFileName(name) && win32::HasExtension(name, ".snapin"))
                names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order. Sorting keeps the command ids the same from run to run, as
    // LoadSnapIns numbers the snap-ins in this order. The comparison is by bytes, so "B.snapin"
    // comes before "a.snapin".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        auto m = ReadSnapInManifest(folder + name);
        if (!m)
            continue;
        const auto has = [](const std::vector<com::Guid>& list, const com::Guid& g) {
            return std::find(list.begin(), list.end(), g) != list.end();
        };
        if (!has(m->implemented, CATID_SnapIn))
            continue;
        // A manifest without required categories passes, since all_of is true for an empty list.
        if (!std::all_of(m->required.begin(), m->required.end(), [&](const com::Guid& g) { return has(m_host, g); }))
            continue;
        m_manifests.push_back(std::move(*m));
    }
}

fw::BOOL SnapInCatalog::Next(com::Guid& classId)
{
    // The folder is read on the first call only. After that the manifest list no longer changes,
    // so pointers from Find() stay valid as long as the catalog lives.
    if (!m_loaded)
        Load();
    if (m_next >= m_manifests.size())
        return FALSE;
    classId = m_manifests[m_next++].classId;
    return TRUE;
}

// Does not load the folder itself: before the first Next() the list is empty and the answer is
// null.
const SnapInManifest* SnapInCatalog::Find(const com::Guid& classId) const
{
    for (const SnapInManifest& m : m_manifests)
        if (m.classId == classId)
            return &m;
    return nullptr;
}

// ---- driver ----

SnapInDriver::SnapInDriver(LumSnapIn* object) : m_object(object)
{
    std::fill(std::begin(ids), std::end(ids), kUnknownId);
    if (!m_object || !m_object->vtbl || !m_object->vtbl->GetIDsOfNames)
        return;
    const com::HRESULT hr = m_object->vtbl->GetIDsOfNames(m_object, kMethodNames, MethodCount, ids);
    // Only the unknown-name status leads to the second lookup. After success or any other error
    // the ids stay as the first call left them.
    if (hr != LUM_SNAPIN_E_UNKNOWNNAME)
        return;
    // Older snap-ins name their methods with a prefix; the whole set is looked up again.
    for (int m = 0; m < MethodCount; ++m) {
        // The string must outlive the lookup because one points into it. GetBitmapID, for
        // instance, is asked for as "QVSnapIn_GetBitmapID". Each name is looked up alone, so one
        // missing method leaves the others resolved.
        const std::string name = std::string(kRetryPrefix) + kMethodNames[m];
        const char* one = name.c_str();
        std::int32_t id = kUnknownId;
        if (m_object->vtbl->GetIDsOfNames(m_object, &one, 1, &id) != LUM_SNAPIN_S_OK)
            id = kUnknownId;
        ids[m] = id;
    }
}

// The failure flag is permanent: after one failed call no further call reaches the snap-in, and
// each later one answers E_FAIL.
com::HRESULT SnapInDriver::Invoke(Method method, LumSnapInArg* args, std::uint32_t count)
{
    if (failed)
        return com::E_FAIL;
    // Asking for a method the snap-in does not have counts as a failure too, and so shuts off its
    // other methods.
    if (ids[method] == kUnknownId || !m_object || !m_object->vtbl->Invoke) {
        failed = true;
        return com::DISP_E_MEMBERNOTFOUND;
    }
    const com::HRESULT hr = m_object->vtbl->Invoke(m_object, ids[method], args, count);
    if (com::FAILED(hr))
        failed = true;
    return hr;
}

com::HRESULT SnapInDriver::CallLong(Method method, std::int32_t* out)
{
    // The snap-in writes to a local copy, so the caller's value changes only on success. If the
    // call succeeds without writing, the caller keeps its starting value, such as -1 for a text
    // id.
    std::int32_t value = *out;
    LumSnapInArg arg{LUM_SNAPIN_ARG_LONG_REF, 0, &value, nullptr};
    const com::HRESULT hr = Invoke(method, &arg, 1);
    if (com::SUCCEEDED(hr))
        *out = value;
    return hr;
}

com::HRESULT SnapInDriver::CallBitmapID(std::int32_t imageSize, std::int32_t* out)
{
    std::int32_t value = *out;
    // The order is part of the protocol: the image size goes in first, the reference for the
    // answer second.
    LumSnapInArg args[2] = {{LUM_SNAPIN_ARG_LONG, imageSize, nullptr, nullptr},
                            {LUM_SNAPIN_ARG_LONG_REF, 0, &value, nullptr}};
    const com::HRESULT hr = Invoke(GetBitmapID, args, 2);
    if (com::SUCCEEDED(hr))
        *out = value;
    return hr;
}

com::HRESULT SnapInDriver::CallOnCommand(void* host)
{
    LumSnapInArg arg{LUM_SNAPIN_ARG_HOST, 0, nullptr, host};
    return Invoke(OnCommand, &arg, 1);
}

// ---- item ----

// A plugin library stays loaded while any of its objects lives.
struct SnapInItem::Library {
    win32::HMODULE module = nullptr;
    ~Library()
    {
        if (module)
            win32::FreeLibrary(module);
    }
};

// Each early return leaves driver null, and that is how LoadSnapIns recognises a snap-in that
// could not be created.
SnapInItem::SnapInItem(const SnapInManifest& manifest, fw::UINT id) : commandId(id), m_manifest(manifest)
{
    if (!IsTrustedFile(manifest.library))
        return;
    // Held locally at first, so that a missing entry point or a wrong version unloads the library
    // again on return.
    auto library = std::make_shared<Library>();
    library->module = win32::LoadLibrary(manifest.library.c_str());
    if (!library->module)
        return;
    auto version = reinterpret_cast<LumSnapInAbiVersionProc>(
        win32::GetProcAddress(library->module, "LumetraSnapInAbiVersion"));
    auto create =
        reinterpret_cast<LumCreateSnapInProc>(win32::GetProcAddress(library->module, "LumetraCreateSnapIn"));
    // The version is compared before create is called, so no object is made by a library built for
    // another interface version.
    if (!version || !create || version() != LUMETRA_SNAPIN_ABI_VERSION)
        return;
    dispatch = create(manifest.classId.ToString().c_str());
    if (!dispatch || !dispatch->vtbl)
        return;
    m_library = std::move(library);
    classId = manifest.classId;
    driver = std::make_unique<SnapInDriver>(dispatch);
}

SnapInItem::~SnapInItem()
{
    // The order matters: the driver holds a plain pointer to the object, and Release runs code
    // inside the library, so the library may be let go only after both are done.
    driver.reset();
    if (dispatch && dispatch->vtbl && dispatch->vtbl->Release)
        dispatch->vtbl->Release(dispatch);
    dispatch = nullptr;
    m_library.reset();
}

std::int32_t SnapInItem::MenuTextId()
{
    std::int32_t id = kUnknownId;
    if (!driver || com::FAILED(driver->CallLong(SnapInDriver::GetMenuTextID, &id)))
        return kUnknownId;
    return id;
}

std::int32_t SnapInItem::BitmapId(std::int32_t imageSize)
{
    std::int32_t id = kUnknownId;
    if (!driver || com::FAILED(driver->CallBitmapID(imageSize, &id)))
        return kUnknownId;
    return id;
}

std::int32_t SnapInItem::MessageTextId()
{
    std::int32_t id = kUnknownId;
    if (!driver || com::FAILED(driver->CallLong(SnapInDriver::GetMessageTextID, &id)))
        return kUnknownId;
    return id;
}

// Resources are read from the manifest's tables and image files: nothing of the snap-in
// runs to provide them.
fw::BOOL SnapInItem::LoadSnapInString(QString& text, std::int32_t id) const
{
    if (id == kUnknownId)
        return FALSE;
    const auto it = m_manifest.strings.find(id);
    if (it == m_manifest.strings.end())
        return FALSE;
    text = it->second;
    return TRUE;
}

QImage SnapInItem::LoadSnapInBitmap(std::int32_t id) const
{
    const auto it = m_manifest.bitmaps.find(id);
    // The file is checked at each load, not just when the manifest was read; an empty image stands
    // for every failure.
    if (id == kUnknownId || it == m_manifest.bitmaps.end() || !IsTrustedFile(it->second))
        return {};
    QImage image(QString::fromStdString(it->second));
    return image;
}

fw::BOOL SnapInItem::AddMenuCommand(fw::CFrameWnd* frame, QMenu* menu)
{
    QString text;
    // The snap-in is asked for its text id only when frame and menu exist. That call can set the
    // driver's failure flag, which LoadSnapIns tests afterwards.
    if (!frame || !menu || !LoadSnapInString(text, MenuTextId()))
        return FALSE;
    frame->AddCommandAction(menu, commandId, text);
    return TRUE;
}

fw::BOOL SnapInItem::AddToolBarButton(fw::CToolBar* toolBar, int imageSize)
{
    if (!toolBar)
        return FALSE;
    const std::int32_t id = BitmapId(imageSize);
    if (id == kUnknownId)
        return FALSE;
    QImage image = LoadSnapInBitmap(id);
    if (image.isNull())
        return FALSE;
    bitmap = image;
    fw::TBBUTTON button;
    // The button refers to its image by index, so the image has to be in the strip before the
    // button is added.
    button.iBitmap = AppendToolBarImage(toolBar, bitmap, imageSize);
    button.idCommand = static_cast<int>(commandId);
    button.fsState = fw::TBSTATE_ENABLED;
    button.fsStyle = fw::TBSTYLE_BUTTON;
    return toolBar->AddButtons(1, &button);
}

void SnapInItem::OnUpdateCommand(fw::CCmdUI* cmdUI)
{
    // Disabled is the starting point, so a missing or failed driver greys the command out without
    // a call.
    std::int32_t enabled = 0;
    if (driver && !driver->failed && com::FAILED(driver->CallLong(SnapInDriver::IsEnabled, &enabled)))
        enabled = 0;
    cmdUI->Enable(enabled != 0 ? TRUE : FALSE);
}

void SnapInItem::OnCommand(void* host)
{
    if (driver && !driver->failed)
        driver->CallOnCommand(host);
}

QString SnapInItem::StatusText()
{
    QString text;
    if (!driver || driver->failed || !LoadSnapInString(text, MessageTextId()))
        return {};
    // The message text holds two parts: "Opens the report\nReport" gives the status text "Opens
    // the report" and the tooltip "Report".
    return text.section(QLatin1Char('\n'), 0, 0);
}

QString SnapInItem::ToolTipText()
{
    QString text;
    if (!driver || driver->failed || !LoadSnapInString(text, MessageTextId()))
        return {};
    const qsizetype cut = text.indexOf(QLatin1Char('\n'));
    // Without a line break the whole text is the status part and the tooltip is empty.
    return cut < 0 ? QString() : text.mid(cut + 1);
}

// ---- loading ----

int LoadSnapIns(const SnapInHostFrame& host, std::vector<std::unique_ptr<SnapInItem>>& items)
{
    const int imageSize = kSnapInButtonImageSize;
    SnapInCatalog catalog(host.categories);
    QMenu* tools = nullptr;
    com::Guid classId;
    while (catalog.Next(classId)) {
        // The id follows the number of items already accepted, so a rejected snap-in leaves no
        // gap: with two accepted, the next one gets 60002. After 101 items the id would be 60101,
        // and the loop ends.
        const fw::UINT id = ID_SNAPIN_FIRST + static_cast<fw::UINT>(items.size());
        if (id > ID_SNAPIN_LAST)
            break; // the frame routes no further ids
        // Not tested for null, because Next() hands out only classes that are in the catalog's
        // list.
        const SnapInManifest* manifest = catalog.Find(classId);
        auto item = std::make_unique<SnapInItem>(*manifest, id);
        if (!item->driver)
            continue;
        std::int32_t supports = 0;
        if (com::FAILED(item->driver->CallLong(SnapInDriver::SupportsInterface, &supports)) || supports == 0)
            continue;
        // Both ids must be given, but their resources may still be missing from the manifest; such
        // a snap-in is kept without the menu item or button concerned.
        if (item->MenuTextId() == kUnknownId || item->BitmapId(imageSize) == kUnknownId || item->driver->failed)
            continue;
        // Made only when a snap-in has passed the checks above, so a folder without a usable one
        // adds no popup.
        if (!tools && host.createToolsMenu)
            tools = host.createToolsMenu();
        QAction* action = nullptr;
        // The item was just appended, so the last action is this snap-in's. It is remembered in
        // case it must be removed below.
        if (tools && item->AddMenuCommand(host.frame, tools) && !tools->actions().isEmpty())
            action = tools->actions().back();
        // The result is not needed: a missing image costs only the button, while a failed call
        // shows in the driver's flag tested next.
        item->AddToolBarButton(host.toolBar, imageSize);
        // Deleting the action also takes it out of the menu, and deleting null is harmless when no
        // item was added. The item is destroyed at continue, so its id goes to the next snap-in.
        if (item->driver->failed) {
            // An error during loading drops the snap-in with what it had added.
            delete action;
            if (host.toolBar)
                if (const int at = host.toolBar->CommandToIndex(id); at >= 0)
                    host.toolBar->DeleteButton(at);
            continue;
        }
        items.push_back(std::move(item));
    }
    return imageSize;
}

SnapInItem* FindSnapIn(const std::vector<std::unique_ptr<SnapInItem>>& items, fw::UINT id)
{
    if (id < ID_SNAPIN_FIRST || id > ID_SNAPIN_LAST)
        return nullptr;
    // Relies on LoadSnapIns giving ids by position: 60003 is items[3]. Removing or reordering
    // items would send commands to the wrong snap-in.
    const std::size_t index = id - ID_SNAPIN_FIRST;
    return index < items.size() ? items[index].get() : nullptr;
}

} // namespace app
