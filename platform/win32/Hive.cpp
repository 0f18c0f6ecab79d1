// Hive files are UTF-8 text, one key per "[path]" line followed by its values;
// see docs/win32.md. Saves take an flock on "<file>.lock" so that two
// processes merge instead of overwriting each other.
#include "platform/win32/Hive.h"

#include "platform/win32/CLocale.h"
#include "platform/win32/SafeFileWriter.h"

#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {
namespace {

// Keeps a tree of registry keys in memory and stores it as line-based text. Changes go straight
// into the tree and, once they succeed, into m_journal; Save writes the whole tree under a lock
// and then empties the journal. A signature of the file (device, inode, size, time) shows whether
// another process has replaced it; if so, the file is read afresh and the journal replayed on top.
// Parse accepts what Serialize writes, and one bad line condemns the file, which is then renamed
// aside rather than deleted.
constexpr const char* kHeader = "LUMETRA-HIVE 1";
constexpr const char* kTrailer = "END";

// ---- text escapes --------------------------------------------------------

void AppendQuoted(std::string& out, const std::string& text)
{
    // Control characters are escaped because Parse cuts the text at newlines before it looks at
    // quotes: a raw newline in a value would split its line. Bytes from 0x80 up pass unchanged,
    // which leaves UTF-8 readable.
    out += '"';
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F)
                out += FormatC("\\x%02x", c);
            else
                out += static_cast<char>(c);
        }
    }
    out += '"';
}

int HexDigit(char c)
{
    // Returns 0 to 15, or -1 for a character that is no hex digit; callers test for the negative
    // before combining digits.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at pos; pos ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t& pos, std::string& out)
{
    // Succeeds at the closing quote and leaves whatever follows for the caller to judge. On
    // failure out may hold part of the text.
    if (pos >= line.size() || line[pos] != '"') return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        char c = line[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= line.size()) return false;
        char e = line[pos++];
        switch (e) {
        case '\\':
            out += '\\';
            break;
        case '"':
            out += '"';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            // Both digits must be on the line before they are read. "\x1b" gives 1 * 16 + 11 = 27.
            if (pos + 2 > line.size()) return false;
            int hi = HexDigit(line[pos]), lo = HexDigit(line[pos + 1]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            pos += 2;
            break;
        }
        default:
            // An unknown escape fails the line instead of being passed through, so damage does not
            // turn into a slightly different value.
            return false;
        }
    }
    return false;
}

