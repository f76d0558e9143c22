/*
 * Works out what a meeting's header shows: its length, series link, cost and one status with an
 * optional repair action. The functions keep no state and compute from the meeting and the values
 * passed in, so the caller asks again when something changes. For the status, the cases are tried
 * in a fixed order and the first match wins, which keeps a general message from hiding a more
 * specific one.
 */
#include "MeetingHeaderRules.h"

#include "foundation/ShownText.h"
#include "foundation/TextUnits.h"
#include "records/MeetingLength.h"
#include "records/MeetingSeries.h"
#include "summaries/CloudUsage.h"
#include "ui/library/MeetingPageRules.h"

#include <QCoreApplication>

#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/measunit.h>
#include <unicode/measure.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace kavu::MeetingHeaderRules {

namespace {

// The Spanish source text is the lookup key in the "Kavu" context, so changing a literal also
// detaches its translation.
QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

bool inWork(MeetingStatus status)
{
    return status == MeetingStatus::recording || status == MeetingStatus::transcribing
        || status == MeetingStatus::summarizing;
}

} // namespace

// With a custom title, saving counts as a rename even if the draft is unchanged. Otherwise the
// draft, without outer spaces and tabs, must differ from the automatic title, or from the stored
// title when there is no automatic one.
bool renamesOnSave(const Meeting& meeting, const QString& draft)
{
    if (meeting.customTitle)
        return true;
    const QString automatic = meeting.autoTitle.value_or(meeting.title);
    return trimCharacters(draft, u" \t") != automatic;
}

