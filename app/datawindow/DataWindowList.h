// The list of open data windows in creation order: the window indexes of
// automation. A window joins when it is created and leaves when it is
// destroyed. User-interface thread only.
#pragma once

#include <vector>

class CSplitFrame;

class DataWindowList
{
public:
    static void Add(CSplitFrame* frame);
    static void Remove(CSplitFrame* frame);
    static int Count();
    // The n-th window from 0; null outside the list.
    static CSplitFrame* At(int index);
    // Position from 0; -1 when the list is empty or the frame is not in it.
    static int IndexOf(const CSplitFrame* frame);
    static const std::vector<CSplitFrame*>& All();
};

int GetDataWindowCount();
CSplitFrame* GetDataWindowAt(int index);

// The main window's active MDI child when it is a data window, or null.
CSplitFrame* ActiveDataWindowOfMain();
