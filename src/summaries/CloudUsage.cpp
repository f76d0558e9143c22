/*
 * Turns a Messages reply into priced usage, adds such usage up across threads and writes the cost
 * as text. The reply's JSON is read leniently: a missing part lowers a count to zero instead of
 * failing the call. The collector's lock is held for one addition or one copy.
 */
#include "CloudUsage.h"

#include "ClaudeModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/JsonReader.h"

#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

namespace kavu {

namespace {
// A count that is absent or not an integer reads as 0, so a reply without cache fields is still
// priced.
qint64 tokens(const QJsonObject& usage, const QString& key)
{
    return jsonInteger(usage.value(key)).value_or(0);
}
} // namespace

ClaudeUsage claudeUsage(const QJsonObject& response)
{
    // A reply without a usage object gives an empty one here, and each count below then becomes 0.
    const QJsonObject usage = response.value(QStringLiteral("usage")).toObject();
    const QJsonValue model = response.value(QStringLiteral("model"));
    return ClaudeUsage::ofCall(model.isString() ? model.toString() : selectedModelIdentifier(),
                               tokens(usage, QStringLiteral("input_tokens")),
                               tokens(usage, QStringLiteral("output_tokens")),
                               tokens(usage, QStringLiteral("cache_read_input_tokens")),
                               tokens(usage, QStringLiteral("cache_creation_input_tokens")));
}

QString formattedCost(const ClaudeUsage& usage)
{
    using namespace icu::number;
    // ICU calls do nothing once status holds a failure, so checking it after the whole chain is
    // enough. A cost of 0.0126 is shown as 0.013.
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray localeName = AppLanguage::locale().name().toUtf8();
    const icu::CurrencyUnit dollars(u"USD", status);
    if (U_SUCCESS(status)) {
        const icu::UnicodeString text = NumberFormatter::withLocale(icu::Locale(localeName.constData()))
                                            .unit(dollars)
                                            .precision(Precision::fixedFraction(3))
                                            .formatDouble(usage.costUSD, status)
                                            .toString(status);
        if (U_SUCCESS(status))
            return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    }
    // ICU without its locale data still gets the amount right.
    return AppLanguage::locale().toCurrencyString(usage.costUSD, QStringLiteral("US$"), 3);
}

void ClaudeUsageCollector::add(const ClaudeUsage& usage)
{
    QMutexLocker lock(&m_lock);
    m_total += usage;
}

ClaudeUsage ClaudeUsageCollector::total() const
{
    QMutexLocker lock(&m_lock);
    return m_total;
}

} // namespace kavu
