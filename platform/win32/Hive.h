// One registry hive: the key tree in memory, its text file, and the save that
// merges our changes into what other processes saved meanwhile. Not
// thread-safe by itself; the registry calls serialise access to it.
#pragma once

#include "platform/win32/Registry.h"

#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace win32 {

struct HiveValue
{
    std::string name; // as written by the creator
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

struct HiveKey
{
    std::string name;
    std::string keyClass;
    // Both keyed by the folded name, so lookups and enumeration ignore case.
    std::map<std::string, std::unique_ptr<HiveKey>> subKeys;
    std::map<std::string, HiveValue> values;

    HiveKey* Find(const std::string& name) const;
    HiveKey* Child(const std::string& name, const std::string& keyClass, bool* created);
};

// Names compare without regard to case (Unicode case folding).
std::string FoldName(const std::string& name);

class Hive
{
public:
    using Path = std::vector<std::string>; // key names from the root, as given

    explicit Hive(std::string filePath = {});

    // Reads the file (missing is an empty hive). A file that does not parse
    // is renamed aside and reported; the hive then starts empty.
    void Load();
    // Saves when changes are pending: under the lock file, re-reads the file
    // when another process replaced it since we read it, replays our pending
    // changes onto that, and writes it through a temporary file and a rename.
    DWORD Save();
    // Re-reads the file when another process replaced it (our pending changes
    // are kept on top). Cheap when nothing changed: one stat.
    void Refresh();
    bool HasPendingChanges() const { return !m_journal.empty(); }

    HiveKey* Root() { return m_root.get(); }
    HiveKey* Resolve(const Path& path) const;

    // Changes; each is applied now and journalled for the merge on save.
    HiveKey* CreateKey(const Path& path, const std::string& keyClass, bool* created);
    DWORD DeleteKey(const Path& path);
    DWORD SetValue(const Path& path, const std::string& name, DWORD type, const BYTE* data, DWORD size);
    DWORD DeleteValue(const Path& path, const std::string& name);

    const std::string& FilePath() const { return m_filePath; }
    // Path a damaged file was renamed to by the last Load or Save ("" if none).
    const std::string& DamagedFile() const { return m_damagedFile; }

    // The text form of a tree and its parser; false with a line number on bad text.
    static std::string Serialize(const HiveKey& root);
    static bool Parse(const std::string& text, HiveKey& root, int* badLine);

private:
    struct Change
    {
        enum Kind
        {
            CreateKeyOp,
            DeleteKeyOp,
            SetValueOp,
            DeleteValueOp
        } kind;
        Path path;
        std::string name; // value name or key class
        DWORD type = 0;
        std::vector<BYTE> data;
    };
    struct Signature
    {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const Signature&) const = default;
    };

    static DWORD Apply(HiveKey& root, const Change& change);
    Signature CurrentSignature() const;
    // Reads the file into a new tree; false when it does not parse.
    bool ReadFile(std::unique_ptr<HiveKey>& tree, Signature& signature, int* badLine) const;
    void SetAside(int badLine);
    void ReloadKeepingChanges();

    std::string m_filePath;
    std::unique_ptr<HiveKey> m_root;
    std::vector<Change> m_journal;
    Signature m_signature;
    std::string m_damagedFile;
};

} // namespace win32
