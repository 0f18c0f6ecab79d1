// The font dialog: opens on a LOGFONT and answers the chosen one. Fields the dialog
// does not show (escapement and orientation of rotated text, character set, width)
// come back as they went in, so a rotated axis font stays rotated. Qt's own
// (non-native) font dialog underneath. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "platform/gdi/Color.h"
#include "platform/gdi/Font.h"

class QFontDialog;

namespace fw {

constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_PRINTERFONTS = 0x00000002;
constexpr DWORD CF_BOTH = CF_SCREENFONTS | CF_PRINTERFONTS;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr DWORD CF_FIXEDPITCHONLY = 0x00004000;
constexpr DWORD CF_SCALABLEONLY = 0x00020000;

struct CHOOSEFONT {
    DWORD Flags = 0;
    int iPointSize = 0; // tenths of a point, after OK
    gdi::COLORREF rgbColors = 0;
};

class CFontDialog : public CDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    // With an initial font CF_INITTOLOGFONTSTRUCT is implied.
    explicit CFontDialog(const gdi::LOGFONT* initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         CWnd* parent = nullptr);

    CHOOSEFONT m_cf;
    gdi::LOGFONT m_lf; // the chosen font after OK

    void GetCurrentFont(gdi::LOGFONT* out) const;
    QString GetFaceName() const { return m_lf.FaceName(); }
    int GetSize() const { return m_cf.iPointSize; } // tenths of a point
    bool IsBold() const { return m_lf.lfWeight >= gdi::FW_BOLD; }
    bool IsItalic() const { return m_lf.lfItalic != 0; }

    // While open: the font the dialog shows (as the user picking it).
    void SetCurrentFont(const gdi::LOGFONT& font);
    QFontDialog* GetFontDialog() const;

    // The LOGFONT height of a point size at the screen's logical resolution, and back.
    static std::int32_t HeightFromPoints(double points);
    static double PointsFromHeight(std::int32_t height);

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    QFont toQFont(const gdi::LOGFONT& lf) const;
};

} // namespace fw
