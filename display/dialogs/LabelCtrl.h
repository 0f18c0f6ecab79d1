// A static text that paints itself with an ellipsis so that a long text (a file path)
// fits its rectangle: shortened in the middle of a path, or cut at the end.
// User-interface thread only.
#pragma once

#include "platform/framework/base/Wnd.h"

#include <QPointer>
#include <QString>
#include <cstdint>

class QFontMetrics;

// Format flags of the label beside the device context's DT_ flags.
constexpr std::uint32_t DT_NOPREFIX = 0x0800;
constexpr std::uint32_t DT_PATH_ELLIPSIS = 0x4000;
constexpr std::uint32_t DT_END_ELLIPSIS = 0x8000;

namespace fw {
class CDialog;
}

class CTextLabel : public fw::CWnd
{
public:
    CTextLabel(std::uint32_t format, int pathEllipsis);
    ~CTextLabel() override;

    // Paints the dialog's control with this id from now on (its text stays its own).
    fw::BOOL SubclassDlgItem(fw::UINT id, fw::CDialog* parent);
    std::uint32_t GetFormat() const { return m_nFormat; }
    bool UsesPathEllipsis() const { return m_bPathEllipsis != 0; }

    // The text as it is drawn into a width.
    QString ShownText(int width) const;
    // Shortens text to fit width: in the middle before the last path part, or at the end.
    static QString ElideText(const QString& text, const QFontMetrics& metrics, int width, bool pathEllipsis);

protected:
    QWidget* CreateWidget(QWidget* parent, const fw::CREATESTRUCT& cs) override;
    fw::LRESULT DefWindowProc(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam) override;

private:
    friend class TextLabelPainter;
    void Paint(QWidget* target);
    QString LabelText() const;

    int m_bPathEllipsis;
    std::uint32_t m_nFormat;
    QPointer<QWidget> m_subclassed;
    class TextLabelPainter* m_painter = nullptr;
};
