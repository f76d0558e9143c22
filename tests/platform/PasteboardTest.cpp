/*
 * Checks the conversion of HTML to RTF and what a copy leaves on the clipboard. The RTF tests
 * parse the produced bytes back into paragraphs and runs, then look runs up by their text to check
 * weight, font, link and indent. They assert that the parse had no error first, because the parser
 * stops at the first fault and may return half a document. The clipboard and the creditLine
 * setting are shared by the whole process, so the tests that depend on the setting clear it around
 * themselves.
 */
#include "platform/ClipboardPasteboard.h"
#include "platform/RtfWriter.h"
#include "summaries/MinutesFormatter.h"

#include "foundation/Settings.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMap>
#include <QMimeData>
#include <QRegularExpression>
#include <QSet>

#include <optional>

#include <gtest/gtest.h>

using namespace kavu;

namespace {

// Reads back the RTF that the writer makes: groups, control words, \uN?
// escapes, the font table, fields and paragraphs, enough to see what a word
// processor would show. It fails on anything a strict reader would reject.
struct RtfRun {
    QString text;
    bool bold = false;
    // The number from \f, to be looked up in the document's fonts and monospaceFonts.
    int font = 0;
    // Empty outside a link field, so plain text and a link with an empty address stay distinct.
    std::optional<QString> link;
};

struct RtfParagraph {
    // The parameter of \li, in twips (1/1440 inch). The tests only compare indents with each
    // other.
    int leftIndent = 0;
    QList<RtfRun> runs;
    QString text() const
    {
        QString all;
        for (const RtfRun& run : runs)
            all += run.text;
        return all;
    }
};

struct RtfDocument {
    // Empty means that the input was read to its end without a fault.
    QString error;
    QMap<int, QString> fonts;
    // Numbers of the fonts that the font table declares with \fmodern.
    QSet<int> monospaceFonts;
    QList<RtfParagraph> paragraphs;

