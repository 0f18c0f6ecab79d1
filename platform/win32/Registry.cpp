// The registry calls over three hives loaded on first use. One mutex guards
// all of them; handles remember their key by path, so a hive re-read from its
// file (another process saved) keeps every open handle valid.
#include "platform/win32/Registry.h"

#include "platform/win32/Hive.h"
#include "platform/win32/Paths.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace win32 {
namespace {

// Implements the Win32 registry calls on hives kept in memory and stored as files in the
// configuration folder. A call on a key locks the shared state, turns its handle into a hive and a
// path, finds the key afresh and passes its code through Result. RegOpenKeyEx and RegCreateKeyEx
// also refresh the hive from its file and add the new handle to the table. Changes wait in memory
// until a key of that hive is closed, a flush or unload saves them, or the program ends.
// RegHoldSaves suspends the saves, and failed saves and damaged files are remembered for later
// queries.
constexpr const char* kHiveFiles[] = {"HKEY_CLASSES_ROOT.hive", "HKEY_CURRENT_USER.hive",
                                      "HKEY_LOCAL_MACHINE.hive"};
// The position in kHiveFiles is the low part of the root handle: the Win32 value 0x80000001 of
// HKEY_CURRENT_USER gives index 1. The list has to keep that order.
constexpr int kHiveCount = 3;
constexpr std::uintptr_t kFirstHandle = 0x1000;

// What an open handle remembers. The path runs from the hive's root and is empty for the root
// itself; access is the mask asked for at opening.
struct KeyHandle
{
    int hive = 0;
    Hive::Path path;
    REGSAM access = KEY_ALL_ACCESS;
};

// Everything the registry calls share. Apart from the destructor the methods do not lock: the
// caller holds mutex, and locking it again in here would block, as std::mutex is not recursive.
class RegistryState
{
public:
    ~RegistryState()
    {
        // Exit: save what is pending. Nothing can be reported any more, so a
        // configuration folder removed before us (tests) stays quiet.
        std::lock_guard lock(mutex);
        for (auto& hive : hives) {
            if (hive) hive->Save();
        }
    }

    // The index must be below kHiveCount. The first use builds the hive and loads its file; later
    // calls return the same object until RegUnloadHives drops it.
    Hive& HiveAt(int index)
    {
        if (!hives[index]) {
            hives[index] = std::make_unique<Hive>(ConfigFolder() + kHiveFiles[index]);
            hives[index]->Load();
            NoteDamage(index);
        }
        return *hives[index];
    }

    // The hive and path a handle stands for; false for unknown handles.
    bool Lookup(HKEY key, KeyHandle& out)
    {
        auto value = reinterpret_cast<std::uintptr_t>(key);
        // Root handles are recognised by their value and are not in the table; 0x80000002 becomes
        // hive 2 with an empty path and full access.
        if (value >= 0x80000000u && value < 0x80000000u + kHiveCount) {
            out = KeyHandle{static_cast<int>(value - 0x80000000u), {}, KEY_ALL_ACCESS};
            return true;
        }
        auto it = handles.find(value);
        if (it == handles.end()) return false;
        out = it->second;
        return true;
    }

    HKEY AddHandle(KeyHandle handle)
    {
        // Numbers are not reused, not even after RegUnloadHives, so a stale handle does not turn
        // into another key.
        std::uintptr_t id = nextHandle++;
        handles.emplace(id, std::move(handle));
        return reinterpret_cast<HKEY>(id);
    }

    DWORD SaveHive(int index)
    {
        // A hive that is not loaded has nothing to save, and during a hold the call reports
        // success without writing.
        if (!hives[index] || holding) return ERROR_SUCCESS;
        DWORD rc = hives[index]->Save();
        if (rc != ERROR_SUCCESS)
            std::fprintf(stderr, "lumetra: cannot save registry file %s: %s\n",
                         hives[index]->FilePath().c_str(), SystemErrorText(rc).c_str());
        // Stored on success too, which clears an earlier failure.
        failed[index] = rc;
        NoteDamage(index);
        return rc;
    }

    // A hive's file newly set aside becomes the report (once: a hive keeps its last one).
    void NoteDamage(int index)
    {
        const std::string& file = hives[index]->DamagedFile();
        if (file.empty() || file == noted[index]) return;
        // This stays set after the report is taken, so the same file is not reported twice.
        noted[index] = file;
        damaged = file;
    }