QString formatDuration(qint64 seconds, const QLocale& locale)
{
    // Never under a minute: a 30-second meeting reads "1 min".
    const qint64 minutes = std::max<qint64>(60, seconds) / 60;
    // Seconds are cut off, not rounded: 3900 s is 65 minutes, so 1 hour and 5 left over; 119 s is
    // 1 minute.
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale(locale.name().toUtf8().constData());
    // Abbreviated units side by side, with no joining word: "1h 5m". ICU's
    // narrow Spanish glues number and symbol ("1h 5min"), where Spanish
    // writes a space, so Spanish keeps its short unit names: "1 h 5 min".
    const UMeasureFormatWidth width =
        locale.language() == QLocale::Spanish ? UMEASFMT_WIDTH_SHORT : UMEASFMT_WIDTH_NARROW;
    icu::MeasureFormat format(icuLocale, width, status);
    std::vector<icu::UnicodeString> parts;
    // The measure takes ownership of the unit, so the pointers from createHour() and
    // createMinute() aren't freed here.
    const auto add = [&](qint64 value, icu::MeasureUnit* unit) {
        const icu::Measure measure(icu::Formattable(int64_t(value)), unit, status);
        icu::UnicodeString part;
        icu::FieldPosition position(icu::FieldPosition::DONT_CARE);
        format.formatMeasures(&measure, 1, part, position, status);
        parts.push_back(part);
    };
    // Zero parts are left out, so 7200 s shows hours alone. As minutes is at least 1, one of the
    // two parts is there.
    if (hours > 0)
        add(hours, icu::MeasureUnit::createHour(status));
    if (rest > 0)
        add(rest, icu::MeasureUnit::createMinute(status));
    const std::unique_ptr<icu::ListFormatter> join(
        icu::ListFormatter::createInstance(icuLocale, ULISTFMT_TYPE_UNITS, ULISTFMT_WIDTH_NARROW, status));
    icu::UnicodeString out;
    // One status runs through all the ICU calls, and they do nothing once it holds a failure. The
    // formatter may be null after a failure, so it is used only on success.
    if (U_SUCCESS(status))
        join->format(parts.data(), int32_t(parts.size()), out, status);
    // The fallback uses the total minutes, not the remainder: 3900 s reads "65 min".
    if (U_FAILURE(status))
        return kavuText("%1 min").arg(locale.toString(minutes));
    // Both string types hold UTF-16, so the units are copied without conversion. The length is
    // passed because the buffer need not end in a null.
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

// A running recording has no final length yet, so it gives nothing; the same holds for
// lengthStamp().
std::optional<QString> durationText(const Meeting& meeting, const QDateTime& now, const QLocale& locale)
{
    if (meeting.status == MeetingStatus::recording)
        return std::nullopt;
    return formatDuration(lengthInSeconds(meeting, now), locale);
}

std::optional<QString> lengthStamp(const Meeting& meeting, const QDateTime& now)
{
    if (meeting.status == MeetingStatus::recording)
        return std::nullopt;
    return lengthTimestamp(meeting, now);
}

// The key comes from the custom title, so a meeting without one has no series. The meeting itself
// is counted when it is among the stored ones, hence the minimum of 2 for a link. Stored meetings
// without a key don't match, as an empty optional differs from a filled one.
std::optional<SeriesLink> seriesLink(const Meeting& meeting, const std::vector<Meeting>& stored)
{
    const std::optional<QString> key = MeetingSeries::seriesKey(meeting.customTitle);
    if (!key)
        return std::nullopt;
    // One pass over every stored meeting on each redraw: no cache to go stale.
    const qsizetype count = std::ranges::count_if(stored, [&key](const Meeting& other) {
        return MeetingSeries::seriesKey(other.customTitle) == key;
    });
    if (count < 2)
        return std::nullopt;
    return SeriesLink{*key, count};
}

QString seriesLinkTitle(qsizetype count)
{
    // Qt puts the count in place of %n and uses it to choose the plural form of the translation.
    return QCoreApplication::translate("Kavu", "Serie de %n reuniones", nullptr, int(count));
}

std::optional<QString> costText(const Meeting& meeting, bool showCosts)
{
    if (!showCosts || !meeting.claudeUsage)
        return std::nullopt;
    return formattedCost(*meeting.claudeUsage);
}

QString costTooltip(const Meeting& meeting)
{
    if (!meeting.claudeUsage)
        return {};
    const ClaudeUsage& usage = *meeting.claudeUsage;
    // Plain whole numbers, without grouping.
    return kavuText("Nube: %1 solicitudes · %2 tokens de entrada · %3 de salida")
        .arg(QString::number(usage.calls), QString::number(usage.inputTokens), QString::number(usage.outputTokens));
}

// Covers the same three statuses as inWork(); the others give an empty text.
QString statusText(MeetingStatus status)
{
    switch (status) {
    case MeetingStatus::recording:
        return kavuText("Grabando…");
    case MeetingStatus::transcribing:
        return kavuText("Transcribiendo…");
    case MeetingStatus::summarizing:
        return kavuText("Generando resumen…");
    default:
        return {};
    }
}

// A failed meeting with audio can be processed again from the start. Otherwise a transcript
// without a summary counts as a problem only if a status detail is stored, and then just the
// summary is repeated. This second case also catches a failed meeting that has a transcript but no
// audio.
std::optional<Problem> problem(const Meeting& meeting, bool hasAudio)
{
    if (meeting.status == MeetingStatus::failed && hasAudio)
        return Problem{kavuText("No pudimos procesar esta reunión."), kavuText("Procesar de nuevo"), Repair::reprocess};
    if (!meeting.summary && !meeting.transcript.empty() && meeting.statusDetail)
        return Problem{kavuText("No pudimos escribir el resumen."), kavuText("Intentar de nuevo"), Repair::resummarize};
    return std::nullopt;
}

QString shownDetail(const QString& stored)
{
    // Kavu's own status texts are stored as written when they happened, in
    // Spanish unless English was shown then: they follow the language shown,
    // parts and all.
    return shownText(stored);
}

Status status(const Meeting& meeting, bool isCurrentRecording, bool hasAudio,
              const std::optional<QString>& missingModelFolder)
{
    using Kind = Status::Kind;
    // The banner case carries no texts of its own and comes before the stored status is looked at.
    if (isCurrentRecording)
        return {Kind::banner, {}, {}, Repair::none, {}};
    // A stored detail takes the place of the general progress text.
    if (inWork(meeting.status))
        return {Kind::progress, meeting.statusDetail ? shownDetail(*meeting.statusDetail) : statusText(meeting.status), {},
                Repair::none, {}};
    if (!MeetingPageRules::isFinished(meeting.status))
        return {};
    // Comes before problem(), so an incomplete track is reported even if the summary is missing
    // too. Without audio there is nothing to process again, and the later cases apply. "mic"
    // selects the text about the user's own voice; any other value selects the one about the other
    // speakers.
    if (meeting.incompleteChannel && hasAudio) {
        const QString message = *meeting.incompleteChannel == u"mic"
            ? kavuText("Falta tu voz en esta transcripción: no se pudo leer el audio de tu micrófono.")
            : kavuText("Faltan los demás en esta transcripción: no se pudo leer el audio de la llamada.");
        return {Kind::trackWarning, message, kavuText("Procesar de nuevo"), Repair::reprocess, {}};
    }
    const QString detail = meeting.statusDetail ? shownDetail(*meeting.statusDetail) : QString();
    // Nothing was transcribed and the model is still not there: that is what
    // to fix, whatever the failed download said. Processing again downloads it.
    if (meeting.status == MeetingStatus::failed && hasAudio && meeting.transcript.empty() && missingModelFolder)
        return {Kind::problem,
                kavuText("Falta el modelo de transcripción. Kavu lo descarga una sola vez, con conexión a internet, "
                         "y lo guarda en %1.")
                    .arg(*missingModelFolder),
                kavuText("Descargar el modelo"), Repair::reprocess, detail};
    // Must follow the missing-model case: a failed meeting with audio matches here as well and
    // would show the general message instead.
    if (const std::optional<Problem> found = problem(meeting, hasAudio))
        return {Kind::problem, found->message, found->actionTitle, found->action, detail};
    if (meeting.statusDetail)
        return {Kind::detail, detail, {}, Repair::none, {}};
    return {};
}

// The none case leaves the switch and shares the final return, which also covers a value outside
// the enum.
QString kindName(Status::Kind kind)
{
    switch (kind) {
    case Status::Kind::banner:
        return QStringLiteral("banner");
    case Status::Kind::progress:
        return QStringLiteral("progress");
    case Status::Kind::trackWarning:
        return QStringLiteral("trackWarning");
    case Status::Kind::problem:
        return QStringLiteral("problem");
    case Status::Kind::detail:
        return QStringLiteral("detail");
    case Status::Kind::none:
        break;
    }
    return QStringLiteral("none");
}

} // namespace kavu::MeetingHeaderRules
