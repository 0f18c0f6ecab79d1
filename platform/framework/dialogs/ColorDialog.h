// The colour dialog: opens on a COLORREF, answers the chosen one, keeps the sixteen
// custom colours between runs. Qt's own (non-native) colour dialog underneath, so tests
// can set the colour and accept. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "platform/gdi/Color.h"

class QColorDialog;

namespace fw {

constexpr DWORD CC_RGBINIT = 0x00000001;
constexpr DWORD CC_FULLOPEN = 0x00000002;
constexpr DWORD CC_PREVENTFULLOPEN = 0x00000004;
constexpr DWORD CC_ANYCOLOR = 0x00000100;

struct CHOOSECOLOR {
    gdi::COLORREF rgbResult = 0;
    DWORD Flags = 0;
};

class CColorDialog : public CDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(gdi::COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

    CHOOSECOLOR m_cc;
    // The chosen colour after OK; the initial one otherwise.
    gdi::COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(gdi::COLORREF color);
    QColorDialog* GetColorDialog() const;

    // The sixteen custom colours all colour dialogs share.
    static gdi::COLORREF GetCustomColor(int index);
    static void SetCustomColor(int index, gdi::COLORREF color);

protected:
    QWidget* CreateWidget(QWidget* parent, const CREATESTRUCT& cs) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
};

} // namespace fw
