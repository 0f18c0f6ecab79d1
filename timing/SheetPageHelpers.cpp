#include "timing/SheetPageHelpers.h"

#include "timing/TimingGenerator.h"

#include <cmath>
#include <cstdlib>

namespace timing {

QString FormatValue(double value)
{
    const QString g = QString::asprintf("%g", value);
    if (!std::isfinite(value) || std::strtod(g.toLatin1().constData(), nullptr) == value) return g;
    for (int digits = 7; digits < 17; ++digits) {
        const QString text = QString::asprintf("%.*g", digits, value);
        if (std::strtod(text.toLatin1().constData(), nullptr) == value) return text;
    }
    return QString::asprintf("%.17g", value);
}

double RoundSpinValue(double value)
{
    if (!std::isfinite(value)) return value;
    return std::strtod(QString::asprintf("%.15g", value).toLatin1().constData(), nullptr);
}

bool IsParamAvailable(intptr_t generator, int32_t id, QvtgRange* range)
{
    QvtgRange local{};
    QvtgRange* out = range ? range : &local;
    *out = {};
    if (!generator || !IsTimingGeneratorBound()) return false;
    return TG().QVTG_IsAvail(uint32_t(generator), id, out) != 0;
}

} // namespace timing