// Key names in "[a\b]" lines: "%" and control characters as %XX, since a
// name may hold anything but a backslash.
std::string EscapeKeyName(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        // "%" itself is escaped so that decoding is unambiguous: "50%" is written "50%25". A "]"
        // needs no escape, since Parse takes the last character of the line as the closing
        // bracket.
        if (c == '%' || c < 0x20 || c == 0x7F)
            out += FormatC("%%%02X", c);
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool UnescapeKeyName(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Two digits must follow the "%". In "%41" i + 2 is 2 and the size 3, which passes and
        // gives "A"; "%4" has size 2 and fails.
        if (i + 2 >= text.size()) return false;
        int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // No caller can name a key holding a NUL: enumerated, it would open another key
    // (or the key itself, and a tree walk would never end).
    return out.find('\0') == std::string::npos;
}

void AppendHex(std::string& out, const std::vector<BYTE>& data)
{
    for (size_t i = 0; i < data.size(); ++i) {
        // Commas stand between bytes, not after them: 1 and 255 become "01,ff".
        if (i) out += ',';
        out += FormatC("%02x", data[i]);
    }
}

bool ParseHex(const std::string& text, std::vector<BYTE>& data)
{
    data.clear();
    size_t i = 0;
    // Empty text skips the loop and is valid: it stands for a value with no bytes.
    while (i < text.size()) {
        if (i + 2 > text.size()) return false;
        int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        data.push_back(static_cast<BYTE>(hi * 16 + lo));
        i += 2;
        if (i < text.size()) {
            if (text[i] != ',') return false;
            ++i;
            // A comma promises another byte, so one at the very end is an error.
            if (i == text.size()) return false;
        }
    }
    return true;
}

// A text value is written readably when it is one zero-terminated string.
bool IsPlainText(const std::vector<BYTE>& data)
{
    // Data that is empty or lacks its terminator goes out as hex instead, so that it comes back
    // byte for byte.
    if (data.empty() || data.back() != 0) return false;
    for (size_t i = 0; i + 1 < data.size(); ++i) {
        if (data[i] == 0) return false;
    }
    return true;
}

void SerializeKey(const HiveKey& key, const std::string& path, std::string& out)
{
    // A key's own line and values come before its subkeys, and each line carries the full path, so
    // the reader needs no nesting. A key without values still gets its line and survives a save.
    if (!path.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        if (!key.keyClass.empty()) {
            out += "class=";
            AppendQuoted(out, key.keyClass);
            out += '\n';
        }
    } else if (!key.values.empty()) {
        // "[]" is the root, written when it has values of its own.
        out += "[]\n";
    }
    // The original spelling is written; the folded map key is worked out again on reading.
    for (const auto& [folded, value] : key.values) {
        AppendQuoted(out, value.name);
        out += '=';
        if ((value.type == REG_SZ || value.type == REG_EXPAND_SZ) && IsPlainText(value.data)) {
            out += value.type == REG_SZ ? "sz:" : "expand:";
            // The terminating zero is dropped here and put back by ParseValueLine.
            AppendQuoted(out, std::string(value.data.begin(), value.data.end() - 1));
        } else if (value.type == REG_DWORD && value.data.size() == 4) {
            // The bytes are taken as little-endian whatever the machine: 10 27 00 00 becomes
            // dword:00002710. A REG_DWORD of another length falls through to the hex form, which
            // keeps its odd size.
            DWORD v = static_cast<DWORD>(value.data[0]) | static_cast<DWORD>(value.data[1]) << 8 |
                      static_cast<DWORD>(value.data[2]) << 16 | static_cast<DWORD>(value.data[3]) << 24;
            out += FormatC("dword:%08x", v);
        } else {
            // Types without a readable form carry their number in decimal, as in "hex(7):". Text
            // values that are not plain come here too and keep their type that way.
            out += value.type == REG_BINARY ? std::string("hex:") : FormatC("hex(%u):", value.type);
            AppendHex(out, value.data);
        }
        out += '\n';
    }
    for (const auto& [folded, sub] : key.subKeys)
        SerializeKey(*sub, path.empty() ? EscapeKeyName(sub->name) : path + "\\" + EscapeKeyName(sub->name),
                     out);
}

bool ParseValueLine(const std::string& line, HiveKey& key)
{
    // Reads one "name"=data line into key. The value is built in a local and stored at the end, so
    // a bad line leaves the key unchanged.
    size_t pos = 0;
    std::string name;
    if (!ReadQuoted(line, pos, name) || pos >= line.size() || line[pos] != '=') return false;
    if (name.find('\0') != std::string::npos) return false; // no caller could name it
    ++pos;
    std::string rest = line.substr(pos);
    HiveValue value;
    value.name = name;
    auto startsWith = [&](const char* prefix) { return rest.rfind(prefix, 0) == 0; };
    if (startsWith("sz:") || startsWith("expand:")) {
        value.type = startsWith("sz:") ? REG_SZ : REG_EXPAND_SZ;
        // Starts after the colon, at the opening quote. Requiring p to end at the end of the line
        // rejects trailing text.
        size_t p = rest.find(':') + 1;
        std::string text;
        if (!ReadQuoted(rest, p, text) || p != rest.size()) return false;
        value.data.assign(text.begin(), text.end());
        value.data.push_back(0);
    } else if (startsWith("dword:")) {
        std::string digits = rest.substr(6);
        // Exactly eight digits, as written; that also means v cannot overflow.
        if (digits.size() != 8) return false;
        DWORD v = 0;
        for (char c : digits) {
            int d = HexDigit(c);
            if (d < 0) return false;
            v = v << 4 | static_cast<DWORD>(d);
        }
        value.type = REG_DWORD;
        // Lowest byte first, the reverse of the packing in SerializeKey.
        value.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                      static_cast<BYTE>(v >> 24)};
    } else if (startsWith("hex:")) {
        value.type = REG_BINARY;
        if (!ParseHex(rest.substr(4), value.data)) return false;
    } else if (startsWith("hex(")) {
        size_t close = rest.find("):");
        if (close == std::string::npos) return false;
        std::optional<long long> type = ParseIntC(rest.substr(4, close - 4));
        // Checked before the cast, which would otherwise wrap a number beyond 32 bits into some
        // other type.
        if (!type || *type < 0 || *type > 0xFFFFFFFFll) return false;
        value.type = static_cast<DWORD>(*type);
        if (!ParseHex(rest.substr(close + 2), value.data)) return false;
    } else {
        return false;
    }
    // Names that differ in case alone share one entry, so the later of two such lines wins.
    key.values[FoldName(name)] = std::move(value);
    return true;
}

} // namespace