    // Gives the first run in document order that holds the text, or null. Text that spans a change
    // of weight, font or link sits in several runs and is not found. The pointer goes into this
    // document and lasts only as long as it does.
    const RtfRun* runWith(const QString& text) const
    {
        for (const RtfParagraph& paragraph : paragraphs)
            for (const RtfRun& run : paragraph.runs)
                if (run.text.contains(text))
                    return &run;
        return nullptr;
    }
    QStringList texts() const
    {
        QStringList all;
        for (const RtfParagraph& paragraph : paragraphs)
            all.append(paragraph.text());
        return all;
    }
};

// Reads the bytes once from left to right. An opening brace saves the current state and the
// matching closing brace restores it, so formatting set inside a group ends with that group. Text
// goes wherever the current destination says: into the paragraph, a font name, the field
// instruction, or nowhere.
RtfDocument readRtf(const QByteArray& rtf)
{
    enum class Destination { body, fontTable, colorTable, fieldInstruction, fieldResult, skipped };
    struct State {
        Destination destination = Destination::body;
        bool bold = false;
        int font = 0;
        std::optional<QString> link;
    };
    RtfDocument document;
    QList<State> stack;
    State state;
    RtfParagraph paragraph;
    // The font number last seen in the font table; the name characters and \fmodern that follow
    // belong to it.
    int fontDefinition = -1;
    QString instruction;
    // Set by \* until the next control word, which then decides the group's destination.
    bool starred = false;
    // Tells input without any group, reported as "empty", from a document that was opened and
    // closed.
    bool started = false;
    int skipAfterUnicode = 0;

    // Adds to the last run while weight, font and link stay the same, and opens a new run when one
    // of them changes. Characters arrive one at a time, so without this each would be a run of its
    // own and runWith could not find a word.
    const auto addText = [&](const QString& text) {
        switch (state.destination) {
        case Destination::body:
        case Destination::fieldResult:
            if (paragraph.runs.isEmpty() || paragraph.runs.last().bold != state.bold
                || paragraph.runs.last().font != state.font || paragraph.runs.last().link != state.link)
                paragraph.runs.append(RtfRun{QString(), state.bold, state.font, state.link});
            paragraph.runs.last().text += text;
            break;
        case Destination::fontTable:
            document.fonts[fontDefinition] += text;
            break;
        case Destination::fieldInstruction:
            instruction += text;
            break;
        default:
            break;
        }
    };

    qsizetype i = 0;
    while (i < rtf.size()) {
        const char c = rtf.at(i);
        if (uchar(c) >= 0x80) {
            document.error = QStringLiteral("byte outside ASCII at %1").arg(i);
            return document;
        }
        if (skipAfterUnicode > 0 && c != '\\' && c != '{' && c != '}') {
            --skipAfterUnicode;
            ++i;
            continue;
        }
        if (c == '{') {
            if (!started && !rtf.mid(i).startsWith("{\\rtf1")) {
                document.error = QStringLiteral("no {\\rtf1 header");
                return document;
            }
            started = true;
            stack.append(state);
            ++i;
        } else if (c == '}') {
            if (stack.isEmpty()) {
                document.error = QStringLiteral("unbalanced } at %1").arg(i);
                return document;
            }
            // True only when the closing brace leaves the instruction as a whole; a group nested
            // inside it has the same destination outside and passes by. The link goes into the
            // saved state of the enclosing field group, which is restored just below, so the
            // \fldrslt group that follows inherits it. It ends when the field group closes.
            if (state.destination == Destination::fieldInstruction && stack.last().destination != state.destination) {
                static const QRegularExpression target(QStringLiteral("HYPERLINK \"([^\"]*)\""));
                if (const auto match = target.match(instruction); match.hasMatch())
                    stack.last().link = match.captured(1);
                instruction.clear();
            }
            state = stack.takeLast();
            ++i;
            // The outermost group has closed, so the document is over and only white space may
            // follow.
            if (stack.isEmpty()) {
                if (!rtf.mid(i).trimmed().isEmpty())
                    document.error = QStringLiteral("text after the closing brace");
                break;
            }
        } else if (c == '\\') {
            ++i;
            // A backslash as the last byte gives a null here and ends in the error for unknown
            // control symbols.
            const char next = i < rtf.size() ? rtf.at(i) : '\0';
            if (QChar::isLetter(next)) {
                QByteArray word;
                while (i < rtf.size() && QChar::isLetter(rtf.at(i)))
                    word += rtf.at(i++);
                QByteArray digits;
                if (i < rtf.size() && rtf.at(i) == '-')
                    digits += rtf.at(i++);
                while (i < rtf.size() && QChar::isDigit(rtf.at(i)))
                    digits += rtf.at(i++);
                // One space after a control word only ends it and is not text; a second one would
                // be.
                if (i < rtf.size() && rtf.at(i) == ' ')
                    ++i;
                const bool hasParameter = !digits.isEmpty();
                const int parameter = digits.toInt();
                // \* marks a destination that a reader may ignore if it does not know it. Only
                // \fldinst is of use here, so the text of any other is dropped.
                if (starred) {
                    starred = false;
                    state.destination = word == "fldinst" ? Destination::fieldInstruction : Destination::skipped;
                    continue;
                }
                if (word == "fonttbl")
                    state.destination = Destination::fontTable;
                else if (word == "colortbl")
                    state.destination = Destination::colorTable;
                else if (word == "fldrslt")
                    state.destination = Destination::fieldResult;
                else if (word == "f" && state.destination == Destination::fontTable)
                    fontDefinition = parameter;
                else if (word == "fmodern" && state.destination == Destination::fontTable)
                    document.monospaceFonts.insert(fontDefinition);
                else if (word == "f")
                    state.font = parameter;
                else if (word == "b")
                    state.bold = !hasParameter || parameter != 0;
                else if (word == "pard")
                    paragraph.leftIndent = 0;
                else if (word == "li")
                    paragraph.leftIndent = parameter;
                else if (word == "par") {
                    // Only \par stores a paragraph. The runs are cleared but the indent stays,
                    // because in RTF it holds for the following paragraphs until \pard or another
                    // \li.
                    document.paragraphs.append(paragraph);
                    paragraph.runs.clear();
                } else if (word == "tab")
                    addText(QStringLiteral("\t"));
                else if (word == "line")
                    addText(QStringLiteral("\n"));
                else if (word == "u") {
                    // The parameter is a signed 16-bit number, so values above 32767 come as
                    // negatives: -10180 + 65536 = 55356 (0xD83C) and -8311 + 65536 = 57225
                    // (0xDF89). Added one after the other, these two halves make up 🎉.
                    addText(QString(QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter))));
                    skipAfterUnicode = 1;
                }
            } else if (next == '*') {
                starred = true;
                ++i;
            } else if (next == '\\' || next == '{' || next == '}') {
                addText(QString(QChar::fromLatin1(next)));
                ++i;
            } else if (next == '~') {
                addText(QString(QChar(0x00A0)));
                ++i;
            } else {
                document.error = QStringLiteral("unknown control symbol at %1").arg(i);
                return document;
            }
        } else {
            // Line breaks in the file are not text; ";" ends a font name.
            const bool endsFontName = state.destination == Destination::fontTable && c == ';';
            if (c != '\n' && c != '\r' && !endsFontName)
                addText(QString(QChar::fromLatin1(c)));
            ++i;
        }
    }
    // The input ended with groups still open. An error found earlier is kept, as it is closer to
    // the cause.
    if (!stack.isEmpty() && document.error.isEmpty())
        document.error = QStringLiteral("unbalanced {");
    if (!started && document.error.isEmpty())
        document.error = QStringLiteral("empty");
    return document;
}

