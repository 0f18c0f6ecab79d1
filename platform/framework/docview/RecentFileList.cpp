// Most-recently-used lists in the profile and their menu items.
#include "platform/framework/docview/RecentFileList.h"

#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

namespace fw {

namespace {
// Keeps a fixed number of path slots, newest first, and turns them into numbered menu items.
// ReadList fills the slots from the application's profile and WriteList stores them back, while
// Add and Remove reorder them in memory. UpdateMenu rebuilds the items in front of a placeholder
// action and gives them command ids that count up from FirstCommandId, so the id alone tells which
// slot was chosen. Triggering an item sends that id as WM_COMMAND to the main window.
const char* const kMruProperty = "fwMruItem";
}

// The clamp to 1..16 means there is at least one slot, which Add needs to reach the last one.
// m_names is sized from m_size, so m_size must stay declared before it.
CRecentFileList::CRecentFileList(UINT startOffset, const QString& section, const QString& entryFormat, int size,
                                 int maxDisplayLength)
    : m_startOffset(startOffset), m_section(section), m_entryFormat(entryFormat), m_size(std::clamp(size, 1, 16)),
      m_maxDisplayLength(maxDisplayLength), m_names(static_cast<std::size_t>(m_size))
{
}

const QString& CRecentFileList::operator[](int index) const
{
    static const QString empty;
    return index >= 0 && index < m_size ? m_names[static_cast<std::size_t>(index)] : empty;
}

int CRecentFileList::Count() const
{
    return static_cast<int>(std::count_if(m_names.begin(), m_names.end(), [](const QString& s) { return !s.isEmpty(); }));
}

void CRecentFileList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString full = QFileInfo(path).absoluteFilePath();
    auto it = std::find(m_names.begin(), m_names.end(), full);
    // A new path takes over the last slot, dropping the oldest entry when the list is full: with
    // [a, b, c], adding d gives [d, a, b], while adding c gives [c, a, b].
    if (it == m_names.end())
        it = m_names.end() - 1;
    // Shift the entries before it down by one and put the path first.
    std::rotate(m_names.begin(), it, it + 1);
    m_names.front() = full;
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_size)
        return;
    m_names.erase(m_names.begin() + index);
    // Refill the tail so the vector keeps m_size slots.
    m_names.emplace_back();
}

void CRecentFileList::ReadList()
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < m_size; ++i)
        m_names[static_cast<std::size_t>(i)] = app->GetProfileString(m_section, m_entryFormat.arg(i + 1));
}

void CRecentFileList::WriteList() const
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int i = 0; i < m_size; ++i) {
        const QString& name = m_names[static_cast<std::size_t>(i)];
        // Unused slots leave no entry behind.
        app->WriteProfileString(m_section, m_entryFormat.arg(i + 1), name.isEmpty() ? QString() : name);
    }
}

QString CRecentFileList::GetDisplayName(int index, const QString& currentFolder) const
{
    QString name = (*this)[index];
    if (name.isEmpty())
        return {};
    const QFileInfo info(name);
    if (!currentFolder.isEmpty() && QDir(info.absolutePath()) == QDir(currentFolder))
        name = info.fileName();
    if (name.size() > m_maxDisplayLength && m_maxDisplayLength > 4) {
        // Keep the file name; shorten the folder part in the middle.
        const QString file = info.fileName();
        // The 4 covers the three dots and the slash: with a limit of 30 and a 10-character file
        // name, 16 characters of folder remain and the text is exactly 30 long.
        const int keep = std::max<int>(0, m_maxDisplayLength - static_cast<int>(file.size()) - 4);
        name = name.left(keep) + QStringLiteral("...") + QLatin1Char('/') + file;
        if (name.size() > m_maxDisplayLength)
            name = QStringLiteral("...") + file.right(m_maxDisplayLength - 3);
    }
    // Doubled after shortening, so a literal ampersand neither counts twice against the limit nor
    // becomes a mnemonic.
    name.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}

void CRecentFileList::UpdateMenu(QMenu* menu, const QString& emptyText)
{
    if (!menu)
        return;
    const UINT first = FirstCommandId();
    // The placeholder or the items of an earlier pass.
    QAction* anchor = nullptr;
    // actions() returns a copy, so removing items inside the loop does not disturb it.
    for (QAction* a : menu->actions()) {
        const UINT id = ActionCommandId(a);
        if (id >= first && id < first + static_cast<UINT>(m_size)) {
            if (!anchor && !a->property(kMruProperty).toBool())
                anchor = a;
            else if (a->property(kMruProperty).toBool())
                menu->removeAction(a), a->deleteLater();
        }
    }
    if (!anchor)
        return;
    if (Count() == 0) {
        anchor->setText(emptyText);
        anchor->setEnabled(false);
        anchor->setVisible(true);
        return;
    }
    // The hidden placeholder stays in the menu as the insertion point and for the next pass.
    anchor->setVisible(false);
    CFrameWnd* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd());
    const QString cwd = QDir::currentPath();
    for (int i = 0; i < m_size; ++i) {
        if ((*this)[i].isEmpty())
            continue;
        const UINT id = first + static_cast<UINT>(i);
        auto* action = new QAction(GetDisplayName(i, cwd), menu);
        action->setProperty(kMruProperty, true);
        SetActionCommandId(action, id);
        QObject::connect(action, &QAction::triggered, action, [frame, id] {
            if (CWnd* target = frame ? frame : AfxGetMainWnd())
                target->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
        });
        menu->insertAction(anchor, action);
    }
}

} // namespace fw
