// A most-recently-used list of paths kept in one profile section ("File%d",
// "Macro%d"), shown as numbered menu items in place of a placeholder item.
// UI thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QString>
#include <vector>

class QMenu;
class QAction;

namespace fw {

class CRecentFileList {
public:
    // First command id of the items (ID_FILE_MRU_FILE1 + offset), profile section and
    // entry format, number of entries, longest text shown.
    CRecentFileList(UINT startOffset, const QString& section, const QString& entryFormat, int size,
                    int maxDisplayLength = 30);
    virtual ~CRecentFileList() = default;

    int GetSize() const { return m_size; }
    // Empty when the slot is unused.
    const QString& operator[](int index) const;
    int Count() const;
    // Moves or inserts the path at the front (compared as full paths).
    virtual void Add(const QString& path);
    virtual void Remove(int index);
    void ReadList();
    void WriteList() const;

    // The text of an item: "&1 name" with the path shortened to the display length
    // (the folder of the current directory is left out).
    QString GetDisplayName(int index, const QString& currentFolder = QString()) const;
    // Replaces the placeholder item (the action with command id of the first entry)
    // and the actions that follow it by the entries; a disabled placeholder stays when empty.
    void UpdateMenu(QMenu* menu, const QString& emptyText = QStringLiteral("Recent File"));
    UINT FirstCommandId() const { return ID_FILE_MRU_FIRST + m_startOffset; }

private:
    UINT m_startOffset;
    QString m_section;
    QString m_entryFormat;
    int m_size;
    int m_maxDisplayLength;
    std::vector<QString> m_names;
};

} // namespace fw
