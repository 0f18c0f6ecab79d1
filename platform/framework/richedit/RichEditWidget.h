// The widget of a rich-edit view: a QTextEdit that tells its owner what kind of edit
// (typing, a Delete or Backspace key, another key, cut, paste, the program's own
// replacement or format change) each change of the text was, and lets the owner's
// key and mouse handlers pass events on to the editor. User-interface thread only.
#pragma once

#include <QTextEdit>
#include <functional>

namespace fw {

enum class EditKind {
    None = 0,
    OtherKey = 1,  // a key that edits without being a character, Delete or Backspace
    Typed = 2,     // a character typed, or a selection replaced (also by the program)
    DeleteKey = 3,
    BackspaceKey = 4,
    Cut = 5,
    Paste = 6,
    Format = 7, // the program changed character formats only
    Other = 8,
};

// One change of the contents, after it happened.
struct EditChange {
    EditKind kind = EditKind::Other;
    long position = 0; // first position touched
    long removed = 0;  // positions removed there
    long added = 0;    // positions inserted there
};

class RichEditWidget : public QTextEdit {
public:
    explicit RichEditWidget(QWidget* parent = nullptr);

    // The kind the next change of the contents is reported with.
    void SetPendingKind(EditKind kind) { m_pending = kind; }
    EditKind PendingKind() const { return m_pending; }

    std::function<void(const EditChange&)> onChange;
    std::function<void()> onSelChange;
    std::function<void()> onFocusIn;

    // Runs the editor's own handling of an event the owner's handler passed on.
    void ForwardKeyEvent(QKeyEvent* event);
    void ForwardMouseEvent(QMouseEvent* event);

    // A hidden selection keeps its place but is not painted.
    void SetSelectionHidden(bool hidden);
    bool IsSelectionHidden() const { return m_selectionHidden; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void contentsChanged(int position, int removed, int added);

    EditKind m_pending = EditKind::None;
    bool m_selectionHidden = false;
    QPalette m_shownPalette;
};

} // namespace fw