// ---- keys -----------------------------------------------------------------

std::string FoldName(const std::string& name)
{
    // Pure ASCII names are folded in place without building a QString. One byte from 0x80 up sends
    // the whole original name through Unicode case folding. Map lookups depend on this function,
    // so names must be folded the same way when stored and when sought.
    bool ascii = true;
    std::string folded = name;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80)
            ascii = false;
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (ascii) return folded;
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

HiveKey* HiveKey::Find(const std::string& name) const
{
    // The pointer returned still belongs to the tree; it is good until the key is deleted or the
    // tree is replaced.
    auto it = subKeys.find(FoldName(name));
    return it == subKeys.end() ? nullptr : it->second.get();
}

HiveKey* HiveKey::Child(const std::string& name, const std::string& newClass, bool* created)
{
    // Finds the subkey or makes it. An existing key keeps its spelling and its class; newClass
    // counts for a new one alone.
    std::string folded = FoldName(name);
    auto it = subKeys.find(folded);
    if (it != subKeys.end()) {
        if (created) *created = false;
        return it->second.get();
    }
    auto key = std::make_unique<HiveKey>();
    key->name = name;
    key->keyClass = newClass;
    // Taken before the unique_ptr moves into the map. The key itself stays where it is on the
    // heap, so the pointer holds.
    HiveKey* raw = key.get();
    subKeys.emplace(folded, std::move(key));
    if (created) *created = true;
    return raw;
}

// ---- hive -----------------------------------------------------------------

Hive::Hive(std::string filePath) : m_filePath(std::move(filePath)), m_root(std::make_unique<HiveKey>()) {}

HiveKey* Hive::Resolve(const Path& path) const
{
    // An empty path names the root, so that lookup cannot fail.
    HiveKey* key = m_root.get();
    for (const std::string& name : path) {
        key = key->Find(name);
        if (!key) return nullptr;
    }
    return key;
}

