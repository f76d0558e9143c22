#pragma once

// A real application model over a small data folder for the to-do list:
// three weeks of meetings with task lines and added to-dos, typed to-dos, one
// series and one project, at a chosen "now" in a zone with summer time.
#include "model/ModelTestSupport.h"

#include "foundation/AppLanguage.h"
#include "records/ProjectStore.h"
#include "records/TaskStore.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <ctime>

namespace kavu::test {

class TasksFixture : public ModelFixture {
protected:
    // Wednesday 4 March 2026, 10:00 in Madrid.
    static QDateTime local(int y, int m, int d, int h = 10, int min = 0, int s = 0)
    {
        return QDateTime(QDate(y, m, d), QTime(h, min, s));
    }

    void SetUp() override
    {
        savedZone = qgetenv("TZ");
        qputenv("TZ", "Europe/Madrid");
        tzset();
        ModelFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        clock.set(local(2026, 3, 4).toUTC());
    }

    void TearDown() override
    {
        model.reset();
        ModelFixture::TearDown();
        if (savedZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        tzset();
    }

    // A finished meeting written straight into the data folder.
    void put(const QString& id, const QDateTime& start, const QString& summary,
             std::optional<QString> customTitle = std::nullopt, std::vector<AddedTask> added = {},
             std::optional<std::vector<QString>> projects = std::nullopt)
    {
        Meeting m;
        m.id = id;
        m.title = QStringLiteral("Llamada ") + id;
        m.appName = QStringLiteral("Zoom");
        m.startedAt = start.toUTC();
        m.endedAt = m.startedAt.addSecs(1800);
        m.status = MeetingStatus::done;
        m.summary = summary;
        m.customTitle = std::move(customTitle);
        m.projectTags = std::move(projects);
        if (!added.empty())
            m.addedTasks = std::move(added);
        const QString folder = dataFolder + QStringLiteral("/meetings/") + id;
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/meeting.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(*m.encode());
    }

    static AddedTask added(const char* text, std::optional<QString> owner, const QDateTime& at)
    {
        return AddedTask{QUuid::createUuid(), QString::fromUtf8(text), std::move(owner), at.toUTC()};
    }

    // Three weeks: two series meetings ("Plan semanal") and one project meeting
    // ("#Atlas") before this week, and one meeting this week.
    void writeThreeWeeks()
    {
        put(QStringLiteral("w1"), local(2026, 2, 17),
            QStringLiteral("## Tareas\n- [ ] Revisar el presupuesto — Ana\n- [x] Enviar el acta — Luis\n"),
            QStringLiteral("Plan semanal"));
        put(QStringLiteral("w2"), local(2026, 2, 24),
            QStringLiteral("## Tareas\n- [ ] Preparar la demo — Ana\n- [ ] Llamar al proveedor — Marta\n"),
            QStringLiteral("Plan semanal"));
        put(QStringLiteral("w2p"), local(2026, 2, 26),
            QStringLiteral("## Tareas\n- [ ] Cerrar el contrato de Atlas — Luis\n"), std::nullopt,
            {added("Pedir factura", std::nullopt, local(2026, 2, 26, 11))}, std::vector<QString>{QStringLiteral("atlas")});
        put(QStringLiteral("w3"), local(2026, 3, 3),
            QStringLiteral("## Tareas\n- [ ] Escribir el informe — Ana\n- [ ] Revisar el código — Marta\n"));
    }

    void start(const QString& userName = QStringLiteral("Ana"))
    {
        settings->setString(QStringLiteral("userName"), userName);
        model = makeModel();
        model->setUserName(userName);
    }

    QByteArray savedZone;
    std::unique_ptr<TestableAppModel> model;
};

} // namespace kavu::test