    std::mutex mutex;
    std::unique_ptr<Hive> hives[kHiveCount];
    std::string noted[kHiveCount];
    DWORD failed[kHiveCount] = {};
    std::map<std::uintptr_t, KeyHandle> handles;
    std::uintptr_t nextHandle = kFirstHandle;
    std::string damaged;
    // A flag, not a count: one RegHoldSaves(false) ends the hold however many calls set it.
    bool holding = false;
};

RegistryState& State()
{
    static RegistryState state;
    return state;
}

// Splits "a\b\c" into names; empty names inside the path are refused.
bool SplitSubKey(const char* subKey, Hive::Path& path)
{
    // A null or empty sub-key adds no names and so stands for the key itself.
    if (!subKey) return true;
    std::string text(subKey);
    size_t start = 0;
    while (start < text.size()) {
        size_t slash = text.find('\\', start);
        std::string name = text.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A single backslash at the end is accepted, since the loop stops after it. A leading or
        // doubled one yields an empty name and fails, with the earlier names already in path.
        if (name.empty() || name.size() > MAX_KEY_NAME) return false;
        path.push_back(name);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// Copies a name into a caller's buffer of *size characters (room for the zero).
LONG CopyName(const std::string& name, char* buffer, DWORD* size)
{
    if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    if (!buffer) {
        *size = static_cast<DWORD>(name.size());
        return ERROR_SUCCESS;
    }
    // The size counts the zero on the way in but not on the way out: "abc" needs 4 and reports 3,
    // both when copied and when it does not fit.
    if (name.size() + 1 > *size) {
        *size = static_cast<DWORD>(name.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG CopyData(const std::vector<BYTE>& data, BYTE* buffer, DWORD* size)
{
    if (!size) return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    // Nothing is copied when the data does not fit: 6 bytes for a buffer of 4 set the size to 6. A
    // null buffer just asks for the size and succeeds.
    if (buffer && data.size() > *size) {
        *size = static_cast<DWORD>(data.size());
        return ERROR_MORE_DATA;
    }
    if (buffer && !data.empty()) std::memcpy(buffer, data.data(), data.size());
    *size = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

// The pointers lead into the hive and are found anew by each call; they must not be used once the
// lock is released.
struct Resolved
{
    KeyHandle handle;
    Hive* hive = nullptr;
    HiveKey* key = nullptr;
};

// Finds the key of a handle; ERROR_INVALID_HANDLE or ERROR_KEY_DELETED when gone.
LONG ResolveHandle(RegistryState& state, HKEY key, Resolved& out)
{
    if (!state.Lookup(key, out.handle)) return ERROR_INVALID_HANDLE;
    out.hive = &state.HiveAt(out.handle.hive);
    out.key = out.hive->Resolve(out.handle.path);
    return out.key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

LONG Result(LONG rc)
{
    // Success is recorded as well, so an older error does not linger after a call that worked.
    SetLastError(static_cast<DWORD>(rc));
    return rc;
}

} // namespace

LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD, REGSAM access, HKEY* result)
{
    if (!result) return Result(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    KeyHandle handle;
    if (!state.Lookup(key, handle)) return Result(ERROR_INVALID_HANDLE);
    Hive::Path relative;
    if (!SplitSubKey(subKey, relative)) return Result(ERROR_INVALID_PARAMETER);
    Hive& hive = state.HiveAt(handle.hive);
    // Picks up what another process has saved before the path is looked up; the calls on values
    // and existing handles skip this step.
    hive.Refresh();
    // The handle's own key is tested before the names are added, to tell a deleted parent
    // (ERROR_KEY_DELETED) from a missing sub-key (ERROR_FILE_NOT_FOUND).
    if (!hive.Resolve(handle.path)) return Result(ERROR_KEY_DELETED);
    handle.path.insert(handle.path.end(), relative.begin(), relative.end());
    if (!hive.Resolve(handle.path)) return Result(ERROR_FILE_NOT_FOUND);
    handle.access = access;
    *result = state.AddHandle(std::move(handle));
    return Result(ERROR_SUCCESS);
}

LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD, const char* keyClass, DWORD, REGSAM access, void*,
                    HKEY* result, DWORD* disposition)
{
    if (!result) return Result(ERROR_INVALID_PARAMETER);
    *result = nullptr;
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    KeyHandle handle;
    if (!state.Lookup(key, handle)) return Result(ERROR_INVALID_HANDLE);
    Hive::Path relative;
    if (!SplitSubKey(subKey, relative)) return Result(ERROR_INVALID_PARAMETER);
    Hive& hive = state.HiveAt(handle.hive);
    hive.Refresh();
    if (!hive.Resolve(handle.path)) return Result(ERROR_KEY_DELETED);
    handle.path.insert(handle.path.end(), relative.begin(), relative.end());
    bool created = false;
    if (!hive.Resolve(handle.path)) {
        // The handle still carries the parent's access here; the requested mask replaces it
        // further down. The right is needed just for creating, so an existing key opens without
        // it.
        if (!(handle.access & KEY_CREATE_SUB_KEY)) return Result(ERROR_ACCESS_DENIED);
        hive.CreateKey(handle.path, keyClass ? keyClass : "", &created);
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    handle.access = access;
    *result = state.AddHandle(std::move(handle));
    return Result(ERROR_SUCCESS);
}

LONG RegCloseKey(HKEY key)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    KeyHandle handle;
    if (!state.Lookup(key, handle)) return Result(ERROR_INVALID_HANDLE);
    // A root handle passes Lookup but has no table entry, so erasing it changes nothing and
    // closing it succeeds.
    state.handles.erase(reinterpret_cast<std::uintptr_t>(key));
    // The array is read directly so that closing does not load a hive. A failed save is not
    // returned here; RegFailedSaves tells of it.
    if (state.hives[handle.hive] && state.hives[handle.hive]->HasPendingChanges())
        state.SaveHive(handle.hive);
    return Result(ERROR_SUCCESS);
}

LONG RegDeleteKey(HKEY key, const char* subKey)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    Hive::Path relative;
    if (!SplitSubKey(subKey, relative)) return Result(ERROR_INVALID_PARAMETER);
    Hive::Path path = r.handle.path;
    path.insert(path.end(), relative.begin(), relative.end());
    // An empty path means the hive's root, which cannot be deleted.
    if (path.empty()) return Result(ERROR_ACCESS_DENIED);
    HiveKey* target = r.hive->Resolve(path);
    if (!target) return Result(ERROR_FILE_NOT_FOUND);
    // As in Win32, a key that still has sub-keys is refused, so a tree has to be deleted from its
    // leaves up.
    if (!target->subKeys.empty()) return Result(ERROR_ACCESS_DENIED);
    return Result(static_cast<LONG>(r.hive->DeleteKey(path)));
}

LONG RegDeleteValue(HKEY key, const char* valueName)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    if (!(r.handle.access & KEY_SET_VALUE)) return Result(ERROR_ACCESS_DENIED);
    return Result(static_cast<LONG>(r.hive->DeleteValue(r.handle.path, valueName ? valueName : "")));
}

LONG RegSetValueEx(HKEY key, const char* valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    // Null data is accepted together with a size of 0.
    if (!data && size) return Result(ERROR_NOACCESS);
    std::string name = valueName ? valueName : "";
    if (name.size() > MAX_VALUE_NAME) return Result(ERROR_INVALID_PARAMETER);
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    if (!(r.handle.access & KEY_SET_VALUE)) return Result(ERROR_ACCESS_DENIED);
    return Result(static_cast<LONG>(r.hive->SetValue(r.handle.path, name, type, data, size)));
}

LONG RegQueryValueEx(HKEY key, const char* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size) return Result(ERROR_INVALID_PARAMETER);
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    if (!(r.handle.access & KEY_QUERY_VALUE)) return Result(ERROR_ACCESS_DENIED);
    // Values are keyed by their folded name, so the name asked for is folded the same way before
    // the lookup.
    auto it = r.key->values.find(FoldName(valueName ? valueName : ""));
    if (it == r.key->values.end()) return Result(ERROR_FILE_NOT_FOUND);
    // Set before the copy, so the type is known even with ERROR_MORE_DATA or a null buffer, as
    // RegKey::QueryInfo needs.
    if (type) *type = it->second.type;
    return Result(CopyData(it->second.data, data, size));
}

LONG RegEnumKeyEx(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, char* keyClass,
                  DWORD* classSize, void*)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    if (!(r.handle.access & KEY_ENUMERATE_SUB_KEYS)) return Result(ERROR_ACCESS_DENIED);
    // Reaching the end is how a walk over the sub-keys stops. The index is a position at this
    // moment: adding or deleting keys between calls can shift it, so names may be missed or seen
    // twice.
    if (index >= r.key->subKeys.size()) return Result(ERROR_NO_MORE_ITEMS);
    auto it = std::next(r.key->subKeys.begin(), index);
    if (!name || !nameSize) return Result(ERROR_INVALID_PARAMETER);
    if (LONG rc = CopyName(it->second->name, name, nameSize); rc != ERROR_SUCCESS) return Result(rc);
    if (classSize) return Result(CopyName(it->second->keyClass, keyClass, classSize));
    return Result(ERROR_SUCCESS);
}

LONG RegEnumValue(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD*, DWORD* type, BYTE* data,
                  DWORD* dataSize)
{
    if (data && !dataSize) return Result(ERROR_INVALID_PARAMETER);
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    if (!(r.handle.access & KEY_QUERY_VALUE)) return Result(ERROR_ACCESS_DENIED);
    if (index >= r.key->values.size()) return Result(ERROR_NO_MORE_ITEMS);
    const HiveValue& value = std::next(r.key->values.begin(), index)->second;
    if (!name || !nameSize) return Result(ERROR_INVALID_PARAMETER);
    // The name is copied first; if the data then does not fit, name and type are already filled in
    // when ERROR_MORE_DATA comes back.
    if (LONG rc = CopyName(value.name, name, nameSize); rc != ERROR_SUCCESS) return Result(rc);
    if (type) *type = value.type;
    return Result(CopyData(value.data, data, dataSize));
}

LONG RegQueryInfoKey(HKEY key, char* keyClass, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                     DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                     DWORD* securityDescriptor, void*)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    Resolved r;
    if (LONG rc = ResolveHandle(state, key, r); rc != ERROR_SUCCESS) return Result(rc);
    // Name and class lengths leave out the zero, so a buffer for them needs one place more; the
    // data length is in bytes.
    DWORD longestKey = 0, longestClass = 0, longestName = 0, longestData = 0;
    for (const auto& [folded, sub] : r.key->subKeys) {
        longestKey = std::max(longestKey, static_cast<DWORD>(sub->name.size()));
        longestClass = std::max(longestClass, static_cast<DWORD>(sub->keyClass.size()));
    }
    for (const auto& [folded, value] : r.key->values) {
        longestName = std::max(longestName, static_cast<DWORD>(value.name.size()));
        longestData = std::max(longestData, static_cast<DWORD>(value.data.size()));
    }
    if (subKeys) *subKeys = static_cast<DWORD>(r.key->subKeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = longestKey;
    if (maxClassLen) *maxClassLen = longestClass;
    if (values) *values = static_cast<DWORD>(r.key->values.size());
    if (maxValueNameLen) *maxValueNameLen = longestName;
    if (maxValueLen) *maxValueLen = longestData;
    if (securityDescriptor) *securityDescriptor = 0;
    if (classSize) return Result(CopyName(r.key->keyClass, keyClass, classSize));
    return Result(ERROR_SUCCESS);
}

LONG RegFlushKey(HKEY key)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    KeyHandle handle;
    if (!state.Lookup(key, handle)) return Result(ERROR_INVALID_HANDLE);
    state.HiveAt(handle.hive);
    return Result(static_cast<LONG>(state.SaveHive(handle.hive)));
}

void RegFlushAll()
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // No code is returned: a failure is kept for RegFailedSaves and the remaining hives are still
    // tried.
    for (int i = 0; i < kHiveCount; ++i)
        state.SaveHive(i);
}