DWORD Hive::Apply(HiveKey& root, const Change& change)
{
    // Carries out one change on the tree it is given: m_root for a fresh change, or a newly read
    // tree when the journal is replayed.
    HiveKey* key = &root;
    // Creating a key or setting a value makes missing keys along the path; deletions stop with
    // ERROR_FILE_NOT_FOUND instead.
    const bool creates = change.kind == Change::CreateKeyOp || change.kind == Change::SetValueOp;
    for (size_t i = 0; i < change.path.size(); ++i) {
        const bool last = i + 1 == change.path.size();
        // Only the last key of a CreateKeyOp gets the class, which travels in change.name. Parents
        // made on the way have none.
        if (creates)
            key = key->Child(change.path[i], last && change.kind == Change::CreateKeyOp ? change.name : "",
                             nullptr);
        else if (!(key = key->Find(change.path[i])))
            return ERROR_FILE_NOT_FOUND;
    }
    switch (change.kind) {
    case Change::CreateKeyOp:
        return ERROR_SUCCESS;
    case Change::SetValueOp: {
        HiveValue& value = key->values[FoldName(change.name)];
        // A new entry has an empty name and takes the caller's. An existing value keeps its first
        // spelling when the new one differs in case alone.
        if (value.name.empty() || FoldName(value.name) != FoldName(change.name)) value.name = change.name;
        value.type = change.type;
        value.data = change.data;
        return ERROR_SUCCESS;
    }
    case Change::DeleteValueOp:
        return key->values.erase(FoldName(change.name)) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    case Change::DeleteKeyOp: {
        // The root is never deleted, and it has no parent to be erased from.
        if (change.path.empty()) return ERROR_ACCESS_DENIED;
        // The loop above has already found the whole path, so these lookups cannot return null.
        HiveKey* parent = &root;
        for (size_t i = 0; i + 1 < change.path.size(); ++i)
            parent = parent->Find(change.path[i]);
        // A key with subkeys is refused; its values, in contrast, go with it.
        if (!key->subKeys.empty()) return ERROR_ACCESS_DENIED;
        parent->subKeys.erase(FoldName(change.path.back()));
        return ERROR_SUCCESS;
    }
    }
    return ERROR_INVALID_PARAMETER;
}

HiveKey* Hive::CreateKey(const Path& path, const std::string& keyClass, bool* created)
{
    // Works on the tree directly instead of through Apply, because the caller wants the key and
    // needs to know whether it is new.
    bool anyCreated = false;
    HiveKey* key = m_root.get();
    for (size_t i = 0; i < path.size(); ++i) {
        bool made = false;
        key = key->Child(path[i], i + 1 == path.size() ? keyClass : "", &made);
        anyCreated = anyCreated || made;
    }
    // Opening a key that exists leaves no entry, so it does not cause a save.
    if (anyCreated) m_journal.push_back({Change::CreateKeyOp, path, keyClass, 0, {}});
    // Once one key on the path is new, those below it are new as well, so anyCreated also tells
    // whether the last one was made.
    if (created) *created = anyCreated && !path.empty();
    return key;
}

DWORD Hive::DeleteKey(const Path& path)
{
    Change change{Change::DeleteKeyOp, path, {}, 0, {}};
    DWORD rc = Apply(*m_root, change);
    // Journalled after success alone, so a refused deletion is not replayed on another process's
    // tree later.
    if (rc == ERROR_SUCCESS) m_journal.push_back(std::move(change));
    return rc;
}

DWORD Hive::SetValue(const Path& path, const std::string& name, DWORD type, const BYTE* data, DWORD size)
{
    // A value set to what it holds, in a file nobody replaced since we read it, is no
    // change: no save rewrites the file with what it already says.
    if (const HiveKey* key = Resolve(path)) {
        const auto it = key->values.find(FoldName(name));
        // The signature comes last because it costs a stat call that a differing value makes
        // needless. If the file has been replaced, the value is journalled even though it is equal
        // here, so that it also wins in the merged tree.
        if (it != key->values.end() && it->second.name == name && it->second.type == type &&
            it->second.data.size() == size && std::equal(data, data + size, it->second.data.begin()) &&
            CurrentSignature() == m_signature)
            return ERROR_SUCCESS;
    }
    // The bytes are copied, since the journal outlives the caller's buffer.
    Change change{Change::SetValueOp, path, name, type, std::vector<BYTE>(data, data + size)};
    DWORD rc = Apply(*m_root, change);
    if (rc == ERROR_SUCCESS) m_journal.push_back(std::move(change));
    return rc;
}

