// lumetra-reg: prints a registry hive (or one key of it) in the hive file's
// own text form, for users and tests. Reads only; runs on the main thread.
#include "platform/win32/Hive.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

using namespace win32;

namespace {

struct RootName
{
    // Either spelling selects the root on the command line; main compares both without regard to
    // case.
    const char* shortName;
    const char* longName;
    HKEY key;
};

const RootName kRoots[] = {
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
};

// The exit status 2 sets a wrong command line, or a request for help, apart from the 1 that main
// returns for a file or key it cannot read.
int Usage()
{
    std::fprintf(stderr,
                 "usage: lumetra-reg [HKCU|HKLM|HKCR] [key\\path]\n"
                 "       lumetra-reg --file <hive file>\n"
                 "Prints a hive of %s in its text form.\n",
                 ConfigFolder().c_str());
    return 2;
}

// Copies the open key and everything below it into a tree for printing.
void CopyKey(HKEY key, HiveKey& out)
{
    RegKey view(key);
    for (const std::string& name : view.ValueNames()) {
        DWORD type = 0, size = 0;
        // The first query only learns the size for the buffer. A value that cannot be queried is
        // left out and the rest of the key is still printed.
        if (view.QueryInfo(name, &type, &size) != ERROR_SUCCESS) continue;
        HiveValue value{name, type, std::vector<BYTE>(size)};
        RegQueryValueEx(key, name.c_str(), nullptr, &type, value.data.data(), &size);
        // The second query rewrote size with the bytes it delivered, so a value that shrank from
        // 12 to 8 bytes between the two calls is cut to 8.
        value.data.resize(size);
        // The map is keyed by the folded name, while the value itself keeps the name as it was
        // listed.
        out.values[FoldName(name)] = std::move(value);
    }
    for (const std::string& name : view.SubKeyNames()) {
        RegKey sub;
        // Tested before the child is added, so a subkey that cannot be opened leaves no empty
        // entry in the output.
        if (sub.Open(key, name, KEY_READ) != ERROR_SUCCESS) continue;
        HiveKey* child = out.Child(name, "", nullptr);
        char cls[1024];
        // Set again for each subkey, because the query overwrites it with the length of the class
        // name it found.
        DWORD clsSize = sizeof cls;
        if (RegQueryInfoKey(sub.Get(), cls, &clsSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr) == ERROR_SUCCESS)
            child->keyClass = cls;
        CopyKey(sub.Release(), *child);
    }
    view.Release(); // the caller owns the handle
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && (!std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "--help"))) return Usage();
    // Needs exactly three arguments; "--file" alone falls through to the root lookup, matches
    // nothing there and ends in Usage.
    if (argc == 3 && !std::strcmp(argv[1], "--file")) {
        std::ifstream in(argv[2], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "lumetra-reg: cannot read %s\n", argv[2]);
            return 1;
        }
        std::stringstream text;
        // An empty file inserts nothing, and Parse then gets an empty string.
        text << in.rdbuf();
        HiveKey root;
        int badLine = 0;
        if (!Hive::Parse(text.str(), root, &badLine)) {
            std::fprintf(stderr, "lumetra-reg: %s is damaged at line %d\n", argv[2], badLine);
            return 1;
        }
        // The parsed tree is written out again, so the output is the serializer's form of the hive
        // and not a byte copy of the file.
        std::fputs(Hive::Serialize(root).c_str(), stdout);
        return 0;
    }
    if (argc > 3) return Usage();
    HKEY root = HKEY_CURRENT_USER;
    if (argc >= 2) {
        // The default root is cleared first, so that an unknown name is seen as null after the
        // loop.
        root = nullptr;
        for (const RootName& r : kRoots) {
            if (EqualsNoCase(argv[1], r.shortName) || EqualsNoCase(argv[1], r.longName)) root = r.key;
        }
        if (!root) return Usage();
    }
    std::string path = argc == 3 ? argv[2] : "";
    RegKey key;
    if (LONG rc = key.Open(root, path, KEY_READ); rc != ERROR_SUCCESS) {
        std::fprintf(stderr, "lumetra-reg: %s: %s\n", path.c_str(),
                     SystemErrorText(static_cast<DWORD>(rc)).c_str());
        return 1;
    }
    // Print the key at its full depth so the output reads like the hive file.
    HiveKey top;
    HiveKey* at = &top;
    if (!path.empty()) {
        size_t start = 0;
        // For "Software\Foo" the first pass finds the backslash at 8, steps into "Software" and
        // sets start to 9; the second finds none, steps into "Foo" and stops.
        while (start <= path.size()) {
            size_t slash = path.find('\\', start);
            at = at->Child(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start),
                           "", nullptr);
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
    }
    CopyKey(key.Get(), *at);
    std::fputs(Hive::Serialize(top).c_str(), stdout);
    return 0;
}