// Holds the characters that RTF must escape (braces, backslashes, non-ASCII letters, an emoji), a
// nested bullet, and an open and a closed task of the same owner.
const QString minutes = QStringLiteral(
    "## Tareas & {ideas}\n"
    "Texto con **negrita**, `código` y una ruta C:\\datos\\{x}.\n"
    "- Punto\n"
    "  - Subpunto\n"
    "- Otro punto\n"
    "## Pendientes\n"
    "- [ ] Enviar la propuesta — Marta\n"
    "- [x] Llamar a Ñandú 🎉 — Marta\n");

// Removes the setting before and after a test, so the test sees the default whatever ran earlier.
// A value that was stored before is not put back.
struct CreditSettingGuard {
    CreditSettingGuard() { Settings::shared().remove(QStringLiteral("creditLine")); }
    ~CreditSettingGuard() { Settings::shared().remove(QStringLiteral("creditLine")); }
};

} // namespace

TEST(RtfWriter, MinutesReadBackAsWordProcessorsSeeThem)
{
    CreditSettingGuard setting;
    const auto sections = MinutesFormatter::sections(minutes);
    const QString html = MinutesFormatter::html(sections);
    const auto rtf = RtfWriter::fromHtml(html);
    ASSERT_TRUE(rtf);
    EXPECT_TRUE(rtf->startsWith("{\\rtf1\\ansi"));
    EXPECT_TRUE(rtf->contains("{\\fonttbl"));

    const RtfDocument document = readRtf(*rtf);
    ASSERT_TRUE(document.error.isEmpty()) << document.error.toStdString() << "\n" << rtf->toStdString();

    const QStringList texts = document.texts();
    // The owner shared by both tasks appears once, as a paragraph above them, and is gone from the
    // task texts. The "\n" entry is a paragraph that holds nothing but a line break.
    const QStringList expected = {
        "Tareas & {ideas}",
        "Texto con negrita, código y una ruta C:\\datos\\{x}.",
        "•\tPunto",
        "•\tSubpunto",
        "•\tOtro punto",
        "\n",
        "Pendientes",
        "Marta",
        "☐ Enviar la propuesta",
        "☑ Llamar a Ñandú 🎉",
    };
    // Qt may add an empty paragraph around lists; compare the ones with text.
    QStringList withText;
    // trimmed() also empties the line-break paragraph, so the second condition is needed to keep
    // it.
    for (const QString& text : texts)
        if (!text.trimmed().isEmpty() || text == "\n")
            withText.append(text);
    EXPECT_EQ(withText, expected) << rtf->toStdString();

    // Escapes as a reader needs them: braces and backslashes, and non-ASCII
    // characters (a character beyond 16 bits as its two halves).
    EXPECT_TRUE(rtf->contains("\\{ideas\\}"));
    // Without the C++ escaping the expected bytes are C:\\datos\\\{x\}: each backslash doubled,
    // then each brace with a backslash of its own.
    EXPECT_TRUE(rtf->contains("C:\\\\datos\\\\\\{x\\}"));
    EXPECT_TRUE(rtf->contains("\\u9744?"));  // ☐
    EXPECT_TRUE(rtf->contains("\\u9745?"));  // ☑
    EXPECT_TRUE(rtf->contains("\\u209?and\\u250?")); // Ñandú
    EXPECT_TRUE(rtf->contains("\\u-10180?\\u-8311?")); // 🎉

    const RtfRun* title = document.runWith("Tareas");
    ASSERT_TRUE(title);
    EXPECT_TRUE(title->bold);
    const RtfRun* bold = document.runWith("negrita");
    ASSERT_TRUE(bold);
    EXPECT_TRUE(bold->bold);
    const RtfRun* plain = document.runWith("Texto con");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->bold);
    EXPECT_FALSE(document.monospaceFonts.contains(plain->font));
    const RtfRun* code = document.runWith("código");
    ASSERT_TRUE(code);
    EXPECT_TRUE(document.monospaceFonts.contains(code->font)) << document.fonts.value(code->font).toStdString();
    const RtfRun* owner = document.runWith("Marta");
    ASSERT_TRUE(owner);
    EXPECT_TRUE(owner->bold);

    // The nested bullet sits further in than its parent, which sits further
    // in than a paragraph.
    const auto indentOf = [&](const QString& text) {
        // The comparison is case-sensitive, so "Punto" matches neither "Subpunto" nor "Otro
        // punto". That keeps the three bullets apart.
        for (const RtfParagraph& paragraph : document.paragraphs)
            if (paragraph.text().contains(text))
                return paragraph.leftIndent;
        return -1;
    };
    EXPECT_GT(indentOf("Punto"), indentOf("Texto con"));
    EXPECT_GT(indentOf("Subpunto"), indentOf("Punto"));
    EXPECT_EQ(indentOf("Otro punto"), indentOf("Punto"));
}

