/*
 * Asks ICU how the locale orders a day and a short month, then lets Qt format the local date with
 * that pattern, keeping "d MMM" if ICU fails.
 */
#include "model/DayMonth.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

namespace kavu {

QString dayMonth(const QDateTime& date, const QLocale& locale)
{
    QString pattern = QStringLiteral("d MMM");
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    if (U_SUCCESS(status) && generator) {
        const icu::UnicodeString best = generator->getBestPattern(icu::UnicodeString("dMMM"), status);
        // Both strings hold UTF-16, so the buffer is copied as it is; the length is passed because
        // ICU's buffer need not end in a null.
        if (U_SUCCESS(status) && !best.isEmpty())
            pattern = QString(reinterpret_cast<const QChar*>(best.getBuffer()), best.length());
    }
    // ICU and Qt share the letters and the quoting used by this skeleton.
    return locale.toString(date.toLocalTime(), pattern);
}

} // namespace kavu
