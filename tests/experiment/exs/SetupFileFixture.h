// The setup-file fixture: a simulated controller, a temporary EXS file and the
// experiment settings' values read and written by id.
#pragma once

#include "tests/experiment/ExpTestSupport.h"

#include "documents/LittleEndian.h"
#include "experiment/SetupFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <variant>

using Value = std::variant<int32_t, double, QString>;

// One experiment or controller value, with two settings to tell apart.
struct FieldCase
{
    const char* name;
    int32_t id;
    // The alternative held here also picks the getter and setter, so a and b must hold the same
    // type, and the one the id is stored as.
    Value a;
    Value b;
    // When set, the a and b given in the table are placeholders that Usable replaces through
    // ControllerRange.
    bool rangeFromController = false; // a and b come from the controller's range for the id
};

class SetupFileTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        SimulatedController::SetUp();
        controller = MakeController(2);
        ASSERT_NE(controller, nullptr);
        ASSERT_TRUE(dir.isValid());
        // Only the name is made here; the file does not exist until a test saves or writes it.
        path = dir.filePath(QStringLiteral("run.EXS"));
    }

    // Only the type held by kind matters, not its value. The result holds the same alternative,
    // which the comparison in ExpectAll needs, because variants of different types are never
    // equal.
    Value Get(int32_t id, const Value& kind)
    {
        if (std::holds_alternative<int32_t>(kind)) {
            int32_t v = 0;
            EXPECT_EQ(settings->GetParam(id, &v), EXP_ERR_NONE) << id;
            return v;
        }
        if (std::holds_alternative<double>(kind)) {
            double v = 0;
            EXPECT_EQ(settings->GetDoubleParam(id, &v), EXP_ERR_NONE) << id;
            return v;
        }
        QString v;
        EXPECT_EQ(settings->GetStringParam(id, v), EXP_ERR_NONE) << id;
        return v;
    }
    // Hands back the settings' error code instead of checking it, so the caller can name the field
    // in its message.
    int32_t Set(int32_t id, const Value& v)
    {
        if (auto* n = std::get_if<int32_t>(&v)) return settings->SetParam(id, *n);
        if (auto* d = std::get_if<double>(&v)) return settings->SetDoubleParam(id, *d);
        return settings->SetStringParam(id, std::get<QString>(v));
    }
    // Two different values the controller takes for the id, or false when it has no such parameter.
    bool ControllerRange(FieldCase& c)
    {
        ::ParamInfo info{};
        if (!GetControllerParamInfo(controller, c.id, &info) || info.readWrite != OSTREL_RDWR_READ_N_WRITE ||
            info.maximum <= info.minimum)
            return false;
        // With two or more listed values, the first two are looked up by index instead of being
        // worked out from the range.
        if (info.count >= 2) {
            int32_t first = 0, second = 0;
            if (!GetControllerEnumValue(controller, c.id, 0, &first) ||
                !GetControllerEnumValue(controller, c.id, 1, &second))
                return false;
            c.a = second;
            c.b = first;
            return true;
        }
        // An increment of zero or less counts as 1. A range of 0 to 10 with increment 0 gives a =
        // 1 and b = 0; with a range of 0 to 3 and increment 5, the min keeps a at 3.
        const double step = info.increment > 0 ? info.increment : 1;
        c.a = int32_t(std::min(info.maximum, info.minimum + step));
        c.b = int32_t(info.minimum);
        return true;
    }
    // Taken by value because ControllerRange writes a and b into the cases. Those the controller
    // cannot offer are dropped, so one table serves different controllers.
    std::vector<FieldCase> Usable(std::vector<FieldCase> cases)
    {
        std::vector<FieldCase> out;
        for (FieldCase& c : cases)
            if (!c.rangeFromController || ControllerRange(c)) out.push_back(c);
        return out;
    }
    // Sets in table order, which matters where one value depends on another. The first refusal
    // ends this helper, not the test that called it.
    void SetAll(const std::vector<FieldCase>& cases, bool first)
    {
        for (const FieldCase& c : cases)
            ASSERT_EQ(Set(c.id, first ? c.a : c.b), EXP_ERR_NONE) << c.name;
    }
    void ExpectAll(const std::vector<FieldCase>& cases, bool first, const char* when)
    {
        for (const FieldCase& c : cases)
            EXPECT_EQ(Get(c.id, c.a), first ? c.a : c.b) << c.name << " " << when;
    }
    QByteArray FileBytes()
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    void WriteBytes(const QByteArray& bytes)
    {
        // Truncating keeps the tail of a longer old file from surviving. The QFile closes when the
        // function returns, so a load that follows sees all the bytes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    void StoreRois(int n, int32_t base)
    {
        // Each region differs from the others, so a lost or swapped one shows. StoreRois(2, 20)
        // gives 20-120 by 1 and 21-121 by 2 in x, with 20-220 and 22-220 by 1 in y.
        settings->ClearRois();
        for (int i = 0; i < n; ++i)
            settings->StoreRoi(ExpRoi{base + i, base + 100 + i, 1 + i % 2, base + 2 * i, base + 200, 1}, 0,
                               true, false);
        ASSERT_EQ(settings->GetRoiCount(), n);
    }
    size_t MessagesShown() { return fw::MessageBoxService::Log().size(); }

    ControllerFunctionTable* controller = nullptr;
    QTemporaryDir dir;
    QString path;
};
