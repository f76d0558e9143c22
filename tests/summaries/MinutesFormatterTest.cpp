#include "summaries/MinutesFormatter.h"

#include "LanguageGuard.h"

#include <gtest/gtest.h>

using namespace kavu;

namespace {

QStringList titles(const std::vector<MinutesFormatter::Section>& sections)
{
    QStringList result;
    for (const auto& section : sections)
        result.append(section.title);
    return result;
}

} // namespace

TEST(MinutesFormatterReading, HeadingTitles)
{
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"## Tareas", "Tareas"},
        {"### **Ideas**", "**Ideas**"},
        {"  # Uno  ", "Uno"},
        {"#### Notas", std::nullopt},
        {"##Tareas", std::nullopt},
        {"## ", std::nullopt},
        {"Texto", std::nullopt},
    };
    for (const auto& [line, title] : cases)
        EXPECT_EQ(MinutesFormatter::headingTitle(line), title) << line.toStdString();
}

TEST(MinutesFormatterReading, TaskLinesSplitAtTheLastDash)
{
    using Task = MinutesFormatter::Task;
    const std::vector<std::pair<QString, std::optional<Task>>> cases = {
        {"- [x] Enviar la propuesta — Marta", Task{"- [x] Enviar la propuesta", "Marta"}},
        {"- [ ] Revisar costos — **Sin responsable**.", Task{"- [ ] Revisar costos", std::nullopt}},
        {"- [ ] A — B — Hugo", Task{"- [ ] A — B", "Hugo"}},
        {"  - [ ] Llamar – Ana  ", Task{"- [ ] Llamar", "Ana"}},
        {"- [ ] Revisar - Hugo", Task{"- [ ] Revisar - Hugo", std::nullopt}},
        {"- [ ] Cerrar — nadie", Task{"- [ ] Cerrar", std::nullopt}},
        {"- Revisar", std::nullopt},
        {"[ ] Revisar — Hugo", std::nullopt},
    };
    for (const auto& [line, task] : cases)
        EXPECT_EQ(MinutesFormatter::parseTask(line), task) << line.toStdString();

    EXPECT_EQ(MinutesFormatter::taskParts("- [X] Hecho — Bruno"), (Task{"Hecho", "Bruno"}));
    EXPECT_EQ(MinutesFormatter::taskParts("- [ ] Solo texto"), (Task{"Solo texto", std::nullopt}));
}

TEST(MinutesFormatterReading, SectionsDropBlankLinesAndEmptyHeadings)
{
    auto sections = MinutesFormatter::sections("Intro\n\n## A\n## B\n\tuno\n\n- dos\n### C\n");
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(titles(sections), QStringList({"", "B"}));
    EXPECT_EQ(sections[0].lines, QStringList{"Intro"});
    EXPECT_EQ(sections[1].lines, QStringList({"    uno", "- dos"}));
    EXPECT_NE(sections[0].id, sections[1].id);

    sections = MinutesFormatter::sections("Solo texto\r\nsin títulos");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "");
    EXPECT_EQ(sections[0].lines, QStringList({"Solo texto", "sin títulos"}));
}

TEST(MinutesFormatterReading, ChecklistSectionsAreGroupedByOwner)
{
    const auto sections = MinutesFormatter::sections(
        "## Tareas\n- [ ] Enviar — Marta\n- [ ] Revisar — Sin responsable\n- [x] Llamar — Marta\n- [ ] Pagar — marta");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].lines, QStringList({"**Marta**", "- [ ] Enviar", "- [x] Llamar", "**marta**", "- [ ] Pagar",
                                              "**Sin responsable**", "- [ ] Revisar"}));

    // One checklist line, or a bullet among them, stays as written.
    const QStringList one = {"- [ ] Enviar — Marta"};
    EXPECT_EQ(MinutesFormatter::groupedByOwner(one), one);
    const QStringList mixed = {"- [ ] Enviar — Marta", "- Punto"};
    EXPECT_EQ(MinutesFormatter::groupedByOwner(mixed), mixed);
}

TEST(MinutesFormatterReading, UnownedGroupIsWordedInTheInterfaceLanguage)
{
    test::LanguageGuard english(AppLanguage::Value::english);
    EXPECT_EQ(MinutesFormatter::groupedByOwner({"- [ ] A — Ana", "- [ ] B"}),
              QStringList({"**Ana**", "- [ ] A", "**Unassigned**", "- [ ] B"}));
}
