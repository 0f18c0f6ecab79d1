// The splash window shown over the main frame at start-up until a key or mouse
// button is pressed or 2500 ms pass; the command line can switch it off.
// User-interface thread.
#pragma once

#include "platform/framework/base/Wnd.h"

#include <QImage>

class CSplashWindow : public fw::CWnd
{
public:
    CSplashWindow();
    ~CSplashWindow() override;

    // Creates the borderless window of the bitmap's size, centred on its owner.
    bool CreateSplash(fw::CWnd* parent);
    const QImage& Bitmap() const { return m_bitmap; }
    // The program's splash picture (resource 20) with its notice line.
    static QImage MakeBitmap();

    static constexpr fw::UINT_PTR kTimerId = 1;
    static constexpr unsigned kShowMs = 2500;

protected:
    QWidget* CreateWidget(QWidget* parent, const fw::CREATESTRUCT& cs) override;
    void PostNcDestroy() override;

private:
    QImage m_bitmap;
};

void EnableSplash(bool enable);
bool IsSplashEnabled();
// Shows the splash when enabled and none exists.
void ShowSplash(fw::CWnd* parent);
// Input that hides the splash is consumed (TRUE); everything else passes.
fw::BOOL SplashPreTranslateMessage(fw::MSG* msg);
void HideSplash();
// The splash window now shown, or null.
CSplashWindow* CurrentSplash();
