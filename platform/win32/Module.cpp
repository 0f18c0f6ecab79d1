// LoadLibrary and friends over dlopen. The outside libraries are looked for by
// their mapped file name beside the executable first, then in the added
// folders and in LUMETRA_MODULE_PATH, never through the system's search.
#include "platform/win32/Module.h"

#include "platform/win32/ErrorText.h"
#include "platform/win32/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <vector>

namespace win32 {
namespace {

std::mutex g_pathMutex;
std::vector<std::string> g_addedPaths;

std::vector<std::string> SearchFolders()
{
    std::vector<std::string> folders{ProgramFolder()};
    {
        std::lock_guard lock(g_pathMutex);
        folders.insert(folders.end(), g_addedPaths.begin(), g_addedPaths.end());
    }
    if (const char* env = std::getenv("LUMETRA_MODULE_PATH")) {
        std::string list(env);
        size_t start = 0;
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            std::string folder =
                list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!folder.empty()) folders.push_back(folder);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    return folders;
}

} // namespace

std::string ModuleFileName(const std::string& moduleName)
{
    PathParts parts = SplitPath(moduleName);
    std::string base = parts.name;
    // A name without extension means ".dll" to Windows; any other extension is kept out.
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (base.rfind("lib", 0) == 0 && HasExtension(moduleName, ".so")) return base + ".so";
    return "lib" + base + ".so";
}

void AddModuleSearchPath(const std::string& folder)
{
    std::lock_guard lock(g_pathMutex);
    if (std::find(g_addedPaths.begin(), g_addedPaths.end(), folder) == g_addedPaths.end())
        g_addedPaths.push_back(folder);
}

HMODULE LoadLibrary(const char* moduleName)
{
    if (!moduleName || !*moduleName) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    const std::string fileName = ModuleFileName(moduleName);
    // A name with a folder is looked for there only.
    const std::string given(moduleName);
    std::vector<std::string> folders = given.find('/') != std::string::npos
                                           ? std::vector<std::string>{SplitPath(given).folder}
                                           : SearchFolders();
    for (const std::string& folder : folders) {
        std::string path = FindFileNoCase(folder, fileName);
        if (path.empty() || !FileExists(path)) continue;
        // RTLD_NOW: a library with unresolved symbols fails here, not at the first call.
        void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            SetLastError(ERROR_SUCCESS);
            return handle;
        }
        // Say why on the diagnostic stream; the caller only sees the code.
        const char* why = ::dlerror();
        std::string text = why ? why : "";
        std::fprintf(stderr, "lumetra: cannot load %s: %s\n", path.c_str(), text.c_str());
        if (text.find("undefined symbol") != std::string::npos)
            SetLastError(ERROR_PROC_NOT_FOUND);
        else if (text.find("cannot open shared object") != std::string::npos)
            SetLastError(ERROR_MOD_NOT_FOUND);
        else
            SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* procName)
{
    if (!module || !procName) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    ::dlerror();
    void* symbol = ::dlsym(module, procName);
    if (!symbol || ::dlerror() != nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return symbol;
}

int FreeLibrary(HMODULE module)
{
    if (!module || ::dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

} // namespace win32
