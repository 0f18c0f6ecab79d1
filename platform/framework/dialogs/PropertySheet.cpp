// Property sheets: tabs or wizard steps, the standard buttons and the life cycle.
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/framework/dialogs/MessageBox.h"

#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/gdi/ScreenMetrics.h"

#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace fw {

// Runs a set of property pages in one window, as tabs or as wizard steps, modal or modeless.
// Clicks, keys and wizard steps that change the page all end in activate, which asks the old page,
// creates the new one if needed and moves m_active and the tab widget together. Buttons and keys
// arrive as WM_COMMAND in OnCmdMsg, which leads to Apply, the wizard steps or the closing calls.
// DoModal ends by destroying the window after its loop, while a modeless sheet is destroyed at
// once and may delete itself in PostNcDestroy.
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// Holds the store that remembers the page a named sheet was left on. Until SetLastPageStore
// replaces it, a map in memory serves for the length of the run, answering -1 for a name it does
// not know.
LastPageStore& lastPageStore()
{
    static std::map<QString, int> memory;
    static LastPageStore store{
        [](const QString& name) {
            auto it = memory.find(name);
            return it == memory.end() ? -1 : it->second;
        },
        [](const QString& name, int index) { memory[name] = index; }};
    return store;
}

// Return and Escape become the sheet's OK and Cancel commands, so Escape discards the
// pages' edits as the Cancel button does; the close box is the sheet's WM_CLOSE.
class SheetWidget : public QDialog {
public:
    using QDialog::QDialog;
    void accept() override { send(IDOK); }
    void reject() override { send(IDCANCEL); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
            send(ID_HELP);
            return;
        }
        // A sheet whose Apply runs its tool: Enter in a page's edit runs it, also where the
        // sheet lives inside another window (where no dialog default button would answer).
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // The modifier test below drops KeypadModifier because Qt sets it for the Enter key of the
        // number pad, which should act like Return.
        const auto* sheet = dynamic_cast<const CPropertySheet*>(CWnd::FromHandlePermanent(this));
        if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && sheet &&
            sheet->ApplyRuns()) {
            QPushButton* apply = sheet->GetButton(ID_APPLY_NOW);
            // A hidden or disabled Apply is not clicked, but the key is still used up, so it does
            // not reach QDialog's own default-button handling.
            if (apply && apply->isVisible() && apply->isEnabled()) apply->click();
            return;
        }
        QDialog::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override
    {
        if (CWnd* wnd = CWnd::FromHandlePermanent(this))
            wnd->SendMessage(WM_CLOSE);
        if (isVisible()) e->ignore();
    }

