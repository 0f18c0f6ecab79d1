// The list of open data windows.
#include "app/datawindow/DataWindowList.h"

#include "app/datawindow/SplitFrame.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/WinApp.h"

#include <algorithm>

namespace {

// Keeps one list of data window frames and looks windows up by position. The list is a
// function-local static, built on first use, and the methods of DataWindowList reach it through
// this accessor. It holds plain pointers and does not own the frames, so a frame has to be removed
// before it is destroyed.
std::vector<CSplitFrame*>& List()
{
    static std::vector<CSplitFrame*> list;
    return list;
}

} // namespace

void DataWindowList::Add(CSplitFrame* frame)
{
    if (frame && std::find(List().begin(), List().end(), frame) == List().end()) List().push_back(frame);
}

void DataWindowList::Remove(CSplitFrame* frame)
{
    auto& list = List();
    // Later windows move down one place, so their indexes change; a frame that is not in the list
    // changes nothing.
    list.erase(std::remove(list.begin(), list.end(), frame), list.end());
}

int DataWindowList::Count()
{
    return static_cast<int>(List().size());
}

CSplitFrame* DataWindowList::At(int index)
{
    if (index < 0 || index >= Count()) return nullptr;
    return List()[static_cast<std::size_t>(index)];
}

int DataWindowList::IndexOf(const CSplitFrame* frame)
{
    const auto& list = List();
    const auto it = std::find(list.begin(), list.end(), frame);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

const std::vector<CSplitFrame*>& DataWindowList::All()
{
    return List();
}

int GetDataWindowCount()
{
    return DataWindowList::Count();
}

CSplitFrame* GetDataWindowAt(int index)
{
    return DataWindowList::At(index);
}

CSplitFrame* ActiveDataWindowOfMain()
{
    auto* main = dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd());
    return main ? dynamic_cast<CSplitFrame*>(main->MDIGetActive()) : nullptr;
}
