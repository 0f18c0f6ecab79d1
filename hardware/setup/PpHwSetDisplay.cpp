// Display orientation page and the orientation pictures.
#include "hardware/setup/PpHwSetDisplay.h"

#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/setup/PsHwSetup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>

using namespace fw;
using namespace ostrel;

// Lets the user rotate, reverse and flip acquired frames, and draws the pictures that show the
// effect. Activating the page copies the three settings into the check boxes and posts a message
// that has the sheet redraw picture 414 (the sensor's natural orientation) and 415 (the result). A
// click goes the other way: the box's new state is handed to the sheet together with 415.
// PictureId turns an orientation code into a picture id, and Picture paints that id, so the two
// must agree on what each id stands for.
CppHwSetDisplay::CppHwSetDisplay() : CHwSetupPage(889, QStringLiteral("Display")) {}

void CppHwSetDisplay::CreateControls()
{
    auto* grid = new QGridLayout(GetClientArea());
    grid->addWidget(AddControl(697, new QCheckBox(QStringLiteral("Rotate"))), 0, 0);
    grid->addWidget(AddControl(696, new QCheckBox(QStringLiteral("Reverse"))), 1, 0);
    grid->addWidget(AddControl(509, new QCheckBox(QStringLiteral("Flip"))), 2, 0);
    auto picture = [&](UINT id) {
        auto* l = new QLabel;
        l->setFixedSize(48, 48);
        return AddControl(id, l);
    };
    auto* pictures = new QHBoxLayout;
    pictures->addWidget(picture(414));
    pictures->addWidget(new QLabel(QStringLiteral("==>")));
    pictures->addWidget(picture(415));
    pictures->addStretch();
    grid->addLayout(pictures, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(1, 1);
}

BOOL CppHwSetDisplay::OnSetActive()
{
    CHwSetupPage::OnSetActive();
    // The boxes mirror the settings both ways: a setting cleared by a script clears its box.
    if (hw::IExperimentSettings* s = hw::Services().settings)
        for (auto [box, id] : {std::pair<UINT, int32_t>{697, EXP_ROTATE}, {696, EXP_REVERSE}, {509, EXP_FLIP}}) {
            // Starts at 0, so a setting that GetParam leaves unwritten shows as an unchecked box.
            int32_t v = 0;
            s->GetParam(id, &v);
            CheckDlgButton(box, v != 0);
        }
    PostMessage(WM_REFRESH_PICTURES);
    // A turned sensor keeps only Reverse. Without a sheet the type is unknown and all three boxes
    // are shown.
    const bool turned = Sheet() && IsTurnedSensorType(Sheet()->ControllerType());
    ShowControl(697, !turned);
    ShowControl(509, !turned);
    ShowControl(696, true);
    return TRUE;
}

BOOL CppHwSetDisplay::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const BOOL result = CHwSetupPage::OnCommand(wParam, lParam);
    CpsHwSetup* s = Sheet();
    if (!s || HIWORD(wParam) != BN_CLICKED)
        return result;
    const int16_t on = IsDlgButtonChecked(id) ? 1 : 0;
    switch (id) {
    case 697: s->SetRotate(on, 415); break;
    case 696: s->SetReverse(on, 415); break;
    case 509: s->SetFlip(on, 415); break;
    default: break;
    }
    return result;
}

BOOL CppHwSetDisplay::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_REFRESH_PICTURES) {
        if (CpsHwSetup* s = Sheet()) {
            s->UpdateOrientationPicture(415);
            s->UpdateReferencePicture(414);
        }
        if (pResult)
            *pResult = 1;
        return TRUE;
    }
    return CHwSetupPage::OnWndMsg(message, wParam, lParam, pResult);
}

UINT CppHwSetDisplay::PictureId(int code, bool turned)
{
    // The sensor's shape matters only for codes 0 and 2, the two that can be reached with Reverse
    // alone, which is the one box a turned sensor offers.
    switch (code & 7) {
    case 0: return turned ? 199 : 198;
    case 1: return 203;
    case 2: return turned ? 201 : 200;
    case 3: return 206;
    case 4: return 197;
    case 5: return 204;
    case 6: return 202;
    default: return 205;
    }
}

QPixmap CppHwSetDisplay::Picture(UINT id)
{
    // Each picture is the letter F, whose every orientation looks different, turned
    // as the frames are; a dot marks the first pixel read out.
    struct Drawing { UINT id; bool turned; int code; };
    // The inverse of PictureId: code 2 on a turned sensor gives 201 there, and 201 is drawn here
    // as turned with code 2. Change both together.
    static constexpr Drawing kDrawings[] = {{197, false, 4}, {198, false, 0}, {199, true, 0}, {200, false, 2},
                                            {201, true, 2},  {202, false, 6}, {203, false, 1}, {204, false, 5},
                                            {205, false, 7}, {206, false, 3}};
    const Drawing* d = nullptr;
    for (const Drawing& each : kDrawings)
        if (each.id == id)
            d = &each;
    if (!d)
        return {};
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    // The sensor's outline: wide for the usual sensors, tall for a turned one.
    p.setPen(QPen(Qt::black, 1));
    if (d->turned)
        p.drawRect(10, 2, 27, 43);
    else
        p.drawRect(2, 10, 43, 27);
    // The painter applies the last transform first, so the F is turned for the sensor, then
    // rotated, reversed, flipped and finally centred. For code 3 the dot at (-10,-10) rotates to
    // (10,-10), is mirrored back to (-10,-10) and lands at (14,14); with rotate and reverse
    // swapped it would land at (34,34).
    p.translate(24, 24);
    if (d->code & 4)
        p.scale(1, -1);
    if (d->code & 2)
        p.scale(-1, 1);
    if (d->code & 1)
        p.rotate(90);
    if (d->turned)
        p.rotate(-90);
    p.fillRect(-6, -10, 4, 20, Qt::darkBlue);
    p.fillRect(-6, -10, 13, 4, Qt::darkBlue);
    p.fillRect(-6, -2, 9, 4, Qt::darkBlue);
    p.setBrush(Qt::red);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(-10, -10), 2, 2);
    return pixmap;
}
