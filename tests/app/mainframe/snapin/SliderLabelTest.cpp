// Brightness and contrast sliders over a dialog's trackbar, and the ellipsis of the label.
#include "display/dialogs/LabelCtrl.h"
#include "display/dialogs/SliderCtrl.h"

#include "display/DispInfo.h"
#include "platform/framework/dialogs/Dialog.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QSlider>
#include <gtest/gtest.h>
#include <vector>

using fw::UINT;

namespace {

// Tests the sliders that attach to trackbars already in a dialog, and the shortening of long paths
// in a label. SliderDialog records what reaches it: commands keeps the control IDs in order of
// arrival, and scrolls counts the horizontal scroll messages. The tests move the Qt slider
// directly, then check that the attached object took the scroll, stored the value in its CDispInfo
// if it has one, and sent the dialog a command.
class SliderDialog : public fw::CDialog
{
public:
    // The fixture holds the dialog as a member, so destroying the window must not delete the
    // object.
    SliderDialog() : CDialog(1103) { SetDeleteOnDestroy(false); }
    std::vector<UINT> commands;
    int scrolls = 0;

protected:
    void CreateControls() override
    {
        AddControl(1267, new QSlider(Qt::Horizontal));
        AddControl(1271, new QSlider(Qt::Horizontal));
        MapCommand(1267, [this] { commands.push_back(1267); });
        MapCommand(1271, [this] { commands.push_back(1271); });
        MapMessage(fw::WM_HSCROLL, [this](fw::WPARAM, fw::LPARAM) -> fw::LRESULT {
            ++scrolls;
            return 0;
        });
    }
};

class SliderTest : public ::testing::Test
{
protected:
    // The trackbars exist only once the dialog is created, and the slider objects need them to
    // attach to.
    void SetUp() override { ASSERT_TRUE(dialog.Create(nullptr, false)); }
    void TearDown() override { dialog.DestroyWindow(); }
    QSlider* Slider(UINT id) { return dialog.Control<QSlider>(id); }
    SliderDialog dialog;
};

} // namespace

TEST_F(SliderTest, BrightnessSliderStartsAtTheTruncatedValue)
{
    CDispInfo info;
    info.SetBrightness(73.9);
    ASSERT_DOUBLE_EQ(info.GetBrightness(), 73.9);
    CBrightnessSlider slider(1267, &dialog, &info);
    // 73.9 shows as 73, not 74: the fraction is cut off, while the display state keeps its full
    // value.
    EXPECT_EQ(Slider(1267)->value(), 73);
    EXPECT_EQ(Slider(1267)->minimum(), 0);
    EXPECT_EQ(Slider(1267)->maximum(), 100);
    EXPECT_EQ(Slider(1267)->pageStep(), 2);
    EXPECT_TRUE(dialog.commands.empty()); // setting up is not a scroll
}

TEST_F(SliderTest, ScrollingStoresTheValueAndTellsTheDialog)
{
    CDispInfo info;
    info.SetContrast(20.0);
    CContrastSlider slider(1271, &dialog, &info);
    Slider(1271)->setValue(64);
    EXPECT_DOUBLE_EQ(info.GetContrast(), 64.0);
    EXPECT_EQ(dialog.commands, std::vector<UINT>{1271});
    EXPECT_EQ(dialog.scrolls, 0); // the slider takes its own scrolls
}

TEST_F(SliderTest, ScrollingWithoutADisplayStateStillSendsTheCommand)
{
    CDispInfo info;
    CBrightnessSlider slider(1267, &dialog, &info);
    // With no state attached there is nowhere to store the 12, yet the dialog must still hear of
    // the move.
    slider.SetDispInfo(nullptr);
    Slider(1267)->setValue(12);
    EXPECT_EQ(dialog.commands, std::vector<UINT>{1267});
}

TEST_F(SliderTest, AttachingTheSameDisplayStateDoesNotMoveTheSlider)
{
    CDispInfo first, second;
    first.SetBrightness(30.0);
    second.SetBrightness(80.5);
    CBrightnessSlider slider(1267, &dialog, &first);
    Slider(1267)->setValue(45); // the user moved it; the state follows
    EXPECT_DOUBLE_EQ(first.GetBrightness(), 45.0);
    slider.SetDispInfo(&first);
    EXPECT_EQ(Slider(1267)->value(), 45);
    slider.SetDispInfo(&second);
    EXPECT_EQ(Slider(1267)->value(), 80);
    EXPECT_DOUBLE_EQ(second.GetBrightness(), 80.5); // attaching does not write back
}

TEST_F(SliderTest, APlainSliderKeepsItsScrollsFromTheDialogUntilReleased)
{
    {
        // The inner scope sets the lifetime of the attachment: when plain is destroyed, scrolls go
        // to the dialog again.
        CQVSliderCtrl plain;
        ASSERT_TRUE(plain.SubclassDlgItem(1267, &dialog));
        Slider(1267)->setValue(5);
        EXPECT_EQ(dialog.scrolls, 0);
    }
    // A different value from the 5 above, because a Qt slider signals only when its value changes.
    Slider(1267)->setValue(6);
    EXPECT_EQ(dialog.scrolls, 1);
}

TEST(TextLabel, LongPathsAreShortenedInTheMiddleOrAtTheEnd)
{
    const QFontMetrics metrics{QFont()};
    const QString path = QStringLiteral("/home/lab/data/experiments/2026/december/run_0001.lut");
    // Half of the full text width forces shortening whatever the default font is.
    const int width = metrics.horizontalAdvance(path) / 2;

    const QString middle = CTextLabel::ElideText(path, metrics, width, true);
    EXPECT_LE(metrics.horizontalAdvance(middle), width);
    EXPECT_TRUE(middle.startsWith(QStringLiteral("/home"))) << middle.toStdString();
    // Shortening in the middle keeps the whole file name after the dots.
    EXPECT_TRUE(middle.endsWith(QStringLiteral(".../run_0001.lut"))) << middle.toStdString();

    const QString end = CTextLabel::ElideText(path, metrics, width, false);
    EXPECT_LE(metrics.horizontalAdvance(end), width);
    EXPECT_TRUE(end.startsWith(QStringLiteral("/home/lab"))) << end.toStdString();
    EXPECT_TRUE(end.endsWith(QStringLiteral("..."))) << end.toStdString();

    // The boundary case: a width exactly equal to the text leaves it unchanged.
    EXPECT_EQ(CTextLabel::ElideText(path, metrics, metrics.horizontalAdvance(path), true), path);
}