DWORD Hive::DeleteValue(const Path& path, const std::string& name)
{
    Change change{Change::DeleteValueOp, path, name, 0, {}};
    DWORD rc = Apply(*m_root, change);
    if (rc == ERROR_SUCCESS) m_journal.push_back(std::move(change));
    return rc;
}

std::string Hive::Serialize(const HiveKey& root)
{
    std::string out = std::string(kHeader) + "\n";
    SerializeKey(root, {}, out);
    // The last line proves the file complete: Parse rejects text without it, so a file cut short
    // is noticed.
    out += kTrailer;
    out += '\n';
    return out;
}

bool Hive::Parse(const std::string& text, HiveKey& root, int* badLine)
{
    // Value and class lines apply to this key; before the first "[...]" line that is the root.
    HiveKey* current = &root;
    bool sawHeader = false, sawTrailer = false;
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a newline is still read; start then lies past the end and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Accepts files whose line ends became CRLF in an editor.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        auto fail = [&] {
            if (badLine) *badLine = lineNumber;
            return false;
        };
        if (!sawHeader) {
            if (line != kHeader) return fail();
            sawHeader = true;
            continue;
        }
        // Blank lines may follow the trailer; other text there fails the parse.
        if (sawTrailer) {
            if (!line.empty()) return fail();
            continue;
        }
        // Lines starting with "#" or ";" are skipped as remarks. They do not enter the tree, so
        // the next save drops them.
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line == kTrailer) {
            sawTrailer = true;
        } else if (line[0] == '[') {
            // Also catches a lone "[", whose last character is the bracket itself, so the length
            // taken below cannot go negative.
            if (line.back() != ']') return fail();
            std::string path = line.substr(1, line.size() - 2);
            current = &root;
            size_t p = 0;
            // For "Soft\App" the first round takes "Soft" and sets p to 5, the second takes "App"
            // and ends. p may equal the size so that a trailing backslash yields an empty name and
            // fails instead of passing unnoticed.
            while (!path.empty() && p <= path.size()) {
                size_t slash = path.find('\\', p);
                std::string escaped =
                    path.substr(p, slash == std::string::npos ? std::string::npos : slash - p);
                std::string name;
                if (escaped.empty() || !UnescapeKeyName(escaped, name)) return fail();
                // Missing parents are made on the way, so a file need not list them on lines of
                // their own.
                current = current->Child(name, "", nullptr);
                if (slash == std::string::npos) break;
                p = slash + 1;
            }
        } else if (line.rfind("class=", 0) == 0) {
            size_t p = 6;
            if (!ReadQuoted(line, p, current->keyClass) || p != line.size()) return fail();
        } else if (!ParseValueLine(line, *current)) {
            return fail();
        }
    }
    if (!sawHeader || !sawTrailer) {
        // Something is missing at the end, so the line reported is the one after the last read.
        if (badLine) *badLine = lineNumber + 1;
        return false;
    }
    return true;
}

Hive::Signature Hive::CurrentSignature() const
{
    // A missing file leaves the signature at its defaults, so a file that appears or vanishes also
    // counts as a change. Replacing the file by rename normally shows in the inode, even if size
    // and time agree.
    Signature s;
    struct stat st;
    if (::stat(m_filePath.c_str(), &st) == 0) {
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    }
    return s;
}

