/*
 * Reads the period a query names in Spanish or English, such as "last week" or "marzo de 2024",
 * and gives it as a start and an end. The folded words are walked once from left to right, and
 * each period found is kept with the word just before it. Afterwards the word before the first
 * match decides the reading: that period alone, a span up to a later one, or all time up to its
 * end. Days are reckoned in local time.
 */
#include "MeetingSearch.h"

#include "SearchText.h"
#include "foundation/NormalizedName.h"

#include <QTimeZone>

#include <array>

namespace kavu {

namespace {

enum class Unit { day, week, month };

struct Phrase {
    // Compared with the query's folded words, so a new entry must be written the way folding
    // leaves it.
    std::vector<QString> words;
    Unit unit;
    int offset;
};

struct Match {
    DateInterval range;
    // Empty when the match opens the text.
    QString before;
};

const std::vector<Phrase>& phrases()
{
    static const std::vector<Phrase> table = {
        {{"hoy"}, Unit::day, 0},
        {{"today"}, Unit::day, 0},
        {{"ayer"}, Unit::day, -1},
        {{"yesterday"}, Unit::day, -1},
        {{"semana", "pasada"}, Unit::week, -1},
        {{"last", "week"}, Unit::week, -1},
        {{"past", "week"}, Unit::week, -1},
        {{"esta", "semana"}, Unit::week, 0},
        {{"this", "week"}, Unit::week, 0},
        {{"mes", "pasado"}, Unit::month, -1},
        {{"last", "month"}, Unit::month, -1},
        {{"past", "month"}, Unit::month, -1},
        {{"este", "mes"}, Unit::month, 0},
        {{"this", "month"}, Unit::month, 0},
    };
    return table;
}

// The month a folded word names (1 to 12), or 0.
int monthNumber(const QString& word)
{
    static const QHash<QString, int> months = {
        {"enero", 1},   {"january", 1},  {"febrero", 2},    {"february", 2},  {"marzo", 3},     {"march", 3},
        {"abril", 4},   {"april", 4},    {"mayo", 5},       {"may", 5},       {"junio", 6},     {"june", 6},
        {"julio", 7},   {"july", 7},     {"agosto", 8},     {"august", 8},    {"septiembre", 9}, {"setiembre", 9},
        {"september", 9}, {"octubre", 10}, {"october", 10}, {"noviembre", 11}, {"november", 11}, {"diciembre", 12},
        {"december", 12}};
    return months.value(word, 0);
}

bool isSinceWord(const QString& w) { return w == u"desde" || w == u"since" || w == u"from"; }
bool isUntilWord(const QString& w) { return w == u"hasta" || w == u"until" || w == u"till" || w == u"through"; }
bool isBetweenWord(const QString& w) { return w == u"entre" || w == u"between"; }
bool isFillerWord(const QString& w)
{
    // These let a bare month or year count as a period, but do not change how the first match is
    // read.
    static const QSet<QString> words = {"en", "de", "del", "durante", "y", "a", "in", "during", "and", "to", "of", "on"};
    return words.contains(w);
}
bool isLinkingWord(const QString& w) { return isSinceWord(w) || isUntilWord(w) || isBetweenWord(w) || isFillerWord(w); }
bool isYearJoiner(const QString& w) { return w == u"de" || w == u"del"; }

QDateTime startOf(const QDate& date)
{
    // The first moment of the day that exists, which is not 00:00 where a clock change skips
    // midnight.
    return date.startOfDay(QTimeZone::LocalTime);
}

// The calendar's interval of `unit` holding `date`; weeks start on Monday.
DateInterval interval(Unit unit, const QDate& date)
{
    switch (unit) {
    case Unit::day:
        // The next day's start rather than 24 hours on, as a day with a clock change is shorter or
        // longer.
        return {startOf(date), startOf(date.addDays(1))};
    case Unit::week: {
        // Monday is day 1 and Sunday day 7, so Sunday the 10th moves by -6 to Monday the 4th.
        const QDate monday = date.addDays(1 - date.dayOfWeek());
        return {startOf(monday), startOf(monday.addDays(7))};
    }
    case Unit::month: {
        const QDate first(date.year(), date.month(), 1);
        return {startOf(first), startOf(first.addMonths(1))};
    }
    }
    return {};
}

QDate moved(const QDate& date, Unit unit, int offset)
{
    switch (unit) {
    case Unit::day:
        return date.addDays(offset);
    case Unit::week:
        return date.addDays(7 * qint64(offset));
    case Unit::month:
        return date.addMonths(offset); // clamps: 31 March less one month is the end of February
    }
    return date;
}

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::UTC);
}

} // namespace

