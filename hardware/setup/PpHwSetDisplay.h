// "Display" page of the hardware set-up sheet: rotate, reverse and flip of the
// acquired frames (experiment settings), with pictures of the sensor's natural
// and resulting orientation. The sheet stores the choices and draws the pictures.
#pragma once

#include "hardware/ControllerTable.h"
#include "hardware/setup/HwSetupPage.h"

#include <QPixmap>

class CppHwSetDisplay : public CHwSetupPage {
public:
    CppHwSetDisplay();

    fw::BOOL OnSetActive() override;
    // Private message on which the pictures are drawn once the page is visible.
    static constexpr fw::UINT WM_REFRESH_PICTURES = 0x8011;

    // Picture id of an orientation code (1 rotate + 2 reverse + 4 flip).
    static fw::UINT PictureId(int code, bool turnedSensor);
    static fw::UINT ReferenceId(bool turnedSensor) { return turnedSensor ? 199 : 198; }
    // The 48 x 48 picture of ids 197-206 (null for other ids).
    static QPixmap Picture(fw::UINT id);
    static bool IsTurnedSensorType(int type) { return hw::IsTurnedSensorType(type); }

protected:
    void CreateControls() override;
    fw::BOOL OnCommand(fw::WPARAM wParam, fw::LPARAM lParam) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
};