private:
    // Keys take the same WM_COMMAND route as the sheet's buttons, so both meet the same handling
    // of pending edits in OnCmdMsg.
    void send(UINT id)
    {
        if (CWnd* wnd = CWnd::FromHandlePermanent(this))
            wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

// The sheet's tabs, in as many rows as the work area's width needs (a sheet is as wide as
// its tabs otherwise): every tab stays in sight, never behind scroll arrows, and the row
// of the current tab lies next to the page, as the platform's sheets have it. The tab
// widget's own bar stays hidden; its current index is the one choice.
class TabRows : public QWidget
{
public:
    TabRows(QTabWidget* tabs, QWidget* parent) : QWidget(parent), m_tabs(tabs)
    {
        setObjectName(QStringLiteral("SheetTabs"));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override
    {
        // With a limit of 700, tabs adding up to 400 ask for 400 and tabs adding up to 900 ask for
        // 700 and wrap. One tab of 800 still gets its 800, as a tab is never cut.
        const int width = std::max(Widest(), std::min(OneRow(), Limit()));
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        return m_tabs->count() == 0 ? 0 : static_cast<int>(Rows(width).size()) * TabHeight();
    }

    // The tab's rectangle as drawn: rows from the top, the current tab's row last.
    QRect TabRect(int index) const
    {
        const std::vector<std::vector<int>> rows = Ordered(Rows(width()));
        const bool stretch = rows.size() > 1;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            int total = 0;
            for (int i : rows[r])
                total += TabSize(i).width();
            int x = 0;
            int spare = stretch ? std::max(0, width() - total) : 0;
            for (std::size_t k = 0; k < rows[r].size(); ++k) {
                const int i = rows[r][k];
                // Dividing what is left by the tabs still to come spreads the rounding, so the row
                // ends flush with the width: 10 spare pixels over three tabs become 3, 3 and 4.
                const int share = spare / static_cast<int>(rows[r].size() - k);
                spare -= share;
                const int w = TabSize(i).width() + share;
                if (i == index) return QRect(x, static_cast<int>(r) * TabHeight(), w, TabHeight());
                x += w;
            }
        }
        return {};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int current = m_tabs->currentIndex();
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (i == current) continue;
            Draw(painter, i, false);
        }
        if (current >= 0) Draw(painter, current, true); // over its neighbours
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        for (int i = 0; i < m_tabs->count(); ++i)
            if (TabRect(i).contains(e->position().toPoint())) {
                // This emits currentChanged and so runs pageChanged, which may set the index back
                // if the page being left refuses; the repaint after it shows whichever tab won.
                m_tabs->setCurrentIndex(i);
                update();
                return;
            }
        QWidget::mousePressEvent(e);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        const int n = m_tabs->count();
        const int by = e->key() == Qt::Key_Right ? 1 : e->key() == Qt::Key_Left ? -1 : 0;
        if (!by || n < 2) return QWidget::keyPressEvent(e);
        // Adding n keeps the remainder from going negative: with four tabs, Left on tab 0 gives (0
        // - 1 + 4) % 4 = 3, and Right on tab 3 gives 0.
        m_tabs->setCurrentIndex((m_tabs->currentIndex() + by + n) % n);
        update();
    }

private:
    QStyleOptionTab Option(int index) const
    {
        QStyleOptionTab option;
        option.initFrom(this);
        option.shape = QTabBar::RoundedNorth;
        option.text = m_tabs->tabText(index);
        option.documentMode = false;
        return option;
    }
    // Measures a tab through the current style, so the rows follow its padding and the font. Row
    // breaks and drawing both rest on this one size.
    QSize TabSize(int index) const
    {
        const QStyleOptionTab option = Option(index);
        const int h = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
        const int v = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
        const QSize text = fontMetrics().size(Qt::TextShowMnemonic, option.text);
        return style()->sizeFromContents(QStyle::CT_TabBarTab, &option,
                                         QSize(text.width() + h, text.height() + v), this);
    }
    int TabHeight() const { return m_tabs->count() ? TabSize(0).height() : 0; }
    int OneRow() const
    {
        int total = 0;
        for (int i = 0; i < m_tabs->count(); ++i)
            total += TabSize(i).width();
        return total;
    }
    int Widest() const
    {
        int widest = 0;
        for (int i = 0; i < m_tabs->count(); ++i)
            widest = std::max(widest, TabSize(i).width());
        return widest;
    }
    // The widest the tabs may make the sheet: the work area less the sheet's frame and margins.
    int Limit() const
    {
        int margins = 0;
        for (const QWidget* w = this; w && !w->isWindow(); w = w->parentWidget())
            if (const QLayout* layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr)
                margins += layout->contentsMargins().left() + layout->contentsMargins().right();
        const int frame = 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 16;
        return std::max(1, gdi::WorkArea().width() - margins - frame);
    }
    // The tabs row by row, in order, filled up to width.
    std::vector<std::vector<int>> Rows(int width) const
    {
        std::vector<std::vector<int>> rows(1);
        int used = 0;
        for (int i = 0; i < m_tabs->count(); ++i) {
            const int w = TabSize(i).width();
            // Widths of 100, 120 and 90 in a width of 230 give rows {0, 1} and {2}, as 220 fits
            // and 310 does not. The test for an empty row lets a tab wider than the limit stand
            // alone instead of leaving a blank row before it.
            if (!rows.back().empty() && used + w > width) {
                rows.emplace_back();
                used = 0;
            }
            rows.back().push_back(i);
            used += w;
        }
        return rows;
    }
    // The current tab's row moves next to the page.
    std::vector<std::vector<int>> Ordered(std::vector<std::vector<int>> rows) const
    {
        const int current = m_tabs->currentIndex();
        // The last row is left out of the search because a current tab there is already next to
        // the page.
        for (std::size_t r = 0; r + 1 < rows.size(); ++r)
            if (std::find(rows[r].begin(), rows[r].end(), current) != rows[r].end()) {
                // Rows A, B, C with the current tab in A become B, C, A; with it in B they become
                // A, C, B. The other rows keep their order.
                std::rotate(rows.begin() + static_cast<std::ptrdiff_t>(r),
                            rows.begin() + static_cast<std::ptrdiff_t>(r) + 1, rows.end());
                break;
            }
        return rows;
    }
    // Takes its place from TabRect, so a tab is painted exactly where a click on it is looked for.
    void Draw(QPainter& painter, int index, bool current) const
    {
        QStyleOptionTab option = Option(index);
        option.rect = TabRect(index);
        option.position = QStyleOptionTab::Middle;
        if (current) {
            option.state |= QStyle::State_Selected;
            if (hasFocus()) option.state |= QStyle::State_HasFocus;
        }
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    }

    QTabWidget* m_tabs;
};
} // namespace

