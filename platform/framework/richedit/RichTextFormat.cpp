// RTF writer and reader for the text windows' rich text.
#include "platform/framework/richedit/RichTextFormat.h"

#include "platform/gdi/Font.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <cmath>
#include <vector>

namespace fw {
namespace {

// A format without a family of its own takes the document's font; of several families the first is
// written.
QString familyOf(const QTextCharFormat& cf, const QFont& fallback)
{
    const QStringList families = cf.fontFamilies().toStringList();
    return families.isEmpty() ? fallback.family() : families.first();
}

// Writes text so that the reader cannot take it for control words or groups. Control characters
// other than tab are dropped. The space after a control word ends it and is not part of the text.
void appendEscaped(QByteArray& out, const QString& text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t') {
            // The line separator and the object placeholder lie above 0x7F, so they must be tested
            // before the general Unicode branch, which would write them as plain characters.
            out += "\\tab ";
        } else if (u == QChar::LineSeparator) {
            out += "\\line ";
        } else if (u == QChar::ObjectReplacementCharacter) {
            continue;
        } else if (u >= 0x20 && u < 0x80) {
            out += static_cast<char>(u);
        } else if (u >= 0x20) {
            // Signed 16-bit as the format wants, with '?' for readers without Unicode.
            out += "\\u" + QByteArray::number(static_cast<int>(static_cast<std::int16_t>(u))) + '?';
        }
    }
}

} // namespace

// Walks the blocks and their fragments once, writing the text into body while the font and colour
// tables fill up. The tables must stand before the text in the file, so the header is put together
// last and body is appended to it.
QByteArray DocumentToRtf(const QTextDocument& document)
{
    const QFont base = document.defaultFont();
    std::vector<QString> fonts;
    std::vector<QColor> colors;
    // Answers the number of a face in the font table, adding it on first use. Faces are compared
    // by the name StoredFaceFor gives, so two families stored under one name share an entry.
    auto fontIndex = [&](const QString& family) {
        const QString stored = gdi::StoredFaceFor(family);
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] == stored)
                return static_cast<int>(i);
        fonts.push_back(stored);
        return static_cast<int>(fonts.size() - 1);
    };
    // Numbers start at 1: the first colour stored answers 1, the second 2. The comparison uses
    // rgb(), which ignores transparency, as the table holds red, green and blue alone.
    auto colorIndex = [&](const QColor& color) {
        for (std::size_t i = 0; i < colors.size(); ++i)
            if (colors[i].rgb() == color.rgb())
                return static_cast<int>(i + 1);
        colors.push_back(color);
        return static_cast<int>(colors.size()); // 0 is the automatic colour
    };
    // Registering the default font first gives it number 0, the one that \deff0 in the header
    // names.
    fontIndex(base.family());

    QByteArray body;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat cf = fragment.charFormat();
            // A fragment without a point size takes the default font's. RTF counts in half points,
            // so 10.5 points become \fs21.
            const double points = cf.fontPointSize() > 0 ? cf.fontPointSize() : base.pointSizeF();
            // Starting each fragment with \plain clears what the fragment before it set, so just
            // the attributes that are on need writing.
            body += "\\plain\\f" + QByteArray::number(fontIndex(familyOf(cf, base)));
            body += "\\fs" + QByteArray::number(static_cast<int>(std::lround(points * 2)));
            if (cf.fontWeight() >= QFont::Bold)
                body += "\\b";
            if (cf.fontItalic())
                body += "\\i";
            if (cf.fontUnderline())
                body += "\\ul";
            if (cf.fontStrikeOut())
                body += "\\strike";
            if (cf.hasProperty(QTextFormat::ForegroundBrush))
                body += "\\cf" + QByteArray::number(colorIndex(cf.foreground().color()));
            // This space ends the last control word. Without it, text beginning with a digit would
            // be read as part of that word's number.
            body += ' ';
            appendEscaped(body, fragment.text());
        }
        // The mark goes between blocks, not after the last one: three blocks give two \par, and
        // the reader, starting with one block, ends with three.
        if (block.next().isValid())
            body += "\\par\n";
    }

    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        out += "{\\f" + QByteArray::number(static_cast<int>(i)) + "\\fnil ";
        appendEscaped(out, fonts[i]);
        out += ";}";
    }
    // The lone semicolon is the empty entry 0, the automatic colour, which shifts the stored
    // colours to the numbers colorIndex gave out.
    out += "}\n{\\colortbl ;";
    for (const QColor& c : colors)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ';';
    out += "}\n\\pard ";
    out += body;
    out += "}\n";
    return out;
}

