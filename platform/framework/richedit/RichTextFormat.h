// Rich text files of the text windows: a QTextDocument written as RTF (fonts, sizes,
// colours, bold, italic, underline, strike-out, paragraphs, tabs) and RTF read back,
// skipping what the text windows do not show (pictures, style sheets, headers).
// Plain functions, any thread (the document belongs to the caller).
#pragma once

#include <QByteArray>

class QTextDocument;

namespace fw {

QByteArray DocumentToRtf(const QTextDocument& document);
// Replaces the contents of document; false (document untouched) when data is not RTF.
bool RtfToDocument(const QByteArray& data, QTextDocument& document);

} // namespace fw