CPropertySheet::CPropertySheet(const QString& caption, CWnd* parent, UINT selectPage)
    : m_pParentWnd(parent), m_caption(caption), m_selectPage(selectPage)
{
    m_finishText = QStringLiteral("Finish");
}

CPropertySheet::~CPropertySheet()
{
    // DestroyWindow below leads to PostNcDestroy, which would otherwise delete the sheet a second
    // time.
    m_deleteOnDestroy = false;
    if (m_ownerPointer)
        *m_ownerPointer = nullptr;
    if (m_loop)
        m_loop->exit(IDCANCEL);
    // The pages may outlive the sheet; without this their destructors would call RemovePage on a
    // dead object.
    for (CPropertyPage* page : m_pages)
        page->m_sheet = nullptr;
    if (IsWindow())
        DestroyWindow();
}

void CPropertySheet::SetLastPageStore(LastPageStore store) { lastPageStore() = std::move(store); }

// Null and a page already in the sheet are ignored. Before the window exists the page only joins
// the list, and createSheetWindow makes its tab later.
void CPropertySheet::AddPage(CPropertyPage* page)
{
    if (!page || GetPageIndex(page) >= 0)
        return;
    page->m_psp.dwFlags |= PSP_HASHELP;
    page->m_sheet = this;
    m_pages.push_back(page);
    if (m_tabs) {
        auto* container = new QWidget;
        container->setLayout(new QVBoxLayout);
        container->layout()->setContentsMargins(0, 0, 0, 0);
        m_containers.emplace_back(container);
        // The first tab added to an empty tab widget becomes current and emits currentChanged; the
        // page is to be activated by the explicit call below instead, once its container is in
        // place.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->addTab(container, page->GetCaption());
        refreshTabs();
        if (m_active < 0)
            activate(0, false);
        updateButtons();
    }
}

void CPropertySheet::RemovePage(CPropertyPage* page) { RemovePage(GetPageIndex(page)); }

// Takes the page out of the sheet without deleting it and without asking it, then brings a
// neighbour forward if it was the active one. An index out of range, such as the -1 for an unknown
// page, does nothing.
void CPropertySheet::RemovePage(int index)
{
    if (index < 0 || index >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<std::size_t>(index)];
    m_pages.erase(m_pages.begin() + index);
    // The link is cut before the window goes, so nothing the page does while being destroyed
    // reaches this sheet through m_sheet.
    page->m_sheet = nullptr;
    if (page->IsWindow())
        page->DestroyWindow();
    if (m_tabs && index < static_cast<int>(m_containers.size())) {
        QPointer<QWidget> container = m_containers[static_cast<std::size_t>(index)];
        m_containers.erase(m_containers.begin() + index);
        {
            // removeTab picks a new current tab by itself; unblocked, pageChanged would run while
            // m_active still holds the old numbering.
            const QSignalBlocker quiet(m_tabs);
            m_tabs->removeTab(index);
        }
        refreshTabs();
        // QTabWidget::removeTab leaves the tab's widget alive, so the container has to be deleted
        // here.
        delete container.data();
        if (m_active == index) {
            // Cleared first because activate returns at once when asked for the index already in
            // m_active. Removing page 2 of pages 0 to 3 activates index 2 again, which is now the
            // former page 3.
            m_active = -1;
            if (!m_pages.empty())
                activate(std::min(index, GetPageCount() - 1), false);
        } else if (m_active > index) {
            // The active page has moved down by one: with page 3 active, removing page 1 leaves it
            // at index 2.
            --m_active;
        }
        updateButtons();
    }
}

