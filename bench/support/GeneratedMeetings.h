#pragma once

// Meetings with one-hour transcripts of generated Spanish talk, shared by
// the benchmarks that need a large data folder.
#include "records/Meeting.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <optional>
#include <random>

namespace kavu::bench {

inline const char* const kWords[] = {
    "bueno", "entonces", "el", "la", "los", "que", "de", "en", "para", "con", "cliente", "proyecto", "semana",
    "presupuesto", "informe", "reunión", "equipo", "fecha", "entrega", "revisar", "enviar", "creo", "vale",
    "sí", "no", "pero", "también", "diseño", "pruebas", "versión", "servidor", "datos", "usuarios", "mañana",
    "viernes", "lunes", "plan", "objetivo", "ventas", "marketing", "contrato", "propuesta", "correo", "llamada",
    "tenemos", "hacer", "quedamos", "podemos", "necesito", "pregunta", "importante", "cambio", "problema",
    "solución", "precio", "factura", "trimestre", "resultados", "campaña", "lanzamiento", "acuerdo", "dudas",
};

inline QString sentence(std::mt19937& rng)
{
    // About 150 words a minute: an hour of 1,000 segments holds ~9,000 words.
    std::uniform_int_distribution<int> length(3, 15);
    std::uniform_int_distribution<size_t> word(0, std::size(kWords) - 1);
    QString text;
    const int n = length(rng);
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            text += u' ';
        text += QString::fromUtf8(kWords[word(rng)]);
    }
    text[0] = text[0].toUpper();
    return text + u'.';
}

inline Meeting generate(int index, int segments, std::mt19937& rng)
{
    const QDateTime start = QDateTime(QDate(2023, 1, 2), QTime(9, 0), QTimeZone::UTC).addSecs(qint64(index) * 7 * 3600);
    Meeting m;
    m.id = start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    m.title = QStringLiteral("Zoom · ") + start.toString(QStringLiteral("d MMM yyyy, HH:mm"));
    m.appName = QStringLiteral("Zoom");
    m.startedAt = start;
    m.endedAt = start.addSecs(3600);
    m.status = MeetingStatus::done;
    std::uniform_int_distribution<int> who(0, 4);
    const double step = 3600.0 / segments;
    for (int i = 0; i < segments; ++i) {
        const int w = who(rng);
        const Speaker speaker = w == 0 ? Speaker::me() : Speaker::person(w);
        m.transcript.push_back({speaker, i * step, i * step + step * 0.9, sentence(rng)});
    }
    QString summary = QStringLiteral("## Resumen\n");
    for (int i = 0; i < 8; ++i)
        summary += QStringLiteral("- ") + sentence(rng) + u'\n';
    summary += QStringLiteral("\n## Tareas\n");
    for (int i = 0; i < 5; ++i)
        summary += QStringLiteral("- [ ] ") + sentence(rng) + QStringLiteral(" — Persona 2\n");
    m.summary = summary;
    m.speakerNames = std::map<QString, QString>{{"person-1", "Irene"}, {"person-2", "Luis"}};
    m.summaryModel = QStringLiteral("claude-sonnet");
    m.projectTags = std::vector<QString>{QStringLiteral("ventas")};
    return m;
}


// Writes one meeting into its folder under root/meetings; the bytes
// written, or -1 on failure.
inline qint64 writeMeeting(const QString& root, const Meeting& m)
{
    const auto encoded = m.encode();
    const QString folder = root + QStringLiteral("/meetings/") + m.id;
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/meeting.json"));
    if (!encoded || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size())
        return -1;
    return encoded->size();
}

// Writes `count` generated meetings under root/meetings; the bytes written,
// or -1 on failure. With `lastStart` they are moved to run up to it, seven
// hours apart, so that the weeks around "now" hold some of them.
inline qint64 writeMeetings(const QString& root, int count, int segments,
                            const std::optional<QDateTime>& lastStart = std::nullopt)
{
    std::mt19937 rng(42);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        Meeting m = generate(i, segments, rng);
        if (lastStart) {
            m.startedAt = lastStart->addSecs(-qint64(count - 1 - i) * 7 * 3600);
            m.endedAt = m.startedAt.addSecs(3600);
            m.id = m.startedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        }
        const qint64 written = writeMeeting(root, m);
        if (written < 0)
            return -1;
        bytes += written;
    }
    return bytes;
}

// The title every meeting of writeSeriesMeetings() carries, and the key of
// the series it makes.
inline const QString kSeriesTitle = QStringLiteral("Semanal de ventas");
inline const QString kSeriesKey = QStringLiteral("semanal de ventas");

// Writes `count` generated meetings of one weekly meeting held for years,
// the last at `lastStart`: all of them one series, and all tagged with the
// project "ventas" as generate() tags them. The bytes written, or -1.
inline qint64 writeSeriesMeetings(const QString& root, int count, int segments, const QDateTime& lastStart)
{
    std::mt19937 rng(42);
    qint64 bytes = 0;
    for (int i = 0; i < count; ++i) {
        Meeting m = generate(i, segments, rng);
        m.startedAt = lastStart.addDays(-7 * qint64(count - 1 - i));
        m.endedAt = m.startedAt.addSecs(3600);
        m.id = m.startedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        m.customTitle = kSeriesTitle;
        const qint64 written = writeMeeting(root, m);
        if (written < 0)
            return -1;
        bytes += written;
    }
    return bytes;
}

} // namespace kavu::bench
