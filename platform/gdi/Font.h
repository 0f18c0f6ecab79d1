// LOGFONT descriptions as the stored settings carry them (60 bytes, little-endian) and
// the Qt fonts made from them, with the face substitutions that give the same metrics
// on every machine. Plain values; fonts may be made on any thread that paints.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <cstdint>

namespace gdi {

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

struct LOGFONT {
    std::int32_t lfHeight = 0; // < 0: character height in pixels; > 0: cell height
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0; // tenths of a degree, counter-clockwise
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[32] = {};

    static constexpr int kStoredSize = 60;

    QString FaceName() const;
    void SetFaceName(const QString& face); // cut to 31 characters
    QByteArray ToBytes() const;
    static LOGFONT FromBytes(const QByteArray& bytes); // short input: the missing fields stay 0

    bool operator==(const LOGFONT& other) const;
};

// The installed family that stands in for a face name ("Arial" -> "Liberation Sans");
// other names come back unchanged.
QString SubstituteFace(const QString& face);
// The stored face name for an installed family (the reverse of SubstituteFace).
QString StoredFaceFor(const QString& family);

// A Qt font for the description (escapement is applied when drawing, not here).
QFont FontFromLogFont(const LOGFONT& lf);
// The description of a Qt font, face stored under its original name; escapement 0.
LOGFONT LogFontFromFont(const QFont& font);

} // namespace gdi