CPropertyPage* CPropertySheet::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? m_pages[static_cast<std::size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(const CPropertyPage* page) const
{
    auto it = std::find(m_pages.begin(), m_pages.end(), page);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(m_active); }

BOOL CPropertySheet::SetActivePage(int index) { return activate(index, true); }
BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return activate(GetPageIndex(page), true); }

BOOL CPropertySheet::SetActivePageById(UINT templateId)
{
    for (int i = 0; i < GetPageCount(); ++i)
        if (GetPage(i)->GetTemplateId() == templateId)
            return activate(i, true);
    return FALSE;
}

// Makes a page the active one, or returns FALSE with m_active as it was. askCurrent is false where
// there is no page to ask, as at the start or after a removal; otherwise the page being left can
// veto the change.
BOOL CPropertySheet::activate(int index, bool askCurrent)
{
    if (index < 0 || index >= GetPageCount())
        return FALSE;
    if (!m_tabs) {
        // Before the window exists the choice is only remembered.
        m_selectPage = static_cast<UINT>(index);
        return TRUE;
    }
    if (index == m_active)
        return TRUE;
    if (askCurrent && m_active >= 0) {
        CPropertyPage* current = GetActivePage();
        // What is being typed is taken in before OnKillActive, so the page's check covers it. The
        // window is tested again afterwards because taking the edit can run other code.
        if (current->IsWindow())
            TakePendingEdit(current->GetSafeHwnd());
        if (current->IsWindow() && !current->OnKillActive())
            return FALSE;
    }
    CPropertyPage* next = GetPage(index);
    // The new page is created before anything switches, so a failure leaves the old page in place.
    if (!next->CreatePage(m_containers[static_cast<std::size_t>(index)]))
        return FALSE;
    const int previous = m_active;
    // Set before OnSetActive so that the hook already sees its page as the active one; a refusal
    // puts the old index back.
    m_active = index;
    if (!next->OnSetActive()) {
        m_active = previous;
        return FALSE;
    }
    {
        // The switch is already decided here; the signal would only send pageChanged through it
        // again.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(index);
    }
    refreshTabs();
    updateButtons();
    return TRUE;
}

void CPropertySheet::pageChanged()
{
    // The user clicked a tab: the page being left may refuse.
    const int wanted = m_tabs->currentIndex();
    // The tab widget has moved on already, so a refusal must move it back to m_active, silently,
    // or the change back would count as another choice.
    if (!activate(wanted, true)) {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(m_active);
    }
    refreshTabs();
}

// A new caption, tab or current page can alter the row breaks or their order, so the layout is
// asked for a new height as well as a repaint.
void CPropertySheet::refreshTabs()
{
    if (!m_tabRows) return;
    m_tabRows->updateGeometry();
    m_tabRows->update();
}

QRect CPropertySheet::TabRect(int index) const
{
    auto* rows = dynamic_cast<TabRows*>(m_tabRows.data());
    if (!rows || !rows->isVisible() || index < 0 || index >= GetPageCount()) return {};
    // The row widget counts from its own corner; the result is in the sheet window's coordinates.
    // A wizard's rows are hidden and give an empty rectangle.
    return rows->TabRect(index).translated(rows->mapTo(GetSafeHwnd(), QPoint(0, 0)));
}

void CPropertySheet::SetTitle(const QString& title)
{
    m_caption = title;
    if (QWidget* w = GetSafeHwnd())
        w->setWindowTitle(title);
}

// The caption is stored even while the sheet has no window, since the tabs are later made from
// GetCaption.
void CPropertySheet::SetPageTitle(CPropertyPage* page, const QString& title)
{
    if (!page)
        return;
    page->SetCaption(title);
    const int index = GetPageIndex(page);
    if (m_tabs && index >= 0 && index < m_tabs->count() && !IsWizard()) {
        m_tabs->setTabText(index, title);
        refreshTabs();
    }
}

