// Control views over Qt widgets and the relative spin stepper.
#include "platform/framework/dialogs/Controls.h"

#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace fw {

// Gives Qt widgets the index-based calls of Windows controls, and builds the spin stepper. The
// control classes work straight on the Qt widget they point to and do nothing, or answer an error
// value, zero or an empty string, when that pointer is null. Combo box, list box and report list
// keep one number per item under a shared data role. JoinDialogControls goes over a finished
// dialog, pairing labels with the control they name and loose steppers with the line edit before
// them; a joined stepper becomes a child of the edit and follows its size.
void JoinDialogControls(QWidget* root)
{
    if (!root) return;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A buddy set earlier is kept. In rich text an ampersand may start an entity such as &lt;
        // so it says nothing about a mnemonic.
        if (label->buddy() || label->textFormat() == Qt::RichText) continue;
        const QString text = label->text();
        const qsizetype amp = text.indexOf(QLatin1Char('&'));
        // "&Name" passes with amp 0; "A && B" finds amp 2 with another ampersand after it, which
        // is a literal one, and is skipped, as is an ampersand at the very end.
        if (amp < 0 || amp + 1 >= text.size() || text.at(amp + 1) == QLatin1Char('&')) continue;
        // The focus chain is a ring, so the walk ends on coming back to the label, or as soon as
        // it leaves root.
        for (QWidget* next = label->nextInFocusChain(); next && next != label;
             next = next->nextInFocusChain()) {
            if (!root->isAncestorOf(next)) break;
            if (next->focusPolicy() != Qt::NoFocus && !qobject_cast<QLabel*>(next)) {
                label->setBuddy(next);
                break;
            }
        }
    }
    // The stepper carries no meta-object of its own: found by its C++ type.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        auto* stepper = dynamic_cast<CSpinStepper*>(widget);
        // A stepper that already has a buddy or an edit is left alone, so a second run does not
        // move it.
        if (!stepper || stepper->GetBuddy() || stepper->JoinedTo()) continue;
        // The widget made just before the stepper, not counting the stepper's own buttons.
        QWidget* before = stepper->previousInFocusChain();
        // Meeting the stepper again means the ring held nothing else; the cast below then gives
        // null and nothing is joined.
        while (before && before != stepper && stepper->isAncestorOf(before))
            before = before->previousInFocusChain();
        auto* edit = qobject_cast<QLineEdit*>(before);
        // The shared parent keeps a stepper from taking an edit that belongs to another group or
        // page.
        if (edit && edit->parentWidget() == stepper->parentWidget()) stepper->JoinTo(edit);
    }
}