namespace {

// Tells where the characters and control words of the current group go: into the document, into
// one of the two tables, or nowhere.
enum class Destination { Text, FontTable, ColorTable, Skip };

// The formatting in force, saved as a whole at an opening brace and restored at the closing one,
// so a change made inside a group ends with it. The size of 24 half points is 12 points.
struct ReadState {
    Destination dest = Destination::Text;
    int font = 0;
    int halfPoints = 24;
    int color = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    int unicodeSkip = 1;
};

// Groups whose contents are not text of the document.
constexpr const char* kSkippedDestinations[] = {
    "stylesheet", "info",    "pict",      "header",         "footer",     "headerl",  "headerr",
    "footerl",    "footerr", "footnote",  "object",         "listtable",  "listoverridetable",
    "generator",  "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "rsidtbl",
};

// Reads RTF in one pass. Run splits the bytes into braces, control words and characters; word
// changes m_state, and character collects text in m_pending. Since flush inserts that text with
// the state of the moment, it has to run before any change of formatting. The data and the
// document are held by reference and must outlive the reader.
class RtfReader {
public:
    RtfReader(const QByteArray& data, QTextDocument& document)
        : m_data(data), m_document(document), m_cursor(&document), m_baseFont(document.defaultFont())
    {
    }

    void Run()
    {
        // The edit block makes the whole import one undo step and puts off layout work until the
        // end.
        m_cursor.beginEditBlock();
        while (m_pos < m_data.size()) {
            const char c = m_data[m_pos++];
            if (c == '{') {
                flush();
                m_stack.push_back(m_state);
            } else if (c == '}') {
                flush();
                endGroup();
            } else if (c == '\\') {
                controlSymbol();
            } else if (c == '\r' || c == '\n') {
                // Line ends in the file merely wrap it; paragraphs come from \par.
                continue;
            } else {
                character(QChar(static_cast<unsigned char>(c)));
            }
        }
        flush();
        m_cursor.endEditBlock();
    }

private:
    void endGroup()
    {
        // A font name may end with its group instead of a semicolon. It must be stored before the
        // state is restored, while the destination still says font table.
        if (m_state.dest == Destination::FontTable && !m_fontName.isEmpty())
            storeFontName();
        // A closing brace without an opening one is ignored and the state stays as it is.
        if (m_stack.empty())
            return;
        m_state = m_stack.back();
        m_stack.pop_back();
    }

    void storeFontName()
    {
        QString name = m_fontName.trimmed();
        if (name.endsWith(QLatin1Char(';')))
            name.chop(1);
        if (m_fontNumber >= 0) {
            // Font numbers may have gaps or come in any order. If \f5 comes first, the list grows
            // to six entries and 0 to 4 stay empty, which flush treats as unknown. A repeated
            // number replaces the earlier name.
            if (static_cast<int>(m_fonts.size()) <= m_fontNumber)
                m_fonts.resize(static_cast<std::size_t>(m_fontNumber) + 1);
            m_fonts[static_cast<std::size_t>(m_fontNumber)] = name;
        }
        m_fontName.clear();
    }