// Builds the empty frame: tab rows, tab widget and button row. createSheetWindow then adds buttons
// and page containers to it.
QWidget* CPropertySheet::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    auto* dialog = new SheetWidget(parent);
    dialog->setWindowTitle(m_caption);
    auto* layout = new QVBoxLayout(dialog);
    m_tabs = new QTabWidget(dialog);
    // The tabs show in rows of their own above the pages (the bar's own sizes must not
    // widen the sheet); the sheet does not change width as the pages change.
    m_tabs->setUsesScrollButtons(true);
    m_tabs->tabBar()->hide();
    // Tab from a page's last box goes on to the tab rows: the hidden bar, the tab widget's
    // focus proxy, would keep the focus in the box (which then is never left).
    m_tabs->setFocusPolicy(Qt::NoFocus);
    auto* rows = new TabRows(m_tabs, dialog);
    m_tabRows = rows;
    layout->addWidget(rows);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addSpacing(6);
    m_buttonRow = new QHBoxLayout;
    // The stretch is item 0 of the row and pushes the buttons to the right; AddButton counts its
    // positions from it.
    m_buttonRow->addStretch(1);
    layout->addLayout(m_buttonRow);
    return dialog;
}

QPushButton* CPropertySheet::makeButton(UINT id, const QString& text)
{
    auto* button = new QPushButton(text, GetSafeHwnd());
    button->setFont(GetSafeHwnd()->font());
    CWnd::SetWidgetCtrlID(button, id);
    m_buttons[id] = button;
    // The button is also the connection's context object, so the connection ends with it. The
    // click becomes a WM_COMMAND and reaches OnCmdMsg.
    QObject::connect(button, &QPushButton::clicked, button, [this, id] {
        if (IsWindow())
            SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    });
    return button;
}

// Makes the window, its buttons and one empty container per page; the pages' own windows wait for
// their first activation. A second call finds the window and returns TRUE without changes.
BOOL CPropertySheet::createSheetWindow(CWnd* parent)
{
    if (IsWindow())
        return TRUE;
    if (parent)
        m_pParentWnd = parent;
    if (!CWnd::Create(m_caption, WS_POPUP | WS_CAPTION | WS_SYSMENU, QRect(), m_pParentWnd, 0))
        return FALSE;
    if (IsWizard()) {
        m_tabRows->hide();
        for (auto [id, text] : {std::pair{ID_WIZBACK, QStringLiteral("< Back")}, {ID_WIZNEXT, QStringLiteral("Next >")},
                                {ID_WIZFINISH, m_finishText}, {UINT(IDCANCEL), QStringLiteral("Cancel")},
                                {UINT(ID_HELP), QStringLiteral("Help")}})
            m_buttonRow->addWidget(makeButton(id, text));
    } else {
        for (auto [id, text] : {std::pair{UINT(IDOK), QStringLiteral("OK")}, {UINT(IDCANCEL), QStringLiteral("Cancel")},
                                {ID_APPLY_NOW, QStringLiteral("&Apply")}, {UINT(ID_HELP), QStringLiteral("Help")}})
            m_buttonRow->addWidget(makeButton(id, text));
    }
    // Applies a text given to SetCancelText before the button existed.
    if (m_buttonTexts.count(IDCANCEL))
        m_buttons[IDCANCEL]->setText(m_buttonTexts[IDCANCEL]);
    for (CPropertyPage* page : m_pages) {
        auto* container = new QWidget;
        container->setLayout(new QVBoxLayout);
        container->layout()->setContentsMargins(0, 0, 0, 0);
        m_containers.emplace_back(container);
        m_tabs->addTab(container, page->GetCaption());
    }
    // Connected only now because adding the first tab changes the current index, which would
    // activate page 0 before OnInitDialog has chosen the page to open.
    QObject::connect(m_tabs, &QTabWidget::currentChanged, m_tabs, [this] { pageChanged(); });
    if (!IsWizard()) {
        // Ctrl+Tab and Ctrl+Shift+Tab step through the pages from anywhere in the sheet (the
        // page's own controls would otherwise keep the keys from the tabs), as a click on
        // the tab does, the page's check included.
        const auto step = [this](int by) {
            const int n = m_tabs->count();
            if (n > 1) m_tabs->setCurrentIndex((m_tabs->currentIndex() + by + n) % n);
        };
        // Qt reports Shift+Tab as Key_Backtab, so the backward step is registered under both forms
        // of the key.
        const std::pair<QKeySequence, int> keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}};
        for (const auto& [sequence, by] : keys) {
            auto* shortcut = new QShortcut(sequence, GetSafeHwnd());
            QObject::connect(shortcut, &QShortcut::activated, m_tabs, [step, by = by] { step(by); });
        }
    }
    OnInitDialog();
    return IsWindow();
}

