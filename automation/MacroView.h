// The macro editor: a text view set up for VBScript (fixed-pitch font, colouring of
// comments, strings, numbers, keywords, built-in functions and constants as the user
// types, canonical capitalisation of known words) that handles the Macro commands for its
// window and holds the flags that mark its document as the recording one.
// User-interface thread only.
#pragma once

#include "documents/TextView.h"
#include "platform/gdi/Color.h"

#include <QString>
#include <functional>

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
    // The list entry of a word (its capitalisation), empty when the list lacks it.
    static QString FindWord(const QString& list, const QString& lowerList, const QString& word);

    bool m_caseSensitive = false;
    bool m_fixCase = true;
    QChar m_commentChar = QLatin1Char('\'');
    QChar m_commentChar2;
    QString m_commentWord = QStringLiteral("rem");
    QString m_stringDelimiters = QStringLiteral("\"");
    QString m_keywords, m_keywordsLower;
    QString m_constants, m_constantsLower;
    QString m_functions, m_functionsLower;
    bool m_formattingBusy = false;
    ChangeKind m_lastKind = None;
    long m_changeFirst = 0;
    long m_changeLast = 0;
    bool m_recording = false;
    bool m_useActiveWindow = false;
    bool m_formattingOn = true;
};

} // namespace automation
