// Path helpers. Folder names carry a trailing "/" so callers can append names,
// as the Windows folder calls return them with a backslash.
#include "platform/win32/Paths.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace win32 {
namespace {

// Folds A to Z only, whatever the locale; the bytes of a UTF-8 letter outside ASCII pass through
// unchanged, so such letters must match exactly.
char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string WithSlash(std::string folder)
{
    // An empty folder becomes "/", the root, so a caller that means the current folder must pass
    // "." instead.
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/tmp";
}

std::string XdgFolder(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    // A relative value is ignored like an unset one. With HOME=/home/u and XDG_CONFIG_HOME=conf,
    // the result is "/home/u/.config/Quillan/".
    std::string base = (value && *value == '/') ? std::string(value) : HomeFolder() + "/" + fallbackBelowHome;
    std::string folder = WithSlash(base) + "Quillan/";
    CreateFolders(folder);
    return folder;
}

} // namespace

// Cuts at the last "/" and then at the last dot after it, so folder + name + extension gives the
// path back: "/a/b.tar.gz" becomes "/a/", "b.tar" and ".gz". A leading dot counts too: ".profile"
// has an empty name and the extension ".profile".
PathParts SplitPath(std::string_view path)
{
    PathParts parts;
    size_t slash = path.rfind('/');
    std::string_view file = path;
    if (slash != std::string_view::npos) {
        parts.folder = std::string(path.substr(0, slash + 1));
        file = path.substr(slash + 1);
    }
    size_t dot = file.rfind('.');
    if (dot != std::string_view::npos) {
        parts.name = std::string(file.substr(0, dot));
        parts.extension = std::string(file.substr(dot));
    } else {
        parts.name = std::string(file);
    }
    return parts;
}

std::string MakePath(std::string_view folder, std::string_view name, std::string_view extension)
{
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    if (!extension.empty()) {
        if (extension.front() != '.') path += '.';
        path += extension;
    }
    return path;
}

std::string FullPath(std::string_view path)
{
    if (path.empty()) return CurrentFolder();
    fs::path p(path);
    if (p.is_relative()) p = fs::path(CurrentFolder()) / p;
    // Works on the text alone: the path need not exist, and ".." after a symbolic link removes the
    // link's name rather than following it. CanonicalPath is the variant that resolves links.
    std::string out = p.lexically_normal().string();
    // lexically_normal keeps a trailing "/" of a folder; drop it unless the path named one.
    if (out.size() > 1 && out.back() == '/' && path.back() != '/') out.pop_back();
    return out;
}

std::string CanonicalPath(std::string_view path)
{
    std::error_code ec;
    fs::path canonical = fs::weakly_canonical(fs::path(FullPath(path)), ec);
    return ec ? FullPath(path) : canonical.string();
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

bool HasExtension(std::string_view path, std::string_view extension)
{
    std::string actual = SplitPath(path).extension;
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    // This must come before the substr(1) below, which throws on an empty view. A path without
    // extension matches only an empty one.
    if (actual.empty()) return extension.empty();
    return EqualsNoCase(std::string_view(actual).substr(1), extension);
}

std::string CurrentFolder()
{
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    return ec ? std::string("/") : WithSlash(cwd.string());
}

bool SetCurrentFolder(const std::string& folder)
{
    return ::chdir(folder.c_str()) == 0;
}

std::string ProgramPath()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramFolder()
{
    std::string exe = ProgramPath();
    return exe.empty() ? CurrentFolder() : SplitPath(exe).folder;
}

std::string ConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string DataFolder()
{
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::vector<std::string> ShareFolders()
{
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("LUMETRA_SHARE_DIR"); env && *env) candidates.push_back(WithSlash(env));
    // FullPath folds the "..": a program in "/opt/x/bin/" gives "/opt/x/share/lumetra", to which
    // the slash is added back.
    candidates.push_back(FullPath(ProgramFolder() + "../share/lumetra") + "/");
#ifdef LUMETRA_SOURCE_SHARE_DIR
    candidates.push_back(WithSlash(LUMETRA_SOURCE_SHARE_DIR));
#endif
    std::vector<std::string> folders;
    for (const std::string& c : candidates) {
        if (FolderExists(c)) folders.push_back(c);
    }
    return folders;
}

std::string FindDataFile(std::string_view name)
{
    // The user's data folder comes first, so a file there hides one of the same name in the share
    // folders. DataFolder also creates that folder if it can.
    std::string found = FindFileNoCase(DataFolder(), name);
    if (!found.empty()) return found;
    for (const std::string& folder : ShareFolders()) {
        found = FindFileNoCase(folder, name);
        if (!found.empty()) return found;
    }
    return {};
}

// An exact match wins without a scan; otherwise the first entry differing only in ASCII case is
// taken, in whatever order readdir gives. A folder can match as well, so callers needing a file
// must check, as LoadLibrary does.
std::string FindFileNoCase(const std::string& folder, std::string_view name)
{
    std::string base = WithSlash(folder.empty() ? std::string(".") : folder);
    std::string exact = base + std::string(name);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        if (EqualsNoCase(entry->d_name, name)) {
            found = base + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string ResolvePathNoCase(const std::string& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) == 0) return path;
    PathParts parts = SplitPath(path);
    // Only the last component is matched without case; the folders above it must be spelled
    // exactly. A miss returns the path unchanged.
    std::string found = FindFileNoCase(parts.folder, parts.name + parts.extension);
    return found.empty() ? path : found;
}

bool FileExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateFolders(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    // create_directories also returns false when the folder already exists, so success is judged
    // by whether the folder is there afterwards.
    return FolderExists(path);
}

} // namespace win32