// Opens the first page to show. A remembered page wins over m_selectPage if it still exists: in a
// sheet of three pages a stored 5 or -1 is ignored and m_selectPage stands, and an m_selectPage
// out of range falls back to page 0.
BOOL CPropertySheet::OnInitDialog()
{
    int first = static_cast<int>(m_selectPage);
    if (!m_lastPageName.isEmpty() && lastPageStore().load) {
        const int last = lastPageStore().load(m_lastPageName);
        if (last >= 0 && last < GetPageCount())
            first = last;
    }
    if (first < 0 || first >= GetPageCount())
        first = 0;
    if (GetPageCount() > 0)
        activate(first, false);
    updateButtons();
    return TRUE;
}

// Brings the buttons in line with the present state; callers run it after each change of page, of
// a page's changed mark or of the wizard flags. It does nothing before the window exists.
void CPropertySheet::updateButtons()
{
    if (!m_tabs)
        return;
    if (IsWizard()) {
        if (auto* b = GetButton(ID_WIZBACK))
            b->setEnabled((m_wizardButtons & PSWIZB_BACK) != 0);
        // Next and Finish share one place in the row. PSWIZB_DISABLEDFINISH alone shows Finish
        // greyed and hides Next, so neither becomes the default.
        const bool finish = (m_wizardButtons & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
        if (auto* b = GetButton(ID_WIZNEXT)) {
            b->setVisible(!finish);
            b->setEnabled((m_wizardButtons & PSWIZB_NEXT) != 0);
        }
        if (auto* b = GetButton(ID_WIZFINISH)) {
            b->setVisible(finish);
            b->setEnabled((m_wizardButtons & PSWIZB_FINISH) != 0);
        }
        // Enter goes forward: Next, or Finish on the last page, never Cancel.
        QPushButton* forward = GetButton(finish ? ID_WIZFINISH : ID_WIZNEXT);
        if (forward && forward->isEnabled()) {
            forward->setDefault(true);
            QWidget* focus = GetSafeHwnd() ? GetSafeHwnd()->focusWidget() : nullptr;
            // The focus moves only when it rests on a wizard button, on a widget now hidden or
            // nowhere, so that a user typing in a page keeps the cursor.
            const bool onButtons = !focus || !focus->isVisible() || focus == GetButton(ID_WIZNEXT) ||
                                   focus == GetButton(ID_WIZFINISH) || focus == GetButton(IDCANCEL);
            if (onButtons) forward->setFocus();
        }
        return;
    }
    if (auto* apply = GetButton(ID_APPLY_NOW)) {
        apply->setVisible(!(m_psh.dwFlags & PSH_NOAPPLYNOW));
        // One changed page is enough to enable Apply. A sheet whose Apply runs its tool keeps it
        // enabled without changes.
        const bool changed = std::any_of(m_pages.begin(), m_pages.end(), [](CPropertyPage* p) { return p->IsModified(); });
        apply->setEnabled(m_applyRuns || changed);
        if (m_applyRuns) apply->setDefault(true);
    }
}

void CPropertySheet::SetWizardButtons(DWORD flags)
{
    m_wizardButtons = flags;
    updateButtons();
}

// Also switches the wizard to its Finish state, so the button appears in place of Next. A text
// given before the window exists is used when the button is made.
void CPropertySheet::SetFinishText(const QString& text)
{
    m_finishText = text;
    m_wizardButtons |= PSWIZB_FINISH;
    if (auto* b = GetButton(ID_WIZFINISH))
        b->setText(text);
    updateButtons();
}

QPushButton* CPropertySheet::GetButton(UINT id) const
{
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second.data();
}

CWnd* CPropertySheet::GetDlgItem(UINT nID) const
{
    if (QPushButton* b = GetButton(nID))
        return CWnd::FromHandle(b);
    if (nID == 0x3020 && m_tabs) // the tab control
        return CWnd::FromHandle(m_tabs);
    return CWnd::GetDlgItem(nID);
}

// Needs the window and an id not yet in use, else returns null.
QPushButton* CPropertySheet::AddButton(UINT id, const QString& text)
{
    if (!IsWindow() || GetButton(id))
        return nullptr;
    QPushButton* button = makeButton(id, text);
    // Left of the standard buttons, after the stretch.
    m_buttonRow->insertWidget(1 + static_cast<int>(m_extraButtons.size()), button);
    m_extraButtons.push_back(id);
    return button;
}

void CPropertySheet::SetCancelText(const QString& text)
{
    m_buttonTexts[IDCANCEL] = text;
    if (auto* b = GetButton(IDCANCEL))
        b->setText(text);
}

// Saves the pages in three steps: the active page's check, OnApply for each page that has a
// window, then clearing the changed marks. Pages never opened are skipped, as they hold nothing
// the user could have edited.
BOOL CPropertySheet::Apply()
{
    if (IsWindow())
        TakePendingEdit(GetSafeHwnd());
    // Only the active page needs this check here; the user's way off the other pages already led
    // through their OnKillActive.
    if (CPropertyPage* current = GetActivePage(); current && current->IsWindow() && !current->OnKillActive())
        return FALSE;
    for (CPropertyPage* page : m_pages) {
        if (page->IsWindow() && !page->OnApply()) {
            // Shows the page that refused. Pages ahead of it in the list have applied already, and
            // that is not undone.
            SetActivePage(page);
            return FALSE;
        }
    }
    for (CPropertyPage* page : m_pages)
        page->m_changed = false;
    updateButtons();
    return TRUE;
}

BOOL CPropertySheet::PressButton(UINT id)
{
    QPushButton* b = GetButton(id);
    // isHidden is true only for a button hidden itself, so a button can be pressed by code while
    // the whole sheet is not on the screen.
    if (!b || !b->isEnabled() || b->isHidden())
        return FALSE;
    b->click();
    return TRUE;
}

BOOL CPropertySheet::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The sheet's buttons (OK, Apply, the wizard's, the sheet's own) act on what the page's
    // box holds, also when Enter pressed them; Cancel drops it.
    if (nCode == CN_COMMAND && !pHandlerInfo && IsWindow() && GetButton(nID)) {
        if (nID == IDCANCEL)
            DiscardPendingEdit(GetSafeHwnd());
        else
            TakePendingEdit(GetSafeHwnd());
    }
    // The inherited routing comes first, so a handler found there replaces the sheet's built-in
    // action below.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (nCode != CN_COMMAND || pHandlerInfo)
        return FALSE;
    switch (nID) {
    case IDOK: OnSheetOK(); return TRUE;
    case IDCANCEL: OnSheetCancel(); return TRUE;
    case ID_APPLY_NOW: Apply(); return TRUE;
    case ID_WIZBACK: wizardStep(false); return TRUE;
    case ID_WIZNEXT: wizardStep(true); return TRUE;
    case ID_WIZFINISH: wizardFinish(); return TRUE;
    case ID_HELP:
        HelpService::Show(HelpTopic(), HELP_CONTEXT);
        return TRUE;
    }
    return FALSE;
}