void RegHoldSaves(bool hold)
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // The flag has to fall before the saves below, since SaveHive does nothing while it is set.
    state.holding = hold;
    if (hold) return;
    for (int i = 0; i < kHiveCount; ++i)
        state.SaveHive(i);
}

void RegUnloadHives()
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    state.holding = false;
    for (int i = 0; i < kHiveCount; ++i) {
        // Saving comes before the reset, which drops the hive with its unsaved changes. A later
        // use loads the file again.
        state.SaveHive(i);
        state.hives[i].reset();
        // After this a damaged file met on reloading counts as new; a report already waiting is
        // kept.
        state.noted[i].clear();
        state.failed[i] = ERROR_SUCCESS;
    }
    // Handles opened earlier now give ERROR_INVALID_HANDLE, while the root handles go on working.
    state.handles.clear();
}

// Lists the loaded hives whose latest save failed; a later good save takes a hive off the list.
std::vector<RegSaveFailure> RegFailedSaves()
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    std::vector<RegSaveFailure> failures;
    for (int i = 0; i < kHiveCount; ++i)
        if (state.hives[i] && state.failed[i] != ERROR_SUCCESS)
            failures.push_back({state.hives[i]->FilePath(), state.failed[i]});
    return failures;
}

std::string RegDamagedHiveReport()
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    return state.damaged;
}

std::string RegTakeDamagedHiveReport()
{
    RegistryState& state = State();
    std::lock_guard lock(state.mutex);
    // The report is read and emptied under one lock, so two callers cannot both take it.
    return std::exchange(state.damaged, std::string());
}

} // namespace win32
