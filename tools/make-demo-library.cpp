// Writes a small data folder of meetings dated around now: two today, one
// yesterday, a weekly series, a project and older weeks, with minutes, to-dos
// and transcripts. For running the application over a library a person would
// have, in tests and by hand.
//
//   kavu-make-demo-library DATA_FOLDER
//   kavu-make-demo-library --help
#include "records/Meeting.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

using namespace kavu;

namespace {

// One row of the meeting table. A null title gives the meeting an automatic title instead of a
// custom one, and a null project leaves its tags unset. The hour is local time.
struct Spec {
    const char* title;
    int daysAgo;
    int hour;
    int minutes;
    const char* project;
};

const char* const kMinutes =
    "## Resumen\n"
    "- Repasamos el estado del lanzamiento y el presupuesto del trimestre.\n"
    "- El cliente pide adelantar la demo al viernes.\n"
    "\n## Decisiones\n"
    "- Mantener la fecha de entrega del 20.\n"
    "\n## Tareas\n"
    "- [ ] Enviar la propuesta revisada — Ana\n"
    "- [ ] Preparar la demo del viernes — Luis\n"
    "- [x] Cerrar el presupuesto — Yo\n"
    "\n## Para la próxima\n"
    "- Revisar las métricas de la campaña\n";

// The speaker comes from a line's position, so reordering breaks the match: the fourth line, "Yo
// me encargo", has index 3, which falls to Speaker::me().
const char* const kLines[] = {
    "Bueno, empezamos con el estado del lanzamiento.",
    "El cliente quiere ver la demo antes del viernes.",
    "Podemos mantener la fecha del 20 si cerramos hoy el presupuesto.",
    "Yo me encargo de enviar la propuesta revisada.",
    "Perfecto, y Luis prepara la demo.",
    "Para la próxima revisamos las métricas de la campaña.",
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes eight meetings dated around now into DATA_FOLDER/meetings."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("DATA_FOLDER"), QStringLiteral("the data folder to write into"));
    // An option is never taken for the folder: "--help" would otherwise
    // become a folder of that name. A folder whose name starts with "-"
    // follows "--".
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "%s\n\n%s", qPrintable(parser.errorText()), qPrintable(parser.helpText()));
        return 2;
    }
    // parse() reports instead of exiting, so help and errors are handled here. Help is tested
    // before the folder count, which lets "--help" succeed with no folder given.
    if (parser.isSet(help)) {
        std::printf("%s", qPrintable(parser.helpText()));
        return 0;
    }
    if (parser.positionalArguments().size() != 1) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString root = parser.positionalArguments().constFirst();
    const Spec specs[] = {
        {"Revisión semanal", 0, 9, 35, nullptr},
        {nullptr, 0, 12, 20, "Lanzamiento"},
        {"Llamada con Acme", 1, 16, 45, "Lanzamiento"},
        {"Revisión semanal", 7, 9, 30, nullptr},
        {"1:1 con Marta", 9, 11, 50, nullptr},
        {"Revisión semanal", 14, 9, 30, nullptr},
        {nullptr, 17, 15, 25, nullptr},
        {"Revisión semanal", 21, 9, 40, nullptr},
    };
    // Read once, so all day offsets count back from the same local date even when the run passes
    // midnight.
    const QDate today = QDate::currentDate();
    int index = 0;
    for (const Spec& spec : specs) {
        Meeting m;
        m.startedAt = QDateTime(today.addDays(-spec.daysAgo), QTime(spec.hour, 0)).toUTC();
        // Never in the future: today's meetings end before now.
        if (m.startedAt > QDateTime::currentDateTimeUtc().addSecs(-spec.minutes * 60))
            m.startedAt = QDateTime::currentDateTimeUtc().addSecs(-(spec.minutes + 5) * 60 * (index + 1));
        // Computed after the shift above, so the length holds either way. Run at 08:00, the 09:00
        // meeting of 35 minutes moves to 40 minutes before now, 07:20, and ends at 07:55. The
        // 12:00 one has index 1 and moves (20 + 5) * 2 = 50 minutes back, to 07:10, so their
        // starts and ids differ.
        m.endedAt = m.startedAt.addSecs(spec.minutes * 60);
        // The id is the final start in UTC and also names the folder, so two meetings starting in
        // the same second would share one. The title below shows local time instead.
        m.id = m.startedAt.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
        m.appName = index % 2 ? QStringLiteral("Meet") : QStringLiteral("Zoom");
        m.title = m.appName + QStringLiteral(" · ") + m.startedAt.toLocalTime().toString(QStringLiteral("d MMM, HH:mm"));
        m.status = MeetingStatus::done;
        if (spec.title)
            m.customTitle = QString::fromUtf8(spec.title);
        else
            m.autoTitle = QStringLiteral("Planificación de la campaña");
        if (spec.project)
            m.projectTags = std::vector<QString>{QString::fromUtf8(spec.project)};
        m.summary = QString::fromUtf8(kMinutes);
        m.speakerNames = std::map<QString, QString>{{QStringLiteral("person-1"), QStringLiteral("Ana")},
                                                    {QStringLiteral("person-2"), QStringLiteral("Luis")}};
        // Each line lasts 6.5 and the next starts 7 plus the line's index later: starts are 0, 7,
        // 15, 24, 34 and 45, so lines don't overlap.
        double t = 0;
        int line = 0;
        for (const char* text : kLines) {
            // Indexes 0 and 3 are the user, 1 and 4 person 1, 2 and 5 person 2.
            const Speaker who = line % 3 == 0 ? Speaker::me() : Speaker::person(line % 3);
            m.transcript.push_back({who, t, t + 6.5, QString::fromUtf8(text)});
            t += 7.0 + line;
            ++line;
        }
        const auto encoded = m.encode();
        const QString folder = root + QStringLiteral("/meetings/") + m.id;
        QFile file(folder + QStringLiteral("/meeting.json"));
        // The order matters: the encoded value is tested before it is dereferenced, and the folder
        // has to exist before the file can be opened. A short write counts as a failure too. The
        // first failure ends the run and leaves the meetings already written in place.
        if (!encoded || !QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) || file.write(*encoded) != encoded->size()) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(file.fileName()));
            return 1;
        }
        ++index;
    }
    std::printf("%d meetings in %s\n", index, qPrintable(root));
    return 0;
}
