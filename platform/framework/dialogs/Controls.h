// Typed views of the controls a dialog keeps by id (combo and list boxes with item data,
// two-column report lists, sliders, progress bars, a grid) and the relative spin
// "stepper". Views borrow the widget and do nothing when it is gone. UI thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

namespace fw {

// A dialog's controls joined as the system joins them when a dialog is made: a label's
// access key reaches the control that follows it (every label under root with an access
// key and no buddy takes the next control of the focus chain that takes the keyboard;
// without a buddy the "&" would show), and a stepper with no buddy sits joined to the
// edit made just before it (auto-buddy).
void JoinDialogControls(QWidget* root);

constexpr int CB_ERR = -1;
constexpr int LB_ERR = -1;

class CComboBox {
public:
    explicit CComboBox(QComboBox* box = nullptr) : m_box(box) {}
    bool IsValid() const { return m_box != nullptr; }
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index); // no notification, as for the program's own calls
    QString GetLBText(int index) const;
    int SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;
    // Case-insensitive prefix search after startAfter (-1: from the top), wrapping.
    int FindString(int startAfter, const QString& prefix) const;
    int FindStringExact(int startAfter, const QString& text) const;
    int SelectString(int startAfter, const QString& prefix);
    // The first item carrying this data becomes current; FALSE (unchanged) when none does.
    BOOL SelectItemData(std::intptr_t data);

private:
    QPointer<QComboBox> m_box;
};

class CListBox {
public:
    explicit CListBox(QListWidget* list = nullptr) : m_list(list) {}
    bool IsValid() const { return m_list != nullptr; }
    int AddString(const QString& text);
    int InsertString(int index, const QString& text);
    int DeleteString(int index);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    QString GetText(int index) const;
    int SetItemData(int index, std::intptr_t data);
    std::intptr_t GetItemData(int index) const;
    int FindString(int startAfter, const QString& prefix) const;
    // Multi-select lists.
    int GetSelCount() const;
    BOOL GetSel(int index) const;
    int SetSel(int index, bool select = true); // index -1: all items
    std::vector<int> GetSelItems() const;

private:
    QPointer<QListWidget> m_list;
};

// A report list with columns (two in the program's dialogs).
class CListCtrl {
public:
    explicit CListCtrl(QTreeWidget* tree = nullptr) : m_tree(tree) {}
    bool IsValid() const { return m_tree != nullptr; }
    int InsertColumn(int column, const QString& heading, int width = 100);
    int InsertItem(int index, const QString& text);
    BOOL SetItemText(int item, int column, const QString& text);
    QString GetItemText(int item, int column) const;
    BOOL SetItemData(int item, std::intptr_t data);
    std::intptr_t GetItemData(int item) const;
    int GetItemCount() const;
    BOOL DeleteItem(int item);
    BOOL DeleteAllItems();
    int GetSelectionMark() const;
    BOOL SetItemState(int item, bool selected);

private:
    QPointer<QTreeWidget> m_tree;
};

class CSliderCtrl {
public:
    explicit CSliderCtrl(QSlider* slider = nullptr) : m_slider(slider) {}
    bool IsValid() const { return m_slider != nullptr; }
    void SetRange(int minimum, int maximum, bool redraw = false);
    int GetRangeMin() const;
    int GetRangeMax() const;
    void SetPos(int position);
    int GetPos() const;
    int SetLineSize(int size);
    int SetPageSize(int size);
    int GetLineSize() const;
    int GetPageSize() const;
    void SetTicFreq(int frequency);

private:
    QPointer<QSlider> m_slider;
};

class CProgressCtrl {
public:
    explicit CProgressCtrl(QProgressBar* bar = nullptr) : m_bar(bar) {}
    bool IsValid() const { return m_bar != nullptr; }
    void SetRange32(int minimum, int maximum);
    int SetPos(int position);
    int GetPos() const;
    int OffsetPos(int delta);

private:
    QPointer<QProgressBar> m_bar;
};

// A grid of text cells (row and column 0 may serve as fixed headers).
class CGridCtrl {
public:
    explicit CGridCtrl(QTableWidget* table = nullptr) : m_table(table) {}
    bool IsValid() const { return m_table != nullptr; }
    void SetRows(int rows);
    void SetCols(int cols);
    int GetRows() const;
    int GetCols() const;
    void SetTextMatrix(int row, int col, const QString& text);
    QString GetTextMatrix(int row, int col) const;
    void SetColWidth(int col, int width);
    int GetRow() const;
    int GetCol() const;

private:
    QPointer<QTableWidget> m_table;
};

// The spin button as a relative step source: each step adds the current acceleration
// step to the position (range -32000..32000 by default), reports it to the handler and,
// in relative mode, sets the position back to 0. With a buddy edit in absolute mode the
// edit shows the position.
class CSpinStepper : public QWidget {
public:
    struct Accel {
        int seconds;
        int step;
    };

    explicit CSpinStepper(QWidget* parent = nullptr);

    void SetRange32(int minimum, int maximum);
    int GetRangeMin() const { return m_min; }
    int GetRangeMax() const { return m_max; }
    void SetPos32(int position);
    int GetPos32() const { return m_pos; }
    // Steps by the time the button has been held: {{0, 1}, {3, 10}, {6, 100}}.
    void SetAccel(std::vector<Accel> table);
    const std::vector<Accel>& GetAccel() const { return m_accel; }
    void SetRelative(bool relative) { m_relative = relative; }
    bool IsRelative() const { return m_relative; }
    // The buddy edit shows the position in absolute mode; the stepper sits joined to it.
    void SetBuddy(QWidget* edit);
    QWidget* GetBuddy() const { return m_buddy; }
    // Sits inside the edit's right edge, the edit's height, as the system's up-down does
    // beside its buddy; the edit keeps its text clear of it.
    void JoinTo(QLineEdit* edit);
    QLineEdit* JoinedTo() const { return m_joined; }

    // One step up (+) or down (-) as a click does, held for heldMs so far.
    void Step(int direction, qint64 heldMs = 0);

    // Receives (code, position) for every step; the dialog turns it into WM_VSCROLL.
    std::function<void(WORD code, int position)> onStep;

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int StepFor(qint64 heldMs) const;
    void PlaceOnEdit();

    int m_min = -32000;
    int m_max = 32000;
    int m_pos = 0;
    bool m_relative = true;
    std::vector<Accel> m_accel{{0, 1}};
    QPointer<QWidget> m_buddy;
    QPointer<QLineEdit> m_joined;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QElapsedTimer m_held;
};

} // namespace fw
