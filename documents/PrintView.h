// The view of a print window: writes coloured text into a given line (adding the lines
// that are missing), also through the private message 0x802A, and keeps the program-wide
// list of open print views that the print-window automation objects index.
// User-interface thread only.
#pragma once

#include "documents/TextView.h"
#include "platform/gdi/Color.h"

#include <QString>
#include <vector>

namespace documents {

// Writes a line into a print view; lParam is the address of a PrintLineRecord.
constexpr fw::UINT WM_PRINTVIEW_WRITELINE = 0x802A;

struct PrintLineRecord {
    int column;
    int line;
    gdi::COLORREF colour;
    QString text;
};

class CPrintView : public CTextView {
    DECLARE_DYNCREATE(CPrintView)
public:
    CPrintView();
    ~CPrintView() override;

    // Lines count from 1 (0 and below address the first); column > 0 puts that many blanks
    // before the text. The whole line is replaced. Always TRUE.
    fw::BOOL WriteLine(int column, int line, gdi::COLORREF colour, const QString& text);
    // The default face and size (points) of the text.
    void SetDefaultFont(const QString& faceName, int points);

    static int GetViewCount();
    static CPrintView* GetViewAt(int index);

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnDestroy() override;
};

} // namespace documents
