// The macro editor: a text view set up for VBScript (fixed-pitch font, colouring of
// comments, strings, numbers, keywords, built-in functions and constants as the user
// types, canonical capitalisation of known words) that handles the Macro commands for its
// window and holds the flags that mark its document as the recording one.
// User-interface thread only.
#pragma once

#include "documents/TextView.h"
#include "platform/gdi/Color.h"

#include <QHash>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace fw {
class CWnd;
}

namespace automation {

class CMacroDoc;

class CMacroView : public documents::CTextView {
    DECLARE_DYNCREATE(CMacroView)
public:
    struct TextStyle {
        gdi::COLORREF colour;
        bool bold;
    };
    enum Style { Comment, Number, String, Keyword, Constant, Function, Plain, StyleCount };
    static const TextStyle kStyles[StyleCount];

    enum ChangeKind { None = 0, OtherKey = 1, Typed = 2, DeleteKey = 3, BackspaceKey = 4, Cut = 5, Paste = 6,
                      PasteAfterCut = 7 };

    CMacroView();
    ~CMacroView() override;

    CMacroDoc* GetMacroDocument() const;

    bool IsRecording() const { return m_recording; }
    void SetRecording(bool on) { m_recording = on; }
    bool IsUseActiveWindow() const { return m_useActiveWindow; }
    void SetUseActiveWindow(bool on) { m_useActiveWindow = on; }
    bool IsFormattingOn() const { return m_formattingOn; }
    void SetFormattingOn(bool on) { m_formattingOn = on; }

    // Colouring of character ranges [first, last).
    void FormatRange(long first, long last);
    void FormatLines(long first, long last);
    void FormatAll();
    void SetTextStyle(long first, long last, bool bold, gdi::COLORREF colour);

    // Replaces the text with a loaded file's and colours it.
    void LoadText(const QString& text);

    // A view nobody sees (a macro opened only to be run) is not coloured; it is coloured
    // all at once when it stops being deferred.
    void SetColouringDeferred(bool deferred);
    bool IsColouringDeferred() const { return m_colouringDeferred; }

    // The lists the colouring looks words up in, each word between blanks.
    const QString& KeywordList() const { return m_keywords; }
    const QString& FunctionList() const { return m_functions; }
    const QString& ConstantList() const { return m_constants; }

    // What the main frame lends the macro windows: the data window that last had the focus
    // (Record and Run give it the focus back) and its list of recent macros.
    struct FrameHooks {
        std::function<fw::CWnd*()> lastDataWindow;
        std::function<void(const QString& path)> addRecentMacro;
    };
    static void SetFrameHooks(FrameHooks hooks);

    // Sends a Macro command to the main window (or runs the recorder's handler when the
    // program has no main window).
    void SendMainCommand(fw::UINT id);

    void OnInitialUpdate() override;

    // The Macro commands of this window.
    void OnRunMacro();
    void OnRecordMacro();
    void OnStopRecording();
    void OnUseActiveWindow();

protected:
    int OnCreate(fw::CREATESTRUCT* cs) override;
    void OnTextChange(const fw::EditChange& change) override;

private:
    // Focus, show, raise and activate the last data window, then let it settle.
    static void RefocusLastDataWindow();
    void SetUpEditor();
    void SetWordLists(const QString& constants, const QString& functions);
    struct Token
    {
        int first, last;
        Style style;
    };
    // The tokens of [from, to) of one line, and the known words to write with their list's
    // capitalisation.
    void Tokenise(const QString& line, int from, int to, std::vector<Token>& tokens,
                  std::vector<std::pair<int, QString>>& rewrites) const;
    struct KnownWord
    {
        QString entry; // as the list writes it
        Style style;
    };

    bool m_caseSensitive = false;
    bool m_fixCase = true;
    QChar m_commentChar = QLatin1Char('\'');
    QChar m_commentChar2;
    QString m_commentWord = QStringLiteral("rem");
    QString m_stringDelimiters = QStringLiteral("\"");
    QString m_keywords, m_keywordsLower;
    QString m_constants, m_constantsLower;
    QString m_functions, m_functionsLower;
    QHash<QString, KnownWord> m_words; // lower case (the view is not case sensitive)
    bool m_formattingBusy = false;
    ChangeKind m_lastKind = None;
    long m_changeFirst = 0;
    long m_changeLast = 0;
    bool m_recording = false;
    bool m_useActiveWindow = false;
    bool m_formattingOn = true;
    bool m_colouringDeferred = false;
};

} // namespace automation