TEST(RtfWriter, LinksNumbersAndEmptyDocuments)
{
    const auto rtf = RtfWriter::fromHtml(
        "<p style=\"color:#888888;font-size:12px\">— <a href=\"https://kavu.app/a?b=&quot;c&quot;\">Kavu</a></p>"
        "<ol><li>uno</li><li>dos</li></ol>");
    ASSERT_TRUE(rtf);
    const RtfDocument document = readRtf(*rtf);
    ASSERT_TRUE(document.error.isEmpty()) << document.error.toStdString() << "\n" << rtf->toStdString();
    const RtfRun* link = document.runWith("Kavu");
    ASSERT_TRUE(link);
    // The quotation marks of the address are encoded, so the field holds.
    EXPECT_EQ(link->link, "https://kavu.app/a?b=%22c%22");
    // Hexadecimal 88 is 136 in each of the three channels.
    EXPECT_TRUE(rtf->contains("\\red136\\green136\\blue136;"));
    // \fs counts half points: 12 px at 96 per inch are 9 pt, hence 18.
    EXPECT_TRUE(rtf->contains("\\fs18")); // 12 px is 9 pt
    EXPECT_TRUE(document.texts().contains("1.\tuno"));
    EXPECT_TRUE(document.texts().contains("2.\tdos"));

    // Empty input has to give a complete RTF document, not an empty optional.
    const auto empty = RtfWriter::fromHtml(QString());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(readRtf(*empty).error.isEmpty()) << empty->toStdString();
}

