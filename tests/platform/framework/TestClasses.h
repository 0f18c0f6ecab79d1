// Small document, view and frame classes the framework tests build windows from.
#pragma once

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/Document.h"
#include "platform/framework/docview/MDIChildWnd.h"
#include "platform/framework/splitter/ScrollView.h"
#include "platform/framework/docview/View.h"

#include <QString>
#include <vector>

// A document that records the order in which commands reached it.
class CTestDoc : public fw::CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    QString content;
    fw::BOOL Serialize(QIODevice& device, fw::BOOL storing) override;
};

// Logs what the framework tells a view and still calls the base class, so normal behaviour is
// kept.
class CTestView : public fw::CView {
    DECLARE_DYNCREATE(CTestView)
public:
    // One OnUpdate call with its arguments. The pointers are not owned and are good only for as
    // long as the sender and object live.
    struct Update {
        fw::CView* sender;
        fw::LPARAM hint;
        fw::CObject* object;
    };
    std::vector<Update> updates;
    int initialUpdates = 0;
    void OnInitialUpdate() override;
    void OnUpdate(fw::CView* sender, fw::LPARAM hint, fw::CObject* object) override;
    // Draws nothing, but the override is needed: CView is abstract without it and the class could
    // not be created by name.
    void OnDraw(gdi::CDC*) override {}
};

class CTestScrollView : public fw::CScrollView {
    DECLARE_DYNCREATE(CTestScrollView)
public:
    // Off by default, so the view scrolls like its base until a test sets it.
    fw::BOOL refuseHorizontal = FALSE;
    fw::BOOL OnScroll(fw::UINT scrollCode, fw::UINT pos, fw::BOOL doScroll = TRUE) override;
    void OnDraw(gdi::CDC*) override {}
};

// Adds only creation by run-time class.
class CTestChildFrame : public fw::CMDIChildWnd {
    DECLARE_DYNCREATE(CTestChildFrame)
};
