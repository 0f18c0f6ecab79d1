// Path helpers in place of the Win32 path calls: splitting, full paths,
// extension compare, the program's folders and case-insensitive file lookup.
// Pure functions over the file system; safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace win32 {

// A path split as _splitpath does: folder with its trailing "/", name, and
// extension with its dot ("/a/b.c.kxd" -> "/a/", "b.c", ".kxd").
struct PathParts
{
    std::string folder;
    std::string name;
    std::string extension;
};
PathParts SplitPath(std::string_view path);
std::string MakePath(std::string_view folder, std::string_view name, std::string_view extension);

// The absolute, lexically normal form of a path ("." and ".." resolved, links kept).
std::string FullPath(std::string_view path);
// The path with symbolic links resolved where the file exists, else FullPath.
std::string CanonicalPath(std::string_view path);

// Case-insensitive (ASCII) comparison of a path's extension with ".kxd" or "kxd".
bool HasExtension(std::string_view path, std::string_view extension);
bool EqualsNoCase(std::string_view a, std::string_view b);

std::string CurrentFolder(); // with a trailing "/"
bool SetCurrentFolder(const std::string& folder);
std::string ProgramPath();   // the running executable
std::string ProgramFolder(); // its folder, with a trailing "/"

// $XDG_CONFIG_HOME/Quillan/ and $XDG_DATA_HOME/Quillan/ (defaults ~/.config
// and ~/.local/share), with a trailing "/"; created on first use.
std::string ConfigFolder();
std::string DataFolder();
// Folders searched for installed read-only files, in order: $LUMETRA_SHARE_DIR,
// <program folder>/../share/lumetra, and the source tree's share/ of a
// development build. Only existing folders are listed.
std::vector<std::string> ShareFolders();
// Where to read a data file named without a folder: the user's data folder,
// then the share folders (names found case-insensitively); "" when nowhere.
std::string FindDataFile(std::string_view name);

// The path of an existing entry of folder whose name equals name ignoring
// (ASCII) case; the exact name wins. "" when there is none.
std::string FindFileNoCase(const std::string& folder, std::string_view name);
// The path itself when it exists, else its file name looked up case-insensitively
// in its folder; the path unchanged when nothing matches.
std::string ResolvePathNoCase(const std::string& path);

bool FileExists(const std::string& path); // a file or anything but a folder
bool FolderExists(const std::string& path);
// Creates the folder and its parents; true when it exists afterwards.
bool CreateFolders(const std::string& path);

} // namespace win32
