// What a frame needs to build its views: the view class, the document, the template
// and an existing frame to copy. Passed down through window creation; UI thread.
#pragma once

namespace fw {

struct CRuntimeClass;
class CDocument;
class CDocTemplate;
class CView;
class CFrameWnd;

struct CCreateContext {
    const CRuntimeClass* m_pNewViewClass = nullptr;
    CDocument* m_pCurrentDoc = nullptr;
    CDocTemplate* m_pNewDocTemplate = nullptr;
    CView* m_pLastView = nullptr;
    CFrameWnd* m_pCurrentFrame = nullptr; // the frame being copied (New Window), or null
};

} // namespace fw