bool Hive::ReadFile(std::unique_ptr<HiveKey>& tree, Signature& signature, int* badLine) const
{
    // Both results are reset first, so that a file which does not exist yields an empty tree and a
    // default signature together with success.
    tree = std::make_unique<HiveKey>();
    signature = Signature{};
    int fd = ::open(m_filePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT; // no file yet: an empty hive
    // The signature is of the file we read, not of whatever replaced it since.
    struct stat st;
    ::fstat(fd, &st);
    signature.exists = true;
    signature.dev = st.st_dev;
    signature.ino = st.st_ino;
    signature.size = st.st_size;
    signature.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000ll + st.st_mtim.tv_nsec;
    std::string text;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is tried again; taking it for the end would cut the text
        // short.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(text, *tree, badLine);
}

void Hive::SetAside(int badLine)
{
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::string target = m_filePath + ".damaged-" + stamp;
    // The stamp counts in seconds, so a second damaged file within the same second gets "-2", then
    // "-3", and no earlier one is overwritten.
    for (int n = 2; ::access(target.c_str(), F_OK) == 0; ++n)
        target = m_filePath + ".damaged-" + stamp + "-" + std::to_string(n);
    if (::rename(m_filePath.c_str(), target.c_str()) == 0) {
        m_damagedFile = target;
        std::fprintf(stderr, "lumetra: registry file %s is damaged (line %d); set aside as %s\n",
                     m_filePath.c_str(), badLine, target.c_str());
    } else {
        std::fprintf(stderr, "lumetra: registry file %s is damaged (line %d) and cannot be set aside: %s\n",
                     m_filePath.c_str(), badLine, std::strerror(errno));
    }
}

void Hive::Load()
{
    std::unique_ptr<HiveKey> tree;
    Signature signature;
    int badLine = 0;
    if (ReadFile(tree, signature, &badLine)) {
        m_root = std::move(tree);
        m_signature = signature;
    } else {
        // The signature is taken after the rename, so that it describes what now lies at the path
        // and the next Refresh does not see a change that is none.
        SetAside(badLine);
        m_root = std::make_unique<HiveKey>();
        m_signature = CurrentSignature();
    }
    // Changes not yet saved are dropped here, unlike in ReloadKeepingChanges.
    m_journal.clear();
}

void Hive::ReloadKeepingChanges()
{
    std::unique_ptr<HiveKey> tree;
    Signature signature;
    int badLine = 0;
    if (!ReadFile(tree, signature, &badLine)) {
        // Keep what we have; the damaged file goes aside and ours replaces it on save.
        SetAside(badLine);
        // The empty-path entry added below changes nothing when applied; it serves to make the
        // journal non-empty, without which Save would return early.
        m_signature = CurrentSignature();
        // Everything we hold must be written, not only the latest changes.
        m_journal.push_back({Change::CreateKeyOp, {}, {}, 0, {}});
        return;
    }
    // Replayed in their original order on what the other process wrote. If it stored A and we set
    // B, the result has both; if both set A, ours wins. Return codes are ignored: a key or value
    // the other side has already removed is gone either way.
    for (const Change& change : m_journal)
        Apply(*tree, change);
    // The old tree is freed here, so HiveKey pointers obtained earlier must not be used after a
    // reload.
    m_root = std::move(tree);
    m_signature = signature;
}

void Hive::Refresh()
{
    // A hive without a path lives in memory alone and has nothing to compare with.
    if (m_filePath.empty() || CurrentSignature() == m_signature) return;
    ReloadKeepingChanges();
}

DWORD Hive::Save()
{
    if (m_journal.empty() || m_filePath.empty()) return ERROR_SUCCESS;
    // The lock has a file of its own because saving replaces the hive by rename: a lock on the
    // hive would stay with the old file while others locked the new one.
    std::string lockPath = m_filePath + ".lock";
    int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return SetLastErrorFromErrno();
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // Compared while the lock is held, so no other process saving this way can slip in between the
    // merge and the commit.
    if (CurrentSignature() != m_signature) ReloadKeepingChanges();
    SafeFileWriter writer;
    std::string text = Serialize(*m_root);
    DWORD rc = ERROR_SUCCESS;
    if (!writer.Open(m_filePath) || !writer.Write(text.data(), text.size()) || !writer.Commit())
        rc = GetLastError();
    // The commit gave the file a new signature, which must be recorded or the next Refresh would
    // take our own save for a foreign one. After a failure the journal stays, and a later Save
    // tries again.
    if (rc == ERROR_SUCCESS) {
        m_signature = CurrentSignature();
        m_journal.clear();
    }
    ::close(lockFd); // releases the lock
    return rc;
}

} // namespace win32
