// The text of an INI file held line by line, so that an update changes only
// the line it must and keeps comments, blank lines, order and every other key.
// Sections and keys compare without (ASCII) case. One thread per object.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace win32 {

class IniFile
{
public:
    IniFile() = default;
    explicit IniFile(const std::string& text) { SetText(text); }

    void SetText(const std::string& text);
    // The file's text, with its own line ends ("\r\n" when the file had them).
    std::string Text() const;

    // The value after "=", blanks trimmed, quotes and ";" text left as written.
    std::optional<std::string> Get(const std::string& section, const std::string& key) const;
    // Replaces the key's line in place, or adds the key at the end of its
    // section, or adds the section at the end of the file.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    bool DeleteKey(const std::string& section, const std::string& key);
    bool DeleteSection(const std::string& section);

    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(const std::string& section) const;
    // The section's entries as "key=value", comments left out.
    std::vector<std::string> SectionLines(const std::string& section) const;
    bool HasSection(const std::string& section) const { return FindSection(section) >= 0; }

private:
    enum class Kind
    {
        Blank,
        Comment,
        Section,
        Entry,
        Other
    };
    struct Line
    {
        std::string text;
        Kind kind = Kind::Other;
        std::string name;  // section or key, trimmed
        std::string value; // entries only, trimmed
    };

    static Line Classify(const std::string& text);
    int FindSection(const std::string& section) const;
    // End (exclusive) of the section starting at header index.
    int SectionEnd(int header) const;
    int FindKey(int header, const std::string& key) const;

    std::vector<Line> m_lines;
    std::string m_lineEnd = "\n";
    bool m_finalLineEnd = true;
};

} // namespace win32
