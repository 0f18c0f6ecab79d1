// Drawing objects: annotations of a pane view placed in data coordinates and drawn
// after the data (rectangle, string, arrow, line), and CUserDraw, the list of them that
// each pane view owns. Kept only in memory with their view. User-interface thread.
#pragma once

#include "display/DRect.h"
#include "platform/framework/base/Object.h"
#include "platform/framework/base/Types.h"
#include "platform/gdi/Color.h"

#include <QString>
#include <list>
#include <memory>

class CDispInfo;
class CPaneView;

namespace gdi {
class CDC;
}

class CDrawObject : public fw::CObject
{
    DECLARE_DYNAMIC(CDrawObject)
public:
    enum Kind : int
    {
        KIND_RECT = 0,
        KIND_STRING = 1,
        KIND_ARROW = 2,
        KIND_LINE = 3
    };

    ~CDrawObject() override = default;

    // Invalidates the owner view without erasing, when there is one.
    virtual void InvalidateOwner();
    virtual void Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info) = 0;

    // Setters store the new value and return the previous one.
    void SetPosition(const CDPoint3& position, CDPoint3* previous = nullptr);
    void SetPoint2(const CDPoint3& point, CDPoint3* previous = nullptr);
    void SetExtent(const CDPoint3& extent, CDPoint3* previous = nullptr);
    QString SetText(const QString& text);
    gdi::COLORREF SetColor(gdi::COLORREF colour);
    gdi::COLORREF SetBkColor(gdi::COLORREF colour);
    int SetStyle(int style);
    int SetLineWidth(int width);
    int SetLineStyle(int style);
    int SetDrawMode(int mode);
    int SetBkMode(int mode);
    unsigned SetTextAlign(unsigned align);

    int GetKind() const { return m_kind; }
    const CDPoint3& GetPosition() const { return m_position; }
    const CDPoint3& GetPoint2() const { return m_point2; }
    const CDPoint3& GetExtent() const { return m_extent; }
    const QString& GetText() const { return m_text; }
    gdi::COLORREF GetColor() const { return m_colour; }
    gdi::COLORREF GetBkColor() const { return m_bkColour; }
    int GetStyle() const { return m_style; }
    int GetLineWidth() const { return m_lineWidth; }
    int GetLineStyle() const { return m_lineStyle; }
    int GetDrawMode() const { return m_drawMode; }
    int GetBkMode() const { return m_bkMode; }
    unsigned GetTextAlign() const { return m_textAlign; }
    CPaneView* GetOwner() const { return m_owner; }
    void SetOwner(CPaneView* owner) { m_owner = owner; }

protected:
    explicit CDrawObject(int kind) : m_kind(kind) {}
    // The colour to draw with: black when printing without colour.
    gdi::COLORREF DrawColour(gdi::CDC* dc, CDispInfo* info) const;
    // x of a data position as the view maps it (calibrated for graphs).
    double WorldX(CDispInfo* info, double pixel) const;

    int m_kind;
    CDPoint3 m_position;
    CDPoint3 m_point2;
    CDPoint3 m_extent;
    gdi::COLORREF m_colour = 0xFFFFFF;
    gdi::COLORREF m_bkColour = 0xFFFFFF;
    QString m_text;
    int m_style = 0;
    int m_lineWidth = 1;
    int m_lineStyle = 0;
    unsigned m_textAlign = 0;
    int m_drawMode = 13;
    int m_bkMode = 1;
    CPaneView* m_owner = nullptr;
};

class CRectObject : public CDrawObject
{
    DECLARE_DYNCREATE(CRectObject)
public:
    CRectObject() : CDrawObject(KIND_RECT) {}
    void Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info) override;
};

class CStringObject : public CDrawObject
{
    DECLARE_DYNCREATE(CStringObject)
public:
    CStringObject() : CDrawObject(KIND_STRING) {}
    void Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info) override;
};

class CArrowObject : public CDrawObject
{
    DECLARE_DYNCREATE(CArrowObject)
public:
    CArrowObject() : CDrawObject(KIND_ARROW) {}
    void Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info) override;
    // The shaft end and the two barb ends relative to the tip, in device pixels.
    static void Geometry(int degrees, QPoint* shaft, QPoint* barb1, QPoint* barb2);
};

class CLineObject : public CDrawObject
{
    DECLARE_DYNCREATE(CLineObject)
public:
    CLineObject() : CDrawObject(KIND_LINE) {}
    void Draw(CPaneView* view, gdi::CDC* dc, CDispInfo* info) override;
};

class CUserDraw : public fw::CObject
{
    DECLARE_DYNCREATE(CUserDraw)
public:
    CUserDraw();
    ~CUserDraw() override;

    // Creates an object of kind 0..3 at the head of the list; null for other kinds.
    CDrawObject* AddObject(int kind, CPaneView* owner);
    fw::BOOL RemoveObject(CDrawObject* object);
    // A kind 0..3: removes every object of it, TRUE when one went. -1: removes all, FALSE.
    fw::BOOL RemoveKind(int kind);
    // Draws from head to tail (newest first); TRUE when the list was not empty.
    fw::BOOL DrawAll(CPaneView* view, gdi::CDC* dc, CDispInfo* info);
    std::size_t GetCount() const { return m_objects.size(); }
    const std::list<std::unique_ptr<CDrawObject>>& Objects() const { return m_objects; }

private:
    std::list<std::unique_ptr<CDrawObject>> m_objects;
};
