// A data window in memory for the cursor and colour-table objects: a real
// display state and display bitmaps (image and colour bar), the links the
// objects register, and counts of what the objects asked of the window.
#pragma once

#include "automation/server/AutomationHost.h"
#include "display/DispInfo.h"
#include "display/DisplayDib.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace lumetra::test {

// Stands in for a data window so that the objects can be tested without a user interface. An
// object registers the address of its own window pointer, and the window writes null there when it
// goes away, so the object can tell that its window is gone. Display state and bitmaps are real
// objects that the tests read directly, while repaint, update and cursor requests are only
// recorded in public members. The remaining members answer with fixed values or do nothing.
class TestWindow : public automation::IDataWindow
{
public:
    TestWindow()
        : image(std::make_unique<CDisplayDib>(nullptr, 16, 8, 0)),
          colorBar(std::make_unique<CDisplayDib>(nullptr, 16, 8, 0))
    {
        // Sizes in x, y and z. They are the limits for cursor moves: an x position of 9000.7 ends
        // at 512.
        state.m_dataSize = {512.0, 256.0, 3.0};
        state.SetDisplayDib(image.get());
    }
    ~TestWindow() override { Destroy(); }

    // What the data window does when it is destroyed: every link becomes null.
    void Destroy()
    {
        for (IDataWindow** link : links)
            *link = nullptr;
        // With the list empty, a second call does nothing, so Close followed by the destructor is
        // harmless.
        links.clear();
    }

    void AddObjectLink(IDataWindow** link) override { links.push_back(link); }
    void RemoveObjectLink(IDataWindow** link) override
    {
        // The pointer is written only if the link is still registered. After Destroy the list is
        // empty, so a late removal leaves the caller's variable alone.
        if (std::find(links.begin(), links.end(), link) != links.end())
            *link = nullptr;
        std::erase(links, link);
    }
    CPellamDoc* GetDocument() override { return nullptr; }
    bool GetDIParam(std::int32_t id, std::int32_t& v) override { return state.GetParam(id, &v); }
    bool GetDIDoubleParam(std::int32_t, double&) override { return false; }
    bool GetDIStringParam(std::int32_t, QString&) override { return false; }
    int SetDIParam(std::int32_t, std::int32_t) override { return 0; }
    int SetDIDoubleParam(std::int32_t, double) override { return 0; }
    int SetDIStringParam(std::int32_t, const QString&) override { return 0; }
    CDispInfo* DisplayState() override { return &state; }

    void GetPosition(int&, int&, int&, int&) override {}
    void SetPosition(int, int, int, int) override {}
    IDataWindow* CloneWindow(int) override { return nullptr; }
    void UpdateAllViews(std::intptr_t hint) override { updates.push_back(hint); }
    void Close() override { Destroy(); }
    void PostCommand(unsigned) override {}
    void ActivateAndSendMainCommand(unsigned) override {}
    bool IsVisible() override { return true; }
    void SetVisible(bool) override {}
    bool IsFloating() override { return false; }
    void SetFloating(bool) override {}
    std::int32_t WindowHandle() override { return 1; }
    QString Title() override { return QStringLiteral("Test"); }
    void SetTitle(const QString&) override {}
    void ScrollTo(int, int) override {}
    void Activate() override {}
    void MoveCursor(double, double) override {}
    void SetROIPos(double, double, double, double) override {}
    std::int32_t IndexOfDataWindow() override { return 0; }

    CDisplayDib* ColorBarDib() override { return colorBar.get(); }
    void InvalidatePane(int pane) override { invalidated.push_back(pane); }
    void NotifyCursorMoved() override { ++cursorNotices; }

    CDispInfo state;
    std::unique_ptr<CDisplayDib> image;
    std::unique_ptr<CDisplayDib> colorBar;
    // Addresses of pointers that belong to the objects, not to the window. An object has to remove
    // its link before its pointer variable dies, or Destroy would write through a dangling
    // address.
    std::vector<IDataWindow**> links;
    // Hints in call order, so a test can check both that an update was asked for and which one.
    std::vector<std::intptr_t> updates;
    std::vector<int> invalidated;
    int cursorNotices = 0;
};

} // namespace lumetra::test
