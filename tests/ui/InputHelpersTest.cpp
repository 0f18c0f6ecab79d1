// Dialog input readers, time units, combo selection by data and control groups.
#include "ui/InputHelpers.h"
#include "ui/DWordListRecord.h"

#include "platform/framework/dialogs/Dialog.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <gtest/gtest.h>

using namespace fw;

namespace {

// Puts text into the edit fields of a real dialog and checks what the readers leave in the
// caller's variable and whether an error box came up. EditDialog supplies the fields, and for the
// control group test a frame with three buttons placed inside, on the edge and outside. The
// InputHelpers fixture opens a new one for each test that needs controls, while the unit and combo
// tests run without it. ScopedMessageBoxPolicy logs the boxes, so a test can count them and
// compare their text.
class EditDialog : public CDialog
{
public:
    static constexpr UINT kEdit = 100, kCounter = 101, kFrame = 200, kInside = 201, kOnEdge = 202,
                          kOutside = 203;

protected:
    void CreateControls() override
    {
        QWidget* area = GetClientArea();
        AddControl(kEdit, new QLineEdit(area));
        AddControl(kCounter, new QLineEdit(area));
        auto* frame = new QGroupBox(area);
        // Covers x from 10 to 210 and y from 50 to 150, the numbers the button positions below are
        // measured against.
        frame->setGeometry(10, 50, 200, 100);
        AddControl(kFrame, frame);
        auto place = [&](UINT id, QRect r) {
            auto* b = new QPushButton(area);
            b->setGeometry(r);
            AddControl(id, b);
        };
        place(kInside, QRect(20, 60, 50, 20));
        // Its right edge lies on the frame's right edge: outside by the point test.
        place(kOnEdge, QRect(160, 60, 50, 20));
        place(kOutside, QRect(220, 60, 30, 20));
    }
};

// A new dialog for each test keeps text and disabled controls of one test out of the next.
class InputHelpers : public ::testing::Test
{
protected:
    // A modeless dialog deletes itself when its window goes.
    void SetUp() override
    {
        m_dialog = new EditDialog;
        ASSERT_TRUE(m_dialog->Create(nullptr, false));
    }
    void TearDown() override { m_dialog->DestroyWindow(); }
    EditDialog* m_dialog = nullptr;
};

TEST(TimeUnits, ConversionsBetweenUnits)
{
    struct Case
    {
        double value;
        std::int16_t from, to;
        double expected;
    };
    const Case cases[] = {
        {1500, TU_MILLISECONDS, TU_SECONDS, 1.5},
        {2, TU_MINUTES, TU_SECONDS, 120},
        {3, TU_NANOSECONDS, TU_PICOSECONDS, 3000},
        {1, TU_HOURS, TU_MINUTES, 60},
        {250, TU_MICROSECONDS, TU_MILLISECONDS, 0.25},
        {42, TU_FRAMES, TU_SECONDS, 42}, // frames are never converted
        {7, 99, TU_SECONDS, 7},          // unknown codes count as seconds
    };
    // The tolerance grows with the expected value, 3e-6 for 3000, and the small constant keeps it
    // above zero for results near 0.
    for (const Case& c : cases)
        EXPECT_NEAR(ConvertTimeUnits(c.value, c.from, c.to), c.expected, 1e-9 * std::abs(c.expected) + 1e-12)
            << c.value << " " << c.from << "->" << c.to;
}

TEST(TimeUnits, ClampingOnlyBetweenDifferentUnits)
{
    // With equal units nothing is converted or clamped, so 5000 comes back although the maximum is
    // 10.
    EXPECT_EQ(ConvertTimeUnitsClamped(5000, TU_MILLISECONDS, TU_MILLISECONDS, 0, 10), 5000);
    EXPECT_EQ(ConvertTimeUnitsClamped(5000, TU_MILLISECONDS, TU_SECONDS, 0, 2), 2);
    EXPECT_EQ(ConvertTimeUnitsClamped(1, TU_MILLISECONDS, TU_SECONDS, 0.5, 2), 0.5);
    // Indexed by the unit code. Codes start at 1, so the first element is only a filler.
    const int decimals[] = {0, 2, 2, 3, 6, 6, 3, 3, 3};
    for (std::int16_t unit = 1; unit <= 8; ++unit)
        EXPECT_EQ(GetTimeUnitDecimals(unit), decimals[unit]) << unit;
}

TEST_F(InputHelpers, DoubleReaderTable)
{
    struct Case
    {
        const char* text;
        bool allowNegative;
        bool ok;
        double value; // expected value afterwards (the old value 77 when refused)
        bool message;
    };
    // Only the leading number counts, so "1.2.3" gives 1.2 and "--1" gives 0 without a complaint.
    // A letter outside an exponent or a leading space refuses the whole text and keeps the old
    // value. Empty text is the odd one: the reader answers false, yet it stores 0 and shows no
    // box, so false alone does not mean that the variable is unchanged.
    const Case cases[] = {
        {"1e3", true, true, 1000.0, false}, {"12a", true, false, 77.0, true},
        {" 5", true, false, 77.0, true},    {"1.2.3", true, true, 1.2, false},
        {"--1", true, true, 0.0, false},    {"-5", false, false, 77.0, true},
        {"-5", true, true, -5.0, false},    {"", true, false, 0.0, false},
    };
    for (const Case& c : cases) {
        // A new policy for each row, so that the log counts the boxes of this row only.
        ScopedMessageBoxPolicy policy;
        m_dialog->SetDlgItemText(EditDialog::kEdit, QString::fromLatin1(c.text));
        double value = 77.0;
        EXPECT_EQ(GetDlgItemDouble(m_dialog, EditDialog::kEdit, value, c.allowNegative), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        ASSERT_EQ(policy.Log().size(), c.message ? 1u : 0u) << c.text;
        if (c.message) {
            EXPECT_EQ(policy.Log()[0].text, QStringLiteral("INVALID INPUT !"));
        }
    }
}

TEST_F(InputHelpers, IntegerReadersFilterAndKeepLow16Bits)
{
    ScopedMessageBoxPolicy policy;
    m_dialog->SetDlgItemText(EditDialog::kEdit, QStringLiteral("70000"));
    std::int16_t word = 0;
    EXPECT_TRUE(GetDlgItemWord(m_dialog, EditDialog::kEdit, word, false));
    // 70000 - 65536 = 4464: the value is cut to its low 16 bits without a box, for the signed and
    // the unsigned reader alike.
    EXPECT_EQ(word, 4464);
    std::uint16_t uword = 0;
    EXPECT_TRUE(GetDlgItemUWord(m_dialog, EditDialog::kEdit, uword));
    EXPECT_EQ(uword, 4464);
    EXPECT_TRUE(policy.Log().empty());

    m_dialog->SetDlgItemText(EditDialog::kEdit, QStringLiteral("-12"));
    std::int32_t value = 3;
    EXPECT_TRUE(GetDlgItemLong(m_dialog, EditDialog::kEdit, value, true));
    EXPECT_EQ(value, -12);
    value = 3;
    // With negatives not allowed the minus sign is refused and the variable keeps its 3.
    EXPECT_FALSE(GetDlgItemLong(m_dialog, EditDialog::kEdit, value, false));
    EXPECT_EQ(value, 3);
    std::uint32_t unsignedValue = 9;
    // This reader has no flag for negatives and refuses the minus sign by itself.
    EXPECT_FALSE(GetDlgItemUnsigned(m_dialog, EditDialog::kEdit, unsignedValue));
    EXPECT_EQ(unsignedValue, 9u);
    // One box for each of the two refusals; the successful reads above added none.
    EXPECT_EQ(policy.Log().size(), 2u);
}

TEST_F(InputHelpers, StringReaderKeepsOldTextWhenTooLong)
{
    ScopedMessageBoxPolicy policy;
    QString out = QStringLiteral("previous");
    // One character over the limit of 80.
    m_dialog->SetDlgItemText(EditDialog::kEdit, QString(81, QLatin1Char('c')));
    GetDlgItemString(out, EditDialog::kEdit, 80, 2730, EditDialog::kCounter, m_dialog);
    EXPECT_EQ(out, QStringLiteral("previous"));
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Comments Must Have From 0 to 80 Characters"));
    // The counter shows the real length even though the text was refused, so the user sees how
    // much to remove.
    EXPECT_EQ(m_dialog->GetDlgItemText(EditDialog::kCounter), QStringLiteral("(81 of 80)"));

    m_dialog->SetDlgItemText(EditDialog::kEdit, QStringLiteral("short"));
    GetDlgItemString(out, EditDialog::kEdit, 80, 2730, EditDialog::kCounter, m_dialog);
    EXPECT_EQ(out, QStringLiteral("short"));
    EXPECT_EQ(m_dialog->GetDlgItemText(EditDialog::kCounter), QStringLiteral("(5 of 80)"));
}

TEST(ComboByData, FirstEntryWithTheDataIsSelected)
{
    QComboBox box;
    CComboBox combo(&box);
    // The entries carry 0, 10 and 5, so the data 5 differs from its position 2 and a mix-up of the
    // two would show.
    for (int i = 0; i < 3; ++i)
        combo.SetItemData(combo.AddString(QString::number(i)), i == 2 ? 5 : 10 * i);
    combo.SetCurSel(0);
    EXPECT_TRUE(SelectComboItemByData(combo, 5));
    EXPECT_EQ(combo.GetCurSel(), 2);
    EXPECT_FALSE(SelectComboItemByData(combo, 99));
    // Data that no entry carries leaves the selection where it was.
    EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST_F(InputHelpers, ControlGroupTakesControlsWhollyInsideTheFrame)
{
    CDWordListRecord group;
    // Attach answers the number of controls it took. The frame itself and the two buttons that are
    // not wholly inside do not count.
    EXPECT_EQ(group.Attach(m_dialog, EditDialog::kFrame), 1);
    ASSERT_EQ(group.Controls().size(), 1u);
    EXPECT_EQ(group.Controls()[0].data(), m_dialog->GetControl(EditDialog::kInside));
    EXPECT_EQ(group.Enable(false), 1);
    EXPECT_FALSE(m_dialog->GetControl(EditDialog::kInside)->isEnabled());
    // Enable acts on the attached controls only, so the button on the edge stays enabled.
    EXPECT_TRUE(m_dialog->GetControl(EditDialog::kOnEdge)->isEnabled());

    ScopedMessageBoxPolicy policy;
    CDWordListRecord missing;
    // IDOK is 1, the same number as for one attached control, so the empty group is seen only from
    // Enable, which answers 0 below.
    EXPECT_EQ(missing.Attach(m_dialog, 999), IDOK);
    EXPECT_EQ(policy.Log()[0].text, QStringLiteral("Unable to find frame control"));
    EXPECT_EQ(missing.Enable(true), 0);
}

} // namespace