namespace {

// Qt::UserRole itself is the default role of QComboBox item data, so it stays free for other uses.
constexpr int kDataRole = Qt::UserRole + 1;

// Case-insensitive prefix search over count items, starting after startAfter and wrapping.
template <class TextOf>
int findPrefix(int count, int startAfter, const QString& prefix, bool exact, TextOf textOf)
{
    if (count <= 0)
        return -1;
    // With 5 items and startAfter 3 the order is 4, 0, 1, 2, 3: the starting item is tried last. A
    // startAfter of -1 or past the end begins at 0.
    const int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
    for (int n = 0; n < count; ++n) {
        const int i = (first + n) % count;
        const QString text = textOf(i);
        // An empty prefix matches the first item tried, unless exact is set.
        if (exact ? text.compare(prefix, Qt::CaseInsensitive) == 0 : text.startsWith(prefix, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

} // namespace

// --- combo box ---------------------------------------------------------------

int CComboBox::AddString(const QString& text)
{
    if (!m_box)
        return CB_ERR;
    // Qt normally makes the first item added to an empty box current, so a caller that wants no
    // selection has to call SetCurSel(-1) afterwards.
    m_box->addItem(text);
    return m_box->count() - 1;
}

int CComboBox::InsertString(int index, const QString& text)
{
    if (!m_box)
        return CB_ERR;
    // A negative index or one past the end appends; the answer is the place really used, so -1 on
    // 3 items gives 3.
    if (index < 0 || index > m_box->count())
        index = m_box->count();
    m_box->insertItem(index, text);
    return index;
}

int CComboBox::DeleteString(int index)
{
    if (!m_box || index < 0 || index >= m_box->count())
        return CB_ERR;
    // Answers how many items are left, not an index.
    m_box->removeItem(index);
    return m_box->count();
}

void CComboBox::ResetContent()
{
    if (m_box)
        m_box->clear();
}

// A missing box counts as empty rather than as an error, which lets loops such as the one in
// SelectItemData run zero times.
int CComboBox::GetCount() const { return m_box ? m_box->count() : 0; }
int CComboBox::GetCurSel() const { return m_box ? m_box->currentIndex() : CB_ERR; }

int CComboBox::SetCurSel(int index)
{
    if (!m_box)
        return CB_ERR;
    // A selection made by the program must not reach the handlers as if the user had chosen it.
    const QSignalBlocker quiet(m_box);
    // An index outside the box clears the selection and answers CB_ERR, also when -1 was passed on
    // purpose.
    m_box->setCurrentIndex(index >= 0 && index < m_box->count() ? index : -1);
    return index >= 0 && index < m_box->count() ? index : CB_ERR;
}

QString CComboBox::GetLBText(int index) const { return m_box ? m_box->itemText(index) : QString(); }

int CComboBox::SetItemData(int index, std::intptr_t data)
{
    if (!m_box || index < 0 || index >= m_box->count())
        return CB_ERR;
    m_box->setItemData(index, QVariant::fromValue<qlonglong>(data), kDataRole);
    return 0;
}

std::intptr_t CComboBox::GetItemData(int index) const
{
    // An item that was never given data reads as 0. Stored data equal to CB_ERR cannot be told
    // from a bad index.
    if (!m_box || index < 0 || index >= m_box->count())
        return CB_ERR;
    return static_cast<std::intptr_t>(m_box->itemData(index, kDataRole).toLongLong());
}

int CComboBox::FindString(int startAfter, const QString& prefix) const
{
    return m_box ? findPrefix(m_box->count(), startAfter, prefix, false, [&](int i) { return m_box->itemText(i); })
                 : CB_ERR;
}

int CComboBox::FindStringExact(int startAfter, const QString& text) const
{
    return m_box ? findPrefix(m_box->count(), startAfter, text, true, [&](int i) { return m_box->itemText(i); })
                 : CB_ERR;
}

int CComboBox::SelectString(int startAfter, const QString& prefix)
{
    const int index = FindString(startAfter, prefix);
    // When nothing matches, the present selection stays.
    if (index >= 0)
        SetCurSel(index);
    return index;
}

BOOL CComboBox::SelectItemData(std::intptr_t data)
{
    // The first match wins. Items without data read as 0, so searching for 0 can select one of
    // them.
    for (int i = 0; i < GetCount(); ++i) {
        if (GetItemData(i) == data) {
            SetCurSel(i);
            return TRUE;
        }
    }
    return FALSE;
}

// --- list box ------------------------------------------------------------------

int CListBox::AddString(const QString& text)
{
    if (!m_list)
        return LB_ERR;
    m_list->addItem(text);
    return m_list->count() - 1;
}

int CListBox::InsertString(int index, const QString& text)
{
    if (!m_list)
        return LB_ERR;
    if (index < 0 || index > m_list->count())
        index = m_list->count();
    m_list->insertItem(index, text);
    return index;
}

int CListBox::DeleteString(int index)
{
    if (!m_list || index < 0 || index >= m_list->count())
        return LB_ERR;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_list->takeItem(index);
    return m_list->count();
}

void CListBox::ResetContent()
{
    if (m_list)
        m_list->clear();
}

int CListBox::GetCount() const { return m_list ? m_list->count() : 0; }
int CListBox::GetCurSel() const { return m_list ? m_list->currentRow() : LB_ERR; }

int CListBox::SetCurSel(int index)
{
    if (!m_list)
        return LB_ERR;
    // Blocked for the same reason as in the combo box: only the user's choices should raise the
    // list's signals.
    const QSignalBlocker quiet(m_list);
    m_list->setCurrentRow(index);
    return index >= 0 && index < m_list->count() ? index : LB_ERR;
}

QString CListBox::GetText(int index) const
{
    return m_list && m_list->item(index) ? m_list->item(index)->text() : QString();
}

int CListBox::SetItemData(int index, std::intptr_t data)
{
    // item() gives null for a row outside the list, so this test is the range check as well.
    if (!m_list || !m_list->item(index))
        return LB_ERR;
    m_list->item(index)->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
    return 0;
}

std::intptr_t CListBox::GetItemData(int index) const
{
    if (!m_list || !m_list->item(index))
        return LB_ERR;
    return static_cast<std::intptr_t>(m_list->item(index)->data(kDataRole).toLongLong());
}

int CListBox::FindString(int startAfter, const QString& prefix) const
{
    return m_list ? findPrefix(m_list->count(), startAfter, prefix, false,
                               [&](int i) { return m_list->item(i)->text(); })
                  : LB_ERR;
}

int CListBox::GetSelCount() const { return m_list ? static_cast<int>(m_list->selectedItems().size()) : LB_ERR; }

BOOL CListBox::GetSel(int index) const
{
    return m_list && m_list->item(index) && m_list->item(index)->isSelected() ? TRUE : FALSE;
}

int CListBox::SetSel(int index, bool select)
{
    if (!m_list)
        return LB_ERR;
    const QSignalBlocker quiet(m_list);
    // Index -1 stands for all rows, and succeeds on an empty list too.
    if (index == -1) {
        for (int i = 0; i < m_list->count(); ++i)
            m_list->item(i)->setSelected(select);
        return 0;
    }
    if (!m_list->item(index))
        return LB_ERR;
    m_list->item(index)->setSelected(select);
    return 0;
}

std::vector<int> CListBox::GetSelItems() const
{
    std::vector<int> rows;
    if (!m_list)
        return rows;
    // Walking the rows gives ascending order, which selectedItems() does not promise.
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

// --- report list ---------------------------------------------------------------

int CListCtrl::InsertColumn(int column, const QString& heading, int width)
{
    if (!m_tree)
        return -1;
    // Columns are only ever added: column 4 on a list of 2 makes 5, while an existing column gets
    // the new heading and width and nothing shifts right.
    const int count = std::max(m_tree->columnCount(), column + 1);
    m_tree->setColumnCount(count);
    m_tree->headerItem()->setText(column, heading);
    m_tree->setColumnWidth(column, width);
    // The rows are flat, so no room is kept for expand marks.
    m_tree->setRootIsDecorated(false);
    return column;
}

int CListCtrl::InsertItem(int index, const QString& text)
{
    if (!m_tree)
        return -1;
    if (index < 0 || index > m_tree->topLevelItemCount())
        index = m_tree->topLevelItemCount();
    auto* item = new QTreeWidgetItem;
    item->setText(0, text);
    m_tree->insertTopLevelItem(index, item);
    return index;
}

BOOL CListCtrl::SetItemText(int item, int column, const QString& text)
{
    if (!m_tree || !m_tree->topLevelItem(item))
        return FALSE;
    m_tree->topLevelItem(item)->setText(column, text);
    return TRUE;
}

QString CListCtrl::GetItemText(int item, int column) const
{
    return m_tree && m_tree->topLevelItem(item) ? m_tree->topLevelItem(item)->text(column) : QString();
}

BOOL CListCtrl::SetItemData(int item, std::intptr_t data)
{
    if (!m_tree || !m_tree->topLevelItem(item))
        return FALSE;
    // The number is stored on column 0 and stands for the whole row, so it moves with the item
    // when rows are inserted or removed.
    m_tree->topLevelItem(item)->setData(0, kDataRole, QVariant::fromValue<qlonglong>(data));
    return TRUE;
}

std::intptr_t CListCtrl::GetItemData(int item) const
{
    // A missing row answers 0, the same as a row without data, unlike the list box, which answers
    // LB_ERR.
    return m_tree && m_tree->topLevelItem(item)
        ? static_cast<std::intptr_t>(m_tree->topLevelItem(item)->data(0, kDataRole).toLongLong())
        : 0;
}

int CListCtrl::GetItemCount() const { return m_tree ? m_tree->topLevelItemCount() : 0; }

BOOL CListCtrl::DeleteItem(int item)
{
    if (!m_tree || !m_tree->topLevelItem(item))
        return FALSE;
    // As with the list box, the taken item belongs to the caller.
    delete m_tree->takeTopLevelItem(item);
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    if (!m_tree)
        return FALSE;
    m_tree->clear();
    return TRUE;
}

int CListCtrl::GetSelectionMark() const
{
    // This is the current item, which need not be selected; an item nested below another gives -1.
    return m_tree && m_tree->currentItem() ? m_tree->indexOfTopLevelItem(m_tree->currentItem()) : -1;
}

BOOL CListCtrl::SetItemState(int item, bool selected)
{
    if (!m_tree || !m_tree->topLevelItem(item))
        return FALSE;
    m_tree->topLevelItem(item)->setSelected(selected);
    // Deselecting leaves the current item, so GetSelectionMark can still answer this row. Signals
    // are not blocked here, unlike in SetCurSel.
    if (selected)
        m_tree->setCurrentItem(m_tree->topLevelItem(item));
    return TRUE;
}

// --- slider and progress -------------------------------------------------------

void CSliderCtrl::SetRange(int minimum, int maximum, bool)
{
    if (m_slider) {
        // A new range can push the value inwards, which would otherwise signal a change the user
        // did not make.
        const QSignalBlocker quiet(m_slider);
        m_slider->setRange(minimum, maximum);
    }
}
int CSliderCtrl::GetRangeMin() const { return m_slider ? m_slider->minimum() : 0; }
int CSliderCtrl::GetRangeMax() const { return m_slider ? m_slider->maximum() : 0; }

void CSliderCtrl::SetPos(int position)
{
    if (m_slider) {
        const QSignalBlocker quiet(m_slider);
        m_slider->setValue(position);
    }
}
int CSliderCtrl::GetPos() const { return m_slider ? m_slider->value() : 0; }

int CSliderCtrl::SetLineSize(int size)
{
    if (!m_slider)
        return 0;
    const int previous = m_slider->singleStep();
    m_slider->setSingleStep(size);
    return previous;
}

int CSliderCtrl::SetPageSize(int size)
{
    if (!m_slider)
        return 0;
    const int previous = m_slider->pageStep();
    m_slider->setPageStep(size);
    return previous;
}
int CSliderCtrl::GetLineSize() const { return m_slider ? m_slider->singleStep() : 0; }
int CSliderCtrl::GetPageSize() const { return m_slider ? m_slider->pageStep() : 0; }

void CSliderCtrl::SetTicFreq(int frequency)
{
    if (!m_slider)
        return;
    m_slider->setTickInterval(frequency);
    // A frequency of zero or less takes the marks away.
    m_slider->setTickPosition(frequency > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}

void CProgressCtrl::SetRange32(int minimum, int maximum)
{
    if (m_bar)
        m_bar->setRange(minimum, maximum);
}

int CProgressCtrl::SetPos(int position)
{
    if (!m_bar)
        return 0;
    const int previous = m_bar->value();
    // QProgressBar ignores a value outside its range, hence the clamp: in 0 to 100 at 95,
    // OffsetPos(10) asks for 105, sets 100 and answers 95.
    m_bar->setValue(std::clamp(position, m_bar->minimum(), m_bar->maximum()));
    return previous;
}
int CProgressCtrl::GetPos() const { return m_bar ? m_bar->value() : 0; }
int CProgressCtrl::OffsetPos(int delta) { return SetPos(GetPos() + delta); }

// --- grid ------------------------------------------------------------------------

void CGridCtrl::SetRows(int rows)
{
    if (m_table)
        m_table->setRowCount(rows);
}
void CGridCtrl::SetCols(int cols)
{
    if (m_table)
        m_table->setColumnCount(cols);
}
int CGridCtrl::GetRows() const { return m_table ? m_table->rowCount() : 0; }
int CGridCtrl::GetCols() const { return m_table ? m_table->columnCount() : 0; }

void CGridCtrl::SetTextMatrix(int row, int col, const QString& text)
{
    // Checked before an item is made, because the table takes ownership only of items placed in a
    // real cell.
    if (!m_table || row < 0 || col < 0 || row >= m_table->rowCount() || col >= m_table->columnCount())
        return;
    QTableWidgetItem* item = m_table->item(row, col);
    // Cells hold no item until text is first written to them.
    if (!item) {
        item = new QTableWidgetItem;
        m_table->setItem(row, col, item);
    }
    item->setText(text);
}

QString CGridCtrl::GetTextMatrix(int row, int col) const
{
    // A cell never written and one outside the table both read as an empty string.
    const QTableWidgetItem* item = m_table ? m_table->item(row, col) : nullptr;
    return item ? item->text() : QString();
}

void CGridCtrl::SetColWidth(int col, int width)
{
    if (m_table)
        m_table->setColumnWidth(col, width);
}
int CGridCtrl::GetRow() const { return m_table ? m_table->currentRow() : -1; }
int CGridCtrl::GetCol() const { return m_table ? m_table->currentColumn() : -1; }

// --- stepper -------------------------------------------------------------------

CSpinStepper::CSpinStepper(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // Pressing an arrow leaves the focus in the edit, and JoinDialogControls passes over the
        // buttons when it looks for a label's buddy.
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        connect(b, &QToolButton::pressed, this, [this] { m_held.start(); });
    }
    connect(m_up, &QToolButton::clicked, this, [this] { Step(+1, m_held.isValid() ? m_held.elapsed() : 0); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1, m_held.isValid() ? m_held.elapsed() : 0); });
}

void CSpinStepper::SetBuddy(QWidget* edit)
{
    // The buddy is the edit SetPos32 writes to. An edit given only to JoinTo, as
    // JoinDialogControls does, hosts the arrows but does not get the number.
    m_buddy = edit;
    if (auto* line = qobject_cast<QLineEdit*>(edit)) JoinTo(line);
}

void CSpinStepper::JoinTo(QLineEdit* edit)
{
    if (!edit || m_joined == edit) return;
    if (m_joined) m_joined->removeEventFilter(this);
    // Changing the parent hides a widget, so its state is noted first and show() called again at
    // the end.
    const bool shown = !isHidden();
    setParent(edit); // leaves the layout it was placed in
    m_joined = edit;
    for (QToolButton* b : {m_up, m_down}) {
        // Without this the buttons would insist on their preferred size and not fit into half the
        // height of an edit.
        b->setMinimumSize(0, 0);
        b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    edit->installEventFilter(this);
    // Placed at once, since an edit that is already shown may not send a resize for a long time.
    PlaceOnEdit();
    if (shown) show();
}

void CSpinStepper::PlaceOnEdit()
{
    QLineEdit* edit = m_joined;
    if (!edit) return;
    // The width follows the scroll bar of the style, at least 12. An extent of 17 gives 15, so in
    // an edit of 100 by 22 the stepper sits at x 84, y 1 and is 20 high.
    const int width = std::max(12, style()->pixelMetric(QStyle::PM_ScrollBarExtent) - 2);
    setGeometry(edit->width() - width - 1, 1, width, std::max(2, edit->height() - 2));
    // Keeps the typed text from running under the arrows.
    edit->setTextMargins(0, 0, width, 0);
}

bool CSpinStepper::eventFilter(QObject* watched, QEvent* event)
{
    // The type first: the edit's own destruction sends events too, and naming a
    // half-destroyed edit through its QPointer<QLineEdit> is a bad downcast.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Show) && watched == m_joined)
        PlaceOnEdit();
    // The base answers false, so the edit still handles the event itself.
    return QWidget::eventFilter(watched, event);
}

void CSpinStepper::SetRange32(int minimum, int maximum)
{
    // Bounds may come in either order: (100, 0) becomes 0 to 100. std::clamp needs the lower one
    // first.
    m_min = std::min(minimum, maximum);
    m_max = std::max(minimum, maximum);
    m_pos = std::clamp(m_pos, m_min, m_max);
}

void CSpinStepper::SetPos32(int position)
{
    m_pos = std::clamp(position, m_min, m_max);
    // A relative stepper leaves the edit alone; its owner learns of the step through onStep.
    if (!m_relative)
        if (auto* edit = qobject_cast<QLineEdit*>(m_buddy.data()))
            edit->setText(QString::number(m_pos));
}

void CSpinStepper::SetAccel(std::vector<Accel> table)
{
    // StepFor relies on ascending times and on at least one entry, so an empty table becomes a
    // single step of 1.
    std::sort(table.begin(), table.end(), [](const Accel& a, const Accel& b) { return a.seconds < b.seconds; });
    m_accel = table.empty() ? std::vector<Accel>{{0, 1}} : std::move(table);
}

int CSpinStepper::StepFor(qint64 heldMs) const
{
    // The last entry whose time has been reached wins: with {0,1}, {2,5}, {5,20}, 3000 ms gives 5.
    // The first entry counts even before its own time.
    int step = m_accel.front().step;
    for (const Accel& a : m_accel)
        if (heldMs >= static_cast<qint64>(a.seconds) * 1000)
            step = a.step;
    return step;
}

void CSpinStepper::Step(int direction, qint64 heldMs)
{
    const int step = StepFor(heldMs) * (direction < 0 ? -1 : 1);
    const int previous = m_pos;
    SetPos32(m_pos + step);
    // A relative stepper reports even when the clamp held it in place.
    if (m_pos == previous && !m_relative)
        return; // at a bound: nothing moved
    // The callback runs after the position and the edit are up to date. For a relative stepper
    // stepping down by 5 from 0 it gets -5; the reset below comes later, so a position set inside
    // the callback is lost.
    if (onStep)
        onStep(WORD(4), m_pos);
    // A relative stepper reports the step, then starts from 0 again.
    if (m_relative)
        m_pos = 0;
}

} // namespace fw