BOOL CPropertySheet::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The close box cancels: what was typed goes with the window.
    if (message == WM_CLOSE && IsWindow())
        DiscardPendingEdit(GetSafeHwnd());
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Prefers the active page's own topic. If the page has none and the opening command is known in
// m_openedBy, that command's topic is used; without a command the page's topic is returned even if
// missing.
DWORD CPropertySheet::HelpTopic() const
{
    const CPropertyPage* page = GetActivePage();
    const DWORD own = HID_BASE_RESOURCE + (page ? page->GetTemplateId() : 0);
    return (page && HelpService::HasTopic(own)) || !m_openedBy ? own : HID_BASE_COMMAND + m_openedBy;
}

// Asks the current page's hook, then moves. Each move goes through SetActivePage, so the page's
// OnKillActive can still refuse, also on the way back.
void CPropertySheet::wizardStep(bool forward)
{
    CPropertyPage* current = GetActivePage();
    if (!current)
        return;
    const LRESULT answer = forward ? current->OnWizardNext() : current->OnWizardBack();
    if (answer == WIZ_STAY)
        return;
    if (answer != WIZ_DEFAULT) {
        SetActivePageById(static_cast<UINT>(answer));
        return;
    }
    const int target = m_active + (forward ? 1 : -1);
    // With three pages, Next on index 1 goes to 2; on index 2 the target 3 is out of range and
    // nothing happens.
    if (target >= 0 && target < GetPageCount())
        SetActivePage(target);
}

