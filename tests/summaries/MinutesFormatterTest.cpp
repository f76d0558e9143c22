/*
 * Checks how minutes written in Markdown are read into sections, shortened to a recap, rendered as
 * HTML and plain text, and copied. The reading tests start from raw text, while the rendering and
 * copying tests mostly build their sections directly with sectionsOf, so a change in parsing does
 * not disturb them. The golden test takes the whole path from text to both renderings. The copy
 * tests write to a FakePasteboard and touch two pieces of process-wide state, the "creditLine"
 * setting and the general pasteboard, which the tests that change them put back.
 */
#include "summaries/MinutesFormatter.h"

#include "GoldenFiles.h"
#include "LanguageGuard.h"
#include "foundation/Settings.h"
#include "platform/FakePasteboard.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavu;
using test::expectGolden;

namespace {

// Reduces sections to their titles, so one list comparison shows a wrong count, order or title.
QStringList titles(const std::vector<MinutesFormatter::Section>& sections)
{
    QStringList result;
    for (const auto& section : sections)
        result.append(section.title);
    return result;
}

} // namespace

// One to three "#" followed by a space and some text make a heading; four do not. Outer spaces are
// trimmed, but inline marks stay in the title, so the renderers have to deal with "**Ideas**"
// themselves. "## " gives nullopt, not an empty title.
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
    // The owner follows the last em or en dash: "A — B — Hugo" gives the text "A — B" and the
    // owner "Hugo". A plain hyphen does not split, as it may belong to the text. Bold marks and a
    // final full stop are stripped before the owner is compared with the words for nobody, so
    // "**Sin responsable**." gives no owner. Without both the list marker and the box, the line is
    // no task.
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

    // Unlike parseTask, which keeps "- [x] " in the text, taskParts also drops the marker and the
    // box.
    EXPECT_EQ(MinutesFormatter::taskParts("- [X] Hecho — Bruno"), (Task{"Hecho", "Bruno"}));
    EXPECT_EQ(MinutesFormatter::taskParts("- [ ] Solo texto"), (Task{"Solo texto", std::nullopt}));
}

TEST(MinutesFormatterReading, SectionsDropBlankLinesAndEmptyHeadings)
{
    // The input covers each way a section can begin or vanish. "Intro" comes before any heading
    // and gets an empty title, "## A" is followed at once by another heading and is dropped, and
    // "### C" has nothing after it and is dropped too. The tab becomes four spaces, which keeps
    // the line's indent.
    auto sections = MinutesFormatter::sections("Intro\n\n## A\n## B\n\tuno\n\n- dos\n### C\n");
    // Stops the test here on a wrong count, because the lines below index into the vector.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(titles(sections), QStringList({"", "B"}));
    EXPECT_EQ(sections[0].lines, QStringList{"Intro"});
    EXPECT_EQ(sections[1].lines, QStringList({"    uno", "- dos"}));
    // Sections of the same minutes must be distinguishable by id, so a shared default value would
    // not do.
    EXPECT_NE(sections[0].id, sections[1].id);

    // Text without any heading is one untitled section, and the carriage return must not stay at
    // the end of "Solo texto".
    sections = MinutesFormatter::sections("Solo texto\r\nsin títulos");
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].title, "");
    EXPECT_EQ(sections[0].lines, QStringList({"Solo texto", "sin títulos"}));
}

TEST(MinutesFormatterReading, ChecklistSectionsAreGroupedByOwner)
{
    // Groups follow the first appearance of their owner and keep the order and ticks of their
    // to-dos, so Marta's "Llamar" moves up next to "Enviar". Owners are compared with letter case,
    // which makes "marta" a second group. The group without an owner goes last, although its to-do
    // was second in the text.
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
    // The group title for to-dos without an owner is taken from the interface language, so the
    // language has to be set before the call. A to-do with no dash at all, like "B", lands in that
    // group too.
    test::LanguageGuard english(AppLanguage::Value::english);
    EXPECT_EQ(MinutesFormatter::groupedByOwner({"- [ ] A — Ana", "- [ ] B"}),
              QStringList({"**Ana**", "- [ ] A", "**Unassigned**", "- [ ] B"}));
}