// Gives nothing when no period is named. In May 2025, "entre enero y marzo" matches January and
// March and gives 1 January to 1 April 2025.
std::optional<DateInterval> MeetingSearch::dateRange(const QString& text, const QDateTime& now)
{
    std::vector<QString> words;
    const QString folded = searchtext::fold(text);
    searchtext::forEachWord(folded, [&](QStringView word) { words.push_back(word.toString()); });

    // An index past the last word gives nothing, so callers may look ahead without checking.
    const auto year = [&](size_t at) -> std::optional<int> {
        if (at >= words.size())
            return std::nullopt;
        const QString& word = words[at];
        if (word.size() != 4)
            return std::nullopt;
        for (const QChar c : word) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
        }
        const int value = word.toInt();
        if (value < 2000 || value > 2100)
            return std::nullopt;
        return value;
    };

    const QDate today = now.toLocalTime().date();
    std::vector<Match> matches;
    size_t i = 0;
    while (i < words.size()) {
        const QString before = i == 0 ? QString() : words[i - 1];

        const Phrase* phrase = nullptr;
        for (const Phrase& p : phrases()) {
            if (i + p.words.size() > words.size())
                continue;
            if (std::equal(p.words.begin(), p.words.end(), words.begin() + qsizetype(i))) {
                phrase = &p;
                break;
            }
        }
        if (phrase) {
            matches.push_back({interval(phrase->unit, moved(today, phrase->unit, phrase->offset)), before});
            i += phrase->words.size();
            continue;
        }

        if (const int month = monthNumber(words[i])) {
            // "March 2024" goes on two words further, "marzo de 2024" three, so the year is not
            // matched again by itself.
            std::optional<int> named = year(i + 1);
            size_t after = i + 2;
            if (!named && i + 1 < words.size() && isYearJoiner(words[i + 1])) {
                named = year(i + 2);
                after = i + 3;
            }
            if (named) {
                matches.push_back({interval(Unit::month, QDate(*named, month, 1)), before});
                i = after;
                continue;
            }
            // Without a year the month needs a linking word before it, or the verb in "what may
            // change" would name a period.
            if (isLinkingWord(before)) {
                // A month still ahead is last year's: in March 2025, "in november" is November
                // 2024 and "in march" March 2025.
                const int y = month > today.month() ? today.year() - 1 : today.year();
                matches.push_back({interval(Unit::month, QDate(y, month, 1)), before});
            }
            i += 1;
            continue;
        }

        // Likewise "in 2024" is a year, while "room 2024" is not.
        if (const auto y = year(i); y && isLinkingWord(before)) {
            matches.push_back({{startOf(QDate(*y, 1, 1)), startOf(QDate(*y + 1, 1, 1))}, before});
            i += 1;
            continue;
        }
        i += 1;
    }

    if (matches.empty())
        return std::nullopt;
    const Match& first = matches.front();
    const QString& w = first.before;
    if (isBetweenWord(w) || isSinceWord(w)) {
        QDateTime end;
        // The last match closes the span and those between are passed over. With one match,
        // "since" runs to now and "between" means that period itself.
        if (matches.size() >= 2)
            end = matches.back().range.end;
        else
            end = isSinceWord(w) ? now : first.range.end;
        // An end not after the start, as in "since" with a period still to come, leaves the first
        // period as it stands.
        if (end > first.range.start)
            return DateInterval{first.range.start, end};
        return first.range;
    }
    if (isUntilWord(w)) {
        // "Until today" sets no limit worth applying, so it counts as no period.
        if (matches.size() == 1 && first.range.contains(now))
            return std::nullopt;
        // The named period is included: "until march 2024" ends on 1 April.
        return DateInterval{distantPast(), first.range.end};
    }
    return first.range;
}

} // namespace kavu