// Only the current page is asked, through OnWizardFinish; OnApply is not called on this path, so
// the wizard's work has to be done in that hook.
void CPropertySheet::wizardFinish()
{
    CPropertyPage* current = GetActivePage();
    if (current && !current->OnWizardFinish())
        return;
    CloseSheet(ID_WIZFINISH_RESULT);
}

void CPropertySheet::OnSheetOK()
{
    if (!Apply())
        return;
    CloseSheet(IDOK);
}

// Resets just the pages that were opened, while their windows still exist, and then closes.
void CPropertySheet::OnSheetCancel()
{
    for (CPropertyPage* page : m_pages)
        if (page->IsWindow())
            page->OnReset();
    CloseSheet(IDCANCEL);
}

void CPropertySheet::OnClose()
{
    if (m_loop)
        EndDialog(IDCANCEL);
    else
        OnSheetCancel();
}

// In a modal run this only ends the loop, and DoModal destroys the window afterwards. Otherwise
// the window goes at once and the sheet may be deleted with it, so callers must not touch the
// sheet after this call.
void CPropertySheet::CloseSheet(int code)
{
    if (m_loop)
        EndDialog(code);
    else
        DestroyWindow();
}

int CPropertySheet::DoModal()
{
    m_modal = true;
    // The caller holds a sheet run this way, so destroying its window must not delete the object;
    // m_modal guards the same in PostNcDestroy.
    m_deleteOnDestroy = false;
    if (!createSheetWindow(m_pParentWnd))
        return -1;
    GetSafeHwnd()->setWindowModality(Qt::ApplicationModal);
    const int result = GoModal();
    if (IsWindow())
        DestroyWindow();
    m_modal = false;
    return result;
}

BOOL CPropertySheet::Create(CWnd* parent, bool visible)
{
    if (!createSheetWindow(parent))
        return FALSE;
    if (visible)
        GetSafeHwnd()->show();
    return TRUE;
}

// Shows the existing window and runs an event loop until EndDialog. Returns -1 without a window or
// when a loop is already running.
int CPropertySheet::GoModal()
{
    if (!IsWindow() || m_loop)
        return -1;
    // A loop that ends without EndDialog counts as cancelled, since the answer is read from
    // m_result and not from the loop.
    m_result = IDCANCEL;
    GetSafeHwnd()->show();
    QEventLoop loop;
    m_loop = &loop;
    {
        // Covers the loop only, so boxes the pages raise are shown even if a script opened the
        // sheet.
        const ScopedUserAtScreen user;
        loop.exec(QEventLoop::DialogExec);
    }
    m_loop = nullptr;
    return m_result;
}

// The window is only hidden, so the pages and their controls still exist until DoModal destroys
// them.
void CPropertySheet::EndDialog(int result)
{
    m_result = result;
    if (QWidget* w = GetSafeHwnd())
        w->hide();
    if (m_loop)
        m_loop->exit(result);
}

void CPropertySheet::OnDestroy()
{
    // The page is saved here because PostNcDestroy later sets m_active to -1; a sheet with no
    // active page saves nothing.
    if (!m_lastPageName.isEmpty() && lastPageStore().save && m_active >= 0)
        lastPageStore().save(m_lastPageName, m_active);
    CWnd::OnDestroy();
}

// Forgets the widgets of the destroyed window, so that a surviving sheet can build a new one; the
// pages, the caption and the Cancel text stay. A modeless sheet that owns itself is then deleted.
void CPropertySheet::PostNcDestroy()
{
    m_tabs = nullptr;
    m_buttonRow = nullptr;
    m_containers.clear();
    m_buttons.clear();
    m_extraButtons.clear();
    m_active = -1;
    if (m_modal || !m_deleteOnDestroy)
        return;
    // The holder's pointer is cleared before the delete so that it does not dangle, and
    // m_ownerPointer after it so that the destructor does not write there again.
    if (m_ownerPointer)
        *m_ownerPointer = nullptr;
    m_ownerPointer = nullptr;
    m_deleteOnDestroy = false;
    delete this;
}

} // namespace fw