namespace {

using Section = MinutesFormatter::Section;

// Minutes as a model writes them: headings, paragraphs, bullets and
// sub-bullets, bold and code, characters that HTML must escape, and to-dos
// that end up grouped by owner.
const QString realisticMinutes = QStringLiteral(
    "## Resumen\n"
    "El equipo revisó el lanzamiento de la **versión 2.0** y el presupuesto.\n"
    "\n"
    "- Se acordó abrir la beta con `beta-2` el 15 de marzo.\n"
    "  - Marketing prepara el anuncio.\n"
    "\t- Soporte revisa la guía <interna> & la \"externa\".\n"
    "- El presupuesto queda en **40.000 €**.\n"
    "\n"
    "## Decisiones\n"
    "* Mantener la plataforma actual.\n"
    "• Posponer la migración a 2027.\n"
    "Nadie se opuso.\n"
    "\n"
    "## Tareas\n"
    "- [ ] Enviar la propuesta — Marta\n"
    "- [x] Revisar costos — Sin responsable\n"
    "- [ ] Preparar la demo — **Hugo**.\n"
    "- [X] Llamar a Ñandú S.A. — Marta\n");

// Builds sections without the parser, so titles and lines reach the renderers exactly as typed,
// with no regrouping or dropping. The id is left to Section itself.
std::vector<Section> sectionsOf(std::initializer_list<std::pair<QString, QStringList>> list)
{
    std::vector<Section> result;
    for (const auto& [title, lines] : list)
        result.push_back(Section{title, lines});
    return result;
}

// Puts the "creditLine" setting back to absent after a test.
struct CreditSettingGuard {
    // Removes the setting up front as well, so that a stored value cannot decide the test. A value
    // that existed before is not restored afterwards.
    CreditSettingGuard() { Settings::shared().remove(QStringLiteral("creditLine")); }
    ~CreditSettingGuard() { Settings::shared().remove(QStringLiteral("creditLine")); }
};

} // namespace

