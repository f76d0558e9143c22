#pragma once

// A generated meeting of an hour with minutes, for the benchmarks that need a
// large data folder.
#include "records/Meeting.h"

#include <QTimeZone>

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


} // namespace kavu::bench
