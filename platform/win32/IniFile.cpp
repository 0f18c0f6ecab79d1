// INI text as Windows reads it: "[section]" headers, "key=value" lines with
// blanks trimmed, ";" only as the first character of a comment line.
#include "platform/win32/IniFile.h"

#include "platform/win32/Paths.h"

namespace win32 {
namespace {

// Edits INI text as a list of classified lines: SetText splits the text, Classify gives each line
// a kind, a name and a value, and Text joins the raw lines again. Lookups go through FindSection,
// SectionEnd and FindKey, which work on indexes into that list, so an index is stale once a line
// is inserted or erased. Lines that Set does not build keep their text as read, apart from the
// line end. When a section name occurs twice, lookups and changes by name reach the first.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

} // namespace

// The first non-blank character decides the kind. " a = b=c" becomes the entry "a" with the value
// "b=c", since the first "=" splits it; "[ Net ] x" becomes the section "Net".
IniFile::Line IniFile::Classify(const std::string& text)
{
    Line line;
    line.text = text;
    std::string t = Trim(text);
    if (t.empty()) {
        line.kind = Kind::Blank;
    } else if (t[0] == ';') {
        line.kind = Kind::Comment;
    } else if (t[0] == '[') {
        line.kind = Kind::Section;
        size_t close = t.find(']');
        // Without a "]" the rest of the line is the name. In "[abc]" close is 4, so 3 characters
        // are taken from index 1.
        line.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    } else {
        size_t eq = t.find('=');
        line.kind = Kind::Entry;
        // With no "=" eq is npos, so the whole line becomes the name and the value stays empty.
        line.name = Trim(t.substr(0, eq));
        if (eq != std::string::npos) line.value = Trim(t.substr(eq + 1));
    }
    return line;
}

void IniFile::SetText(const std::string& text)
{
    m_lines.clear();
    size_t crlf = text.find("\r\n");
    size_t lf = text.find('\n');
    // The first line break decides for the whole text: in "a\r\nb\n" crlf is 1 and lf is 2, so
    // Text ends both lines with "\r\n".
    m_lineEnd = (crlf != std::string::npos && crlf + 1 == lf) ? "\r\n" : "\n";
    // The split below yields the same lines for "a" and "a\n", so the difference has to be kept
    // here for Text.
    m_finalLineEnd = text.empty() || text.back() == '\n';
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(Classify(line));
        start = end + 1;
    }
}

std::string IniFile::Text() const
{
    std::string out;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        out += m_lines[i].text;
        if (i + 1 < m_lines.size() || m_finalLineEnd) out += m_lineEnd;
    }
    return out;
}

int IniFile::FindSection(const std::string& section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && EqualsNoCase(m_lines[i].name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int IniFile::SectionEnd(int header) const
{
    int i = header + 1;
    while (i < static_cast<int>(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

int IniFile::FindKey(int header, const std::string& key) const
{
    int end = SectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && EqualsNoCase(m_lines[i].name, key)) return i;
    }
    return -1;
}

// An absent section or key gives nullopt, which differs from a present key with an empty value.
std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const
{
    int header = FindSection(section);
    if (header < 0) return std::nullopt;
    int line = FindKey(header, key);
    if (line < 0) return std::nullopt;
    return m_lines[line].value;
}

void IniFile::Set(const std::string& section, const std::string& key, const std::string& value)
{
    int header = FindSection(section);
    if (header < 0) {
        // Sets the new section apart with a blank line, unless the text is empty or already ends
        // in one.
        if (!m_lines.empty() && m_lines.back().kind != Kind::Blank) m_lines.push_back(Classify(""));
        m_lines.push_back(Classify("[" + section + "]"));
        m_lines.push_back(Classify(key + "=" + value));
        m_finalLineEnd = true;
        return;
    }
    int line = FindKey(header, key);
    if (line >= 0) {
        // The key keeps the spelling it has in the file.
        m_lines[line] = Classify(m_lines[line].name + "=" + value);
        return;
    }
    int insertAt = SectionEnd(header);
    // Steps back over the blank lines before the next header. For "[a]", "x=1", "", "[b]" the
    // section ends at 3 and the new key goes in at 2.
    while (insertAt > header + 1 && m_lines[insertAt - 1].kind == Kind::Blank)
        --insertAt;
    m_lines.insert(m_lines.begin() + insertAt, Classify(key + "=" + value));
    if (insertAt + 1 == static_cast<int>(m_lines.size())) m_finalLineEnd = true;
}

bool IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    int header = FindSection(section);
    int line = header < 0 ? -1 : FindKey(header, key);
    if (line < 0) return false;
    m_lines.erase(m_lines.begin() + line);
    return true;
}

bool IniFile::DeleteSection(const std::string& section)
{
    int header = FindSection(section);
    if (header < 0) return false;
    // Takes the section's comments and blank lines along, up to but not including the next header.
    m_lines.erase(m_lines.begin() + header, m_lines.begin() + SectionEnd(header));
    return true;
}

std::vector<std::string> IniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        if (line.kind != Kind::Section) continue;
        bool seen = false;
        for (const std::string& n : names)
            seen = seen || EqualsNoCase(n, line.name);
        // A section that occurs again is listed once, in the spelling and place of its first
        // header.
        if (!seen) names.push_back(line.name);
    }
    return names;
}

std::vector<std::string> IniFile::KeyNames(const std::string& section) const
{
    std::vector<std::string> names;
    int header = FindSection(section);
    if (header < 0) return names;
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry) names.push_back(m_lines[i].name);
    }
    return names;
}

std::vector<std::string> IniFile::SectionLines(const std::string& section) const
{
    std::vector<std::string> lines;
    int header = FindSection(section);
    if (header < 0) return lines;
    for (int i = header + 1, end = SectionEnd(header); i < end; ++i) {
        if (m_lines[i].kind != Kind::Entry) continue;
        // The raw text is checked because the parsed value is empty for both "k=" and "k".
        bool hasEquals = m_lines[i].text.find('=') != std::string::npos;
        lines.push_back(hasEquals ? m_lines[i].name + "=" + m_lines[i].value : m_lines[i].name);
    }
    return lines;
}

} // namespace win32
