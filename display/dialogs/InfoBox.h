// CInfoBox, the small modeless "Info" window of the main frame: cursor position and
// value, frame, zoom and aspect and the ROI box of the active data window, refilled on
// the update messages the frame and the data windows post. It never keeps the
// keyboard focus. User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"

#include <QPointer>
#include <QString>

class CInfoBox : public fw::CDialog
{
public:
    static constexpr fw::UINT IDD = 905;
    // The four text lines.
    static constexpr fw::UINT kFirstLine = 548;
    static constexpr fw::UINT kLastLine = 551;

    // ownerRef is cleared when the object goes.
    CInfoBox(fw::CWnd** ownerRef, fw::CWnd* parent);
    ~CInfoBox() override;

    // Opens the box modeless without taking activation; "State" becomes 1.
    fw::BOOL Create(fw::CWnd* parent = nullptr, bool visible = true) override;
    // Application exit: placement saved, "State" left as it is.
    void CloseForExit();
    // Refills the box for the data window in lParam (posted, so it may be gone).
    fw::LRESULT OnUpdateInfo(fw::WPARAM wParam, fw::LPARAM lParam);

    // x in at most w characters with d decimals; mode '-' prefers the fixed form,
    // 'z' always fits; "*" when it cannot be written.
    static QString FormatValue(double x, int w, int d, char mode, bool trim);
    // x in at most n characters, the form keeping more significant digits; "*" when none fits.
    static QString FitNumber(double x, int n);

    // Profile values of the open state.
    static const char* const kSection;  // "InfoBox"
    static const char* const kStateKey; // "State"
    static const char* const kPlacementKey;

    QString GetLine(int index) const;

protected:
    fw::BOOL OnInitDialog() override;
    void CreateControls() override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    friend class InfoBoxActivationFilter;
    void Reactivate();
    void Blank();
    void ShowWindowInfo(QWidget* window);
    void SavePlacement();

    QString m_strTitle;
    QPointer<QWidget> m_pPrevActive;
    // Goes with the box: the window it watches may outlive the box by a few events.
    QPointer<QObject> m_activationFilter;
    fw::CWnd** m_ppOwnerRef = nullptr;
    bool m_bReactivate = false;
    bool m_bFirstMove = true;
};

// A tool window opened for the first time: inside the main window's right edge,
// below its bars (a negative drop: at its bottom), instead of over the menu.
void PlaceBesideMainWindow(fw::CWnd* window, int drop = 90);
