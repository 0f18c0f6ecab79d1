// The data document as another program's embedded object would see it: its extent,
// its presentation (one centred line of text, not the picture) and its stored data.
// This platform has no container protocol, so nothing makes these items but the
// program's own callers (see docs/mainframe.md). User-interface thread only.
#pragma once

#include "platform/framework/base/Types.h"

#include <QSize>

class CPellamDoc;
class QIODevice;

namespace gdi {
class CDC;
}

namespace app {

class CPellamSrvrItem {
public:
    // The content aspect of an object's presentation.
    static constexpr int DVASPECT_CONTENT = 1;
    static constexpr const char* kPresentation = "This is an embedded Pellam32 Doc";

    // linked: the item stands for a link, not for the document's embedded item.
    explicit CPellamSrvrItem(CPellamDoc* doc, bool linked = false);
    ~CPellamSrvrItem();
    CPellamSrvrItem(const CPellamSrvrItem&) = delete;
    CPellamSrvrItem& operator=(const CPellamSrvrItem&) = delete;

    // Null once the document has gone.
    CPellamDoc* GetDocument() const { return m_doc; }
    fw::BOOL IsLinkedItem() const { return m_linked ? TRUE : FALSE; }

    // The content extent is the data size in pixels (0 where a size cannot be read);
    // FALSE for other aspects.
    fw::BOOL OnGetExtent(int aspect, QSize& size) const;
    // The text line centred on a window of the data size.
    fw::BOOL OnDraw(gdi::CDC* dc, QSize& size) const;
    // A linked item stores nothing; an embedded one is the document's own storage.
    fw::BOOL Serialize(QIODevice& device, bool storing);

private:
    QSize DataSize() const;

    CPellamDoc* m_doc;
    bool m_linked;
};

} // namespace app