    void character(QChar c)
    {
        switch (m_state.dest) {
        case Destination::Text:
            if (m_skipChars > 0) {
                --m_skipChars;
                return;
            }
            m_pending += c;
            return;
        case Destination::FontTable:
            if (c == QLatin1Char(';'))
                storeFontName();
            else
                m_fontName += c;
            return;
        case Destination::ColorTable:
            if (c == QLatin1Char(';')) {
                // An entry without components, such as the leading one, is stored as an invalid
                // colour and means automatic. The working colour returns to black, so a component
                // left out of the next entry counts as 0.
                m_colors.push_back(m_colorSet ? m_color : QColor());
                m_color = QColor(0, 0, 0);
                m_colorSet = false;
            }
            return;
        case Destination::Skip:
            return;
        }
    }

    void controlSymbol()
    {
        if (m_pos >= m_data.size())
            return;
        const char c = m_data[m_pos];
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                character(QLatin1Char(c));
                break;
            case '~':
                character(QChar(0x00A0));
                break;
            case '\'': {
                const bool ok = m_pos + 2 <= m_data.size();
                const int value = ok ? m_data.mid(m_pos, 2).toInt(nullptr, 16) : 0;
                m_pos += 2;
                character(QChar(static_cast<char16_t>(value)));
                break;
            }
            case '*':
                // The mark introduces a destination that readers may ignore; here the group is
                // skipped whatever its name. The closing brace restores the destination saved
                // before it.
                m_state.dest = Destination::Skip;
                break;
            case '\r':
            case '\n':
                word("par", false, 0);
                break;
            default:
                break;
            }
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_data.size() && std::isalpha(static_cast<unsigned char>(m_data[m_pos])))
            ++m_pos;
        const QByteArray name = m_data.mid(start, m_pos - start);
        bool hasNumber = false;
        int number = 0;
        const qsizetype numberStart = m_pos;
        if (m_pos < m_data.size() && (m_data[m_pos] == '-' || std::isdigit(static_cast<unsigned char>(m_data[m_pos])))) {
            ++m_pos;
            while (m_pos < m_data.size() && std::isdigit(static_cast<unsigned char>(m_data[m_pos])))
                ++m_pos;
            number = m_data.mid(numberStart, m_pos - numberStart).toInt(&hasNumber);
        }
        // One space after a control word is its delimiter. A second space belongs to the text.
        if (m_pos < m_data.size() && m_data[m_pos] == ' ')
            ++m_pos;
        word(name, hasNumber, number);
    }

    void word(const QByteArray& name, bool hasNumber, int number)
    {
        // The current destination is checked before the names, because a word such as \f means a
        // table number inside the font table and a font choice in the text.
        if (m_state.dest == Destination::Skip)
            return;
        if (m_state.dest == Destination::ColorTable) {
            m_colorSet = true;
            if (name == "red")
                m_color.setRed(number);
            else if (name == "green")
                m_color.setGreen(number);
            else if (name == "blue")
                m_color.setBlue(number);
            return;
        }
        if (m_state.dest == Destination::FontTable) {
            if (name == "f")
                m_fontNumber = number;
            return;
        }
        for (const char* skipped : kSkippedDestinations)
            if (name == skipped) {
                flush();
                m_state.dest = Destination::Skip;
                return;
            }
        // A switch without a number turns on: \b and \b1 set bold, \b0 clears it.
        const bool on = !hasNumber || number != 0;
        if (name == "fonttbl") {
            flush();
            m_state.dest = Destination::FontTable;
        } else if (name == "colortbl") {
            flush();
            m_state.dest = Destination::ColorTable;
        } else if (name == "par" || name == "line") {
            // The pending text must go in first, or it would land in the new block.
            flush();
            m_cursor.insertBlock();
        } else if (name == "tab") {
            character(QLatin1Char('\t'));
        } else if (name == "u") {
            // The cast undoes the writer's signed form: -4064 becomes 61472, which is U+F020. The
            // skip count is set after the character, or the character itself would be dropped.
            character(QChar(static_cast<char16_t>(static_cast<std::uint16_t>(number))));
            m_skipChars = m_state.unicodeSkip;
        } else if (name == "uc") {
            m_state.unicodeSkip = number;
        } else if (name == "plain") {
            flush();
            const Destination dest = m_state.dest;
            const int skip = m_state.unicodeSkip;
            m_state = ReadState{};
            m_state.dest = dest;
            m_state.unicodeSkip = skip;
        } else if (name == "b") {
            setAttribute(m_state.bold, on);
        } else if (name == "i") {
            setAttribute(m_state.italic, on);
        } else if (name == "ul") {
            setAttribute(m_state.underline, on);
        } else if (name == "ulnone") {
            setAttribute(m_state.underline, false);
        } else if (name == "strike") {
            setAttribute(m_state.strike, on);
        } else if (name == "f") {
            flush();
            m_state.font = number;
        } else if (name == "fs") {
            flush();
            m_state.halfPoints = number > 0 ? number : 24;
        } else if (name == "cf") {
            flush();
            m_state.color = number;
        } else if (name == "emdash") {
            character(QChar(0x2014));
        } else if (name == "endash") {
            character(QChar(0x2013));
        } else if (name == "bullet") {
            character(QChar(0x2022));
        } else if (name == "lquote" || name == "rquote") {
            character(QLatin1Char('\''));
        } else if (name == "ldblquote" || name == "rdblquote") {
            character(QLatin1Char('"'));
        }
    }

    void setAttribute(bool& attribute, bool value)
    {
        // Returning early when nothing changes keeps the pending text in one run.
        if (attribute == value)
            return;
        flush();
        attribute = value;
    }

    // Inserts the collected text as one run with a format built from m_state. It does nothing when
    // no text is waiting, so callers may use it freely before a change.
    void flush()
    {
        if (m_pending.isEmpty())
            return;
        QTextCharFormat cf;
        const std::size_t font = static_cast<std::size_t>(std::max(0, m_state.font));
        // An unknown or empty font leaves the family unset, so the document's default font
        // applies.
        if (font < m_fonts.size() && !m_fonts[font].isEmpty())
            cf.setFontFamilies(QStringList{gdi::SubstituteFace(m_fonts[font])});
        cf.setFontPointSize(m_state.halfPoints / 2.0);
        cf.setFontWeight(m_state.bold ? QFont::Bold : QFont::Normal);
        cf.setFontItalic(m_state.italic);
        cf.setFontUnderline(m_state.underline);
        cf.setFontStrikeOut(m_state.strike);
        const std::size_t color = static_cast<std::size_t>(std::max(0, m_state.color));
        // Colour 0, a number outside the table and an automatic entry all leave the foreground
        // unset.
        if (color > 0 && color < m_colors.size() && m_colors[color].isValid())
            cf.setForeground(m_colors[color]);
        m_cursor.insertText(m_pending, cf);
        m_pending.clear();
    }

    const QByteArray& m_data;
    QTextDocument& m_document;
    QTextCursor m_cursor;
    QFont m_baseFont;
    qsizetype m_pos = 0;
    ReadState m_state;
    std::vector<ReadState> m_stack;
    std::vector<QString> m_fonts;
    std::vector<QColor> m_colors;
    QString m_fontName;
    int m_fontNumber = -1;
    QColor m_color{0, 0, 0};
    bool m_colorSet = false;
    QString m_pending;
    int m_skipChars = 0;
};

} // namespace

bool RtfToDocument(const QByteArray& data, QTextDocument& document)
{
    // Leading white space is allowed, and the start alone is tested: data that breaks off later is
    // read as far as it goes and still answers true. The test comes before clear(), which discards
    // the old contents.
    if (!data.trimmed().startsWith("{\\rtf"))
        return false;
    document.clear();
    RtfReader reader(data, document);
    reader.Run();
    return true;
}

} // namespace fw