TEST(ClipboardPasteboard, OffersHtmlRtfAndPlainText)
{
    ClipboardPasteboard pasteboard;
    QClipboard* clipboard = QGuiApplication::clipboard();

    pasteboard.write({"<meta charset=\"utf-8\"><p>Hola ñ</p>", QByteArray("{\\rtf1 Hola}"), "Hola ñ"});
    // The data object is fetched again after each write, because a new copy replaces it and the
    // old pointer must not be used.
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->html(), "<meta charset=\"utf-8\"><p>Hola ñ</p>");
    // The same bytes are offered under both type names, since applications differ in which one
    // they ask for.
    EXPECT_EQ(data->data("text/rtf"), QByteArray("{\\rtf1 Hola}"));
    EXPECT_EQ(data->data("application/rtf"), QByteArray("{\\rtf1 Hola}"));
    EXPECT_EQ(data->text(), "Hola ñ");

    // Without RTF, no RTF types are offered, and nothing of the last copy stays.
    pasteboard.write({"<p>Sin</p>", std::nullopt, "Sin"});
    data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasFormat("text/rtf"));
    EXPECT_FALSE(data->hasFormat("application/rtf"));
    EXPECT_EQ(data->text(), "Sin");

    // Plain text alone (a transcript) offers no empty HTML that rich-text
    // targets would paste instead of the text.
    pasteboard.write({QString(), std::nullopt, "Solo texto"});
    data = clipboard->mimeData();
    ASSERT_TRUE(data);
    EXPECT_FALSE(data->hasHtml());
    EXPECT_EQ(data->text(), "Solo texto");

    pasteboard.clear();
    data = clipboard->mimeData();
    // After a clear, the clipboard may give no data object at all or one without content, and both
    // count as empty.
    EXPECT_TRUE(!data || (!data->hasHtml() && !data->hasText()));
}

TEST(ClipboardPasteboard, CopiedMinutesReachTheClipboard)
{
    CreditSettingGuard setting;
    ClipboardPasteboard pasteboard;
    Pasteboard::setGeneral(&pasteboard);
    MinutesFormatter::copy(MinutesFormatter::sections(minutes), true);
    // The general pasteboard points at a local object, so it must be reset before that object goes
    // out of scope.
    Pasteboard::setGeneral(nullptr);

    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->html().startsWith("<meta charset=\"utf-8\"><p><b>Tareas &amp; {ideas}</b></p>"));
    EXPECT_TRUE(data->html().endsWith("Notas tomadas con Kavu · kavu.app</a></p>"));
    EXPECT_TRUE(data->text().startsWith("Tareas & {ideas}\nTexto con negrita, código"));
    EXPECT_TRUE(data->text().endsWith("\n\n— Notas tomadas con Kavu · kavu.app"));

    // Parsing the bytes taken from the clipboard shows that the credit's link also survives the
    // way through the formatter and the writer.
    const QByteArray rtf = data->data("text/rtf");
    EXPECT_EQ(data->data("application/rtf"), rtf);
    const RtfDocument document = readRtf(rtf);
    ASSERT_TRUE(document.error.isEmpty()) << document.error.toStdString();
    const RtfRun* credit = document.runWith("Notas tomadas con Kavu");
    ASSERT_TRUE(credit);
    EXPECT_EQ(credit->link, "https://kavu.app");
}
