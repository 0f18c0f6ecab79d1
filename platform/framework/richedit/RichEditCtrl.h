// The rich-edit control as text views and print windows address it: character
// positions (one per line break), lines, selection, replace without undo, character
// formats and plain or rich streaming, over a QTextEdit. A borrowed view of the widget
// that does nothing once the widget is gone. User-interface thread only.
#pragma once

#include "platform/framework/base/Types.h"
#include "platform/gdi/Color.h"

#include <QPointer>
#include <QString>
#include <QTextEdit>

class QIODevice;

namespace fw {

// Character-format masks and effects (the values stored and exchanged by callers).
constexpr DWORD CFM_BOLD = 0x00000001;
constexpr DWORD CFM_ITALIC = 0x00000002;
constexpr DWORD CFM_UNDERLINE = 0x00000004;
constexpr DWORD CFM_STRIKEOUT = 0x00000008;
constexpr DWORD CFM_PROTECTED = 0x00000010;
constexpr DWORD CFM_CHARSET = 0x08000000;
constexpr DWORD CFM_FACE = 0x20000000;
constexpr DWORD CFM_COLOR = 0x40000000;
constexpr DWORD CFM_SIZE = 0x80000000;
constexpr DWORD CFE_BOLD = 0x0001;
constexpr DWORD CFE_ITALIC = 0x0002;
constexpr DWORD CFE_UNDERLINE = 0x0004;
constexpr DWORD CFE_STRIKEOUT = 0x0008;
constexpr DWORD CFE_PROTECTED = 0x0010;
constexpr DWORD CFE_AUTOCOLOR = 0x40000000;

// Stream formats.
constexpr int SF_TEXT = 0x0001;
constexpr int SF_RTF = 0x0002;

struct CHARFORMAT {
    DWORD dwMask = 0;
    DWORD dwEffects = 0;
    LONG yHeight = 0; // twips (1/20 point)
    gdi::COLORREF crTextColor = 0;
    BYTE bCharSet = 0;
    QString szFaceName;
};

class CRichEditCtrl {
public:
    explicit CRichEditCtrl(QTextEdit* edit = nullptr) : m_edit(edit) {}
    bool IsValid() const { return m_edit != nullptr; }
    QTextEdit* widget() const { return m_edit.data(); }

    // --- text and lines (a line is a paragraph: views run without word wrap) ---
    long GetTextLength() const; // positions, each line break counting one
    int GetLineCount() const;   // the empty line after a final break counts
    // First position of the line; -1 takes the caret's line; -1 for a line past the end.
    long LineIndex(int line = -1) const;
    // Line of the position; -1 takes the start of the selection.
    int LineFromChar(long position = -1) const;
    // Length of the line holding the position, without its break; -1: the caret's line.
    int LineLength(long position = -1) const;
    // The line's text with "\r\n" when a break follows it, cut to maxChars.
    QString GetLine(int line, int maxChars = 0x7FFFFFFF) const;
    // The whole text, lines ended by "\r\n".
    QString GetText() const;
    // Replaces everything (undo history ends here).
    void SetText(const QString& text);

    // --- selection ---
    void SetSel(long start, long end); // end -1: to the end of the text
    void GetSel(long& start, long& end) const;
    QString GetSelText() const;
    // Replaces the selection; "\r\n", "\r" and "\n" become line breaks. Without
    // undo the change cannot be taken back and ends what could be undone before it.
    void ReplaceSel(const QString& text, bool canUndo = false);
    void Clear(); // deletes the selection
    // A hidden selection is not painted (the caret position stays).
    void HideSelection(bool hide);
    // Caret line and column, both from 0.
    int GetCaretLine() const;
    int GetCaretColumn() const;

    // --- scrolling ---
    int GetFirstVisibleLine() const;
    void LineScroll(int lines);
    // The formatting rectangle in widget coordinates.
    QRect GetRect() const;

    // --- character formats ---
    // Applies the attributes named by the mask to the selection (the caret's format
    // when the selection is empty).
    bool SetSelectionCharFormat(const CHARFORMAT& cf);
    // The selection's format; the mask names the attributes that are the same over it.
    DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
    // The format of text that has none of its own (face, size, colour, bold).
    bool SetDefaultCharFormat(const CHARFORMAT& cf);
    DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;

    // --- state ---
    void SetReadOnly(bool readOnly);
    bool GetModify() const;
    void SetModify(bool modified);
    bool CanUndo() const;
    void Undo();
    void EmptyUndoBuffer();
    void Cut();
    void Copy();
    void Paste();

    // --- streaming ---
    // Reads plain text (SF_TEXT) or rich text (SF_RTF) in place of the contents;
    // FALSE and the contents unchanged when the device cannot be read.
    bool StreamIn(int format, QIODevice& device);
    // Writes the contents; plain text has "\r\n" line ends.
    bool StreamOut(int format, QIODevice& device) const;

private:
    QPointer<QTextEdit> m_edit;
};

} // namespace fw
