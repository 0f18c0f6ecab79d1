// A control group: every control of a dialog that lies wholly inside a frame
// (group-box) control, so the group can be enabled or disabled at once.
// User-interface thread.
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <vector>

namespace fw {
class CDialog;
}

class CDWordListRecord
{
public:
    CDWordListRecord() = default;
    virtual ~CDWordListRecord() = default;

    // Collects the controls inside the frame control; answers 1 (the
    // enumeration's result), or the answer of "Unable to find frame control".
    int Attach(fw::CDialog* parent, unsigned frameId);
    // Enables or disables the group in order; answers the number of controls.
    virtual int Enable(bool enable);

    const std::vector<QPointer<QWidget>>& Controls() const { return m_controls; }
    QRect FrameRect() const { return m_frameRect; }

private:
    QWidget* m_frame = nullptr;
    fw::CDialog* m_parent = nullptr;
    QRect m_frameRect;
    std::vector<QPointer<QWidget>> m_controls;
};