TEST(MinutesFormatterRecap, FirstSectionAfterAHeading)
{
    // The recap takes the first headed section that has lines, joins them with spaces and strips
    // the bold marks. Text before the first heading is passed over. If nothing remains after
    // stripping, as with "- **  **", the result is nullopt and not an empty string.
    const std::vector<std::pair<QString, std::optional<QString>>> cases = {
        {"## Resumen\n\n- Se acordó el plan.\nSiguiente paso.", "Se acordó el plan. Siguiente paso."},
        // A heading without lines passes the recap to the next section.
        {"## Resumen\n## Puntos\n- Uno\n- Dos\n## Tareas\n- [ ] Tres — Ana", "Uno - Dos"},
        {"Antes del título\n## Resumen\n**Todo** listo __hoy__.\n## Otro\nNo cuenta", "Todo listo hoy."},
        // Only the first line's marker and box go.
        {"## Tareas\n- [x] Enviar — Ana\n* Llamar", "Enviar — Ana * Llamar"},
        {"## Tareas\n  *  [ ]  Revisar", "Revisar"},
        // "####" is not a heading, so its line is collected.
        {"## Resumen\n#### Detalle\nTexto", "#### Detalle Texto"},
        {"Texto sin títulos", std::nullopt},
        {"## Solo título", std::nullopt},
        {"## Resumen\n- **  **", std::nullopt},
        {"", std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [minutes, recap] : cases)
        EXPECT_EQ(MinutesFormatter::recap(minutes), recap) << minutes.toStdString();
}

TEST(MinutesFormatterHtml, ParagraphsChecklistAndNestedList)
{
    // The nested list sits directly inside the outer <ul>, not inside the <li> before it, and the
    // to-do is a <div> outside any list.
    EXPECT_EQ(MinutesFormatter::html(sectionsOf({{"", {"Texto", "- [ ] Tarea", "- Punto", "  - Subpunto"}}})),
              "<meta charset=\"utf-8\"><p>Texto</p><div>☐ Tarea</div>"
              "<ul><li>Punto</li><ul><li>Subpunto</li></ul></ul>");
}

TEST(MinutesFormatterHtml, ListsOpenAndCloseAroundOtherLines)
{
    // Each case holds the lines of one section and the HTML expected for them. In "- a", "  - b",
    // "- c", "Fin" the list depth goes 1, 2, 1, 0, and each step down must write one closing tag,
    // or the rest of the document would end up inside the list.
    const std::vector<std::pair<QStringList, QString>> cases = {
        // A paragraph after a sublist closes both lists.
        {{"- a", "  - b", "Texto"}, "<ul><li>a</li><ul><li>b</li></ul></ul><p>Texto</p>"},
        // Back to the top level closes only the sublist.
        {{"- a", "  - b", "- c", "Fin"}, "<ul><li>a</li><ul><li>b</li></ul><li>c</li></ul><p>Fin</p>"},
        // A list that starts indented opens both levels at once.
        {{"  - b", "- c"}, "<ul><ul><li>b</li></ul><li>c</li></ul>"},
        // To-dos close an open list and are held until the next line that is no to-do.
        {{"- a", "- [ ] uno", "- [x] dos", "- c"},
         "<ul><li>a</li></ul><div>☐ uno</div><div>☑ dos</div><ul><li>c</li></ul>"},
        {{"- [X] hecho", "Nota"}, "<div>☑ hecho</div><p>Nota</p>"},
        // To-dos at the end of a section are written after the lines.
        {{"Nota", "- [ ] a", "- [ ] b"}, "<p>Nota</p><div>☐ a</div><div>☐ b</div>"},
        // All three bullet markers; a hyphen without a space is a paragraph.
        {{"* a", "• b", "-c"}, "<ul><li>a</li><li>b</li></ul><p>-c</p>"},
        {{"- [ ]"}, "<div>☐ </div>"},
    };
    // The section has no title, so the body follows the charset tag directly.
    for (const auto& [lines, body] : cases)
        EXPECT_EQ(MinutesFormatter::html(sectionsOf({{"", lines}})), "<meta charset=\"utf-8\">" + body)
            << lines.join(" | ").toStdString();
}

TEST(MinutesFormatterHtml, SectionsTitlesAndEscaping)
{
    // Characters from the text are escaped, but the tags made from "**" and backticks must not be.
    // Quotation marks stay as they are. Marks without a partner or without content, like the lone
    // "**" and the empty backticks, are left as text. A title is bold already, so one with its own
    // bold marks gets two <b> pairs.
    const auto sections = sectionsOf({
        {"Uno & <dos>", {"a < b & c", "Con **x** y `a<b`, \"comillas\""}},
        {"", {"- **negrita** suelta ** y `` nada"}},
        {"**Ideas**", {"Fin"}},
    });
    EXPECT_EQ(MinutesFormatter::html(sections),
              "<meta charset=\"utf-8\">"
              "<p><b>Uno &amp; &lt;dos&gt;</b></p>"
              "<p>a &lt; b &amp; c</p>"
              "<p>Con <b>x</b> y <code>a&lt;b</code>, \"comillas\"</p>"
              "<p><br></p>"
              "<ul><li><b>negrita</b> suelta ** y `` nada</li></ul>"
              "<p><br></p>"
              "<p><b><b>Ideas</b></b></p><p>Fin</p>");
    EXPECT_EQ(MinutesFormatter::html({}), "<meta charset=\"utf-8\">");
}

TEST(MinutesFormatterPlainText, BulletsBoxesIndentsAndOwners)
{
    // A sub-bullet's two spaces become four, while the line that already has four keeps them. An
    // owner line gets a blank line before it unless it comes first in its section: "Marta" follows
    // the title directly, "Sin responsable" does not.
    const auto sections = sectionsOf({
        {"**Resumen**", {"Texto con **negrita** y `código`.", "- Punto", "  - Subpunto", "    Sigue",
                         "* Otro", "• Ya marcado"}},
        {"Tareas", {"**Marta**", "- [ ] Enviar", "- [x] Llamar", "**Sin responsable**", "- [X] Revisar"}},
        // Four asterisks are too short for an owner line; a line wrapped in
        // bold counts as one.
        {"", {"Cierre", "****", "**Nota:** dicho **hoy**"}},
    });
    EXPECT_EQ(MinutesFormatter::plainText(sections),
              "Resumen\n"
              "Texto con negrita y código.\n"
              "• Punto\n"
              "    • Subpunto\n"
              "    Sigue\n"
              "• Otro\n"
              "• Ya marcado\n"
              "\n"
              "Tareas\n"
              "Marta\n"
              "☐ Enviar\n"
              "☑ Llamar\n"
              "\n"
              "Sin responsable\n"
              "☑ Revisar\n"
              "\n"
              "Cierre\n"
              "****\n"
              "\n"
              "Nota: dicho hoy");
    EXPECT_EQ(MinutesFormatter::plainText({}), "");
}

TEST(MinutesFormatterGolden, RealisticMinutes)
{
    // Grouping happens in sections(), so both golden files show Marta's two to-dos together, then
    // Hugo's, then the one without an owner.
    const auto sections = MinutesFormatter::sections(realisticMinutes);
    expectGolden(QStringLiteral("minutes-format.html"), MinutesFormatter::html(sections));
    expectGolden(QStringLiteral("minutes-format.txt"), MinutesFormatter::plainText(sections));
}

TEST(MinutesFormatterCopy, WritesHtmlRtfAndTextWithTheCredit)
{
    // With the setting absent the credit is on, which this test relies on.
    CreditSettingGuard setting;
    const auto sections = sectionsOf({{"Tareas", {"- [ ] Enviar"}}});
    FakePasteboard pasteboard;
    pasteboard.rtf = QByteArray("{\\rtf1 x}");
    MinutesFormatter::copy(sections, true, pasteboard);

    // Clearing has to come first, since clearing after the write would throw the copied contents
    // away.
    EXPECT_EQ(pasteboard.calls, QStringList({"clear", "write"}));
    ASSERT_TRUE(pasteboard.contents);
    const QString credit = "Notas tomadas con Kavu · kavu.app";
    // The credit is added after the finished HTML, with the dash outside the link.
    EXPECT_EQ(pasteboard.contents->html,
              MinutesFormatter::html(sections)
                  + "<p style=\"color:#888888;font-size:12px\">— <a href=\"https://kavu.app\">" + credit
                  + "</a></p>");
    // Plain text cannot carry the link, so the credit is set apart by a blank line and a dash.
    EXPECT_EQ(pasteboard.contents->plainText, MinutesFormatter::plainText(sections) + "\n\n— " + credit);
    // The rich text is made from the whole HTML, credit included.
    EXPECT_EQ(pasteboard.rtfAskedFor, pasteboard.contents->html);
    EXPECT_EQ(pasteboard.contents->rtf, QByteArray("{\\rtf1 x}"));
}

TEST(MinutesFormatterCopy, CreditOnlyWhenAskedAndTheSettingAllows)
{
    CreditSettingGuard setting;
    const auto sections = sectionsOf({{"", {"Hola"}}});
    // Each call uses a fresh pasteboard, so an earlier copy cannot pass for the new one. The
    // contents are returned by value because the pasteboard ends with the call.
    const auto copied = [&](bool credit) {
        FakePasteboard pasteboard;
        MinutesFormatter::copy(sections, credit, pasteboard);
        return *pasteboard.contents;
    };
    // Compares the full contents, so a leftover separator or empty credit paragraph would fail as
    // well.
    const auto expectNoCredit = [&](const PasteboardContents& contents) {
        EXPECT_EQ(contents.html, MinutesFormatter::html(sections));
        EXPECT_EQ(contents.plainText, "Hola");
    };

    EXPECT_TRUE(MinutesFormatter::Credit::isOn());
    expectNoCredit(copied(false));

    // The setting overrules the caller: asking for the credit is not enough once it is off.
    Settings::shared().setBool("creditLine", false);
    EXPECT_FALSE(MinutesFormatter::Credit::isOn());
    expectNoCredit(copied(true));

    // A value that is no boolean leaves the credit on.
    Settings::shared().setString("creditLine", "no");
    EXPECT_TRUE(MinutesFormatter::Credit::isOn());
    EXPECT_TRUE(copied(true).plainText.endsWith("— Notas tomadas con Kavu · kavu.app"));

    Settings::shared().setBool("creditLine", true);
    EXPECT_TRUE(copied(true).html.contains("https://kavu.app"));
}

TEST(MinutesFormatterCopy, NoRichTextLeavesHtmlAndPlainText)
{
    FakePasteboard pasteboard; // makes no RTF
    MinutesFormatter::copy(sectionsOf({{"", {"- a"}}}), false, pasteboard);
    ASSERT_TRUE(pasteboard.contents);
    // A failed conversion must leave the rich text unset, not hold empty data, while the other two
    // forms are still written.
    EXPECT_FALSE(pasteboard.contents->rtf);
    EXPECT_EQ(pasteboard.contents->html, "<meta charset=\"utf-8\"><ul><li>a</li></ul>");
    EXPECT_EQ(pasteboard.contents->plainText, "• a");
}

TEST(MinutesFormatterCopy, GoesToTheProcessPasteboardOnceOneIsSet)
{
    const auto sections = sectionsOf({{"", {"Hola"}}});
    // If a pasteboard were still set, the next call would write to it instead of doing nothing.
    ASSERT_EQ(Pasteboard::general(), nullptr);
    MinutesFormatter::copy(sections, false); // nowhere to go: nothing happens

    FakePasteboard pasteboard;
    Pasteboard::setGeneral(&pasteboard);
    MinutesFormatter::copy(sections, false);
    // The general pasteboard is a plain pointer to a local object here. It is reset before the
    // assertion below, which may leave the test early and would otherwise leave the pointer
    // dangling.
    Pasteboard::setGeneral(nullptr);
    ASSERT_TRUE(pasteboard.contents);
    EXPECT_EQ(pasteboard.contents->plainText, "Hola");
}

TEST(MinutesFormatterCopy, CreditIsWordedInTheInterfaceLanguage)
{
    CreditSettingGuard setting;
    // The credit's words follow the interface language, while the copied lines pass through
    // unchanged.
    test::LanguageGuard english(AppLanguage::Value::english);
    EXPECT_EQ(MinutesFormatter::Credit::text(), "Notes taken with Kavu · kavu.app");
    FakePasteboard pasteboard;
    MinutesFormatter::copy(sectionsOf({{"", {"Hi"}}}), true, pasteboard);
    EXPECT_EQ(pasteboard.contents->plainText, "Hi\n\n— Notes taken with Kavu · kavu.app");
}
