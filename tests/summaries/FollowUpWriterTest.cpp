/*
 * Checks how a meeting becomes a follow-up draft, from the choice of language to the finished
 * subject and body. The cloud tests run the real request path against a loopback server: they
 * queue a reply, wait for the draft, then compare both the recorded request and the parsed result.
 * The local tests build the draft from fixed phrases, the minutes' decisions and the to-dos,
 * without any server. Language recognition is faked in nearly all of them, so the expected
 * language is decided by the test and not by the sample text.
 */
#include "summaries/CloudReplies.h"
#include "summaries/FakeCloudCredentials.h"
#include "summaries/LoopbackCloud.h"
#include "summaries/FakeHttpServer.h"
#include "summaries/LanguageGuard.h"

#include "foundation/Settings.h"
#include "platform/FakeLanguageServices.h"
#include "summaries/ClaudeClient.h"
#include "summaries/FollowUp.h"
#include "summaries/FollowUpWriter.h"
#include "summaries/SummaryError.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcorotask.h>

using namespace kavu;
using namespace kavu::test;

namespace {

using Format = FollowUp::Format;

// Records the text it is asked about and answers a chosen language.
class RecordingLanguageServices final : public LanguageServices {
public:
    std::optional<QString> dominantLanguage(const QString& text) const override
    {
        // Keeps the exact text passed in, so a test can check how much of the transcript was
        // handed over.
        texts.append(text);
        return answer;
    }
    std::shared_ptr<const SentenceEmbedding> sentenceEmbedding(const QString&) const override { return nullptr; }

    std::optional<QString> answer;
    // Mutable because the overridden method that appends to it is const.
    mutable QStringList texts;
};

// Builds a meeting whose lines become consecutive five-second segments: two lines run from 0 to 5
// and from 5 to 10. An empty list gives a meeting without a transcript, which is how tests reach
// the interface language fallback. The custom title is set as well, so tests about the other
// titles have to reset it first.
Meeting meetingSaying(const QStringList& lines, std::optional<QString> minutes = std::nullopt)
{
    Meeting meeting;
    meeting.id = QStringLiteral("m1");
    meeting.title = QStringLiteral("Zoom");
    meeting.customTitle = QStringLiteral("Plan de lanzamiento");
    double start = 0;
    for (const QString& line : lines) {
        meeting.transcript.push_back({Speaker::others(), start, start + 5, line});
        start += 5;
    }
    meeting.summary = std::move(minutes);
    return meeting;
}

// The owner is raw text as found in minutes and may carry a remark in brackets, such as "Bruno
// (viernes)". Whether the item is the user's comes from the separate flag, not from an owner of
// "Yo".
ActionItem todo(const QString& text, std::optional<QString> owner, bool isMine = false)
{
    ActionItem item;
    item.meetingID = QStringLiteral("m1");
    item.text = text;
    item.owner = std::move(owner);
    item.isMine = isMine;
    return item;
}

// Passing no code stands for speech whose language was not recognised. The caller owns the result;
// a temporary dereferenced inside a call lives until that full expression ends.
std::unique_ptr<FakeLanguageServices> speaking(std::optional<QString> code)
{
    auto services = std::make_unique<FakeLanguageServices>();
    services->language = std::move(code);
    return services;
}

// The decisions mix three bullet styles, an indent, bold text and a stray closing asterisk to
// exercise the clean-up in local drafts. Cloud tests expect the same text to reach the model
// unaltered.
const QString spanishMinutes = QStringLiteral(
    "## Resumen\n"
    "- Se revisó el plan de lanzamiento.\n"
    "\n"
    "## Decisiones\n"
    "- Lanzar el 3 de marzo.\n"
    "* **Contratar** a una diseñadora *\n"
    "  • Presupuesto de 10.000 €\n"
    "\n"
    "## Tareas\n"
    "- [ ] Enviar la propuesta — Bruno (viernes)\n");

} // namespace

TEST(FollowUpTest, TextCarriesTheSubjectOnlyForAnEmailWithOne)
{
    struct Case {
        Format format;
        QString subject;
        QString expected;
    };
    // All four pairings of format and subject. One alone, an e-mail with a subject, puts the
    // subject and a blank line before the body; a message drops its subject even when there is
    // one.
    const Case cases[] = {
        {Format::email, QStringLiteral("Seguimiento: Plan"), QStringLiteral("Seguimiento: Plan\n\nHola,\nGracias.")},
        {Format::email, QString(), QStringLiteral("Hola,\nGracias.")}, // the user cleared it
        {Format::message, QStringLiteral("Seguimiento: Plan"), QStringLiteral("Hola,\nGracias.")},
        {Format::message, QString(), QStringLiteral("Hola,\nGracias.")},
    };
    for (const Case& c : cases) {
        const FollowUp draft{c.subject, QStringLiteral("Hola,\nGracias."), true, false};
        EXPECT_EQ(draft.text(c.format), c.expected) << FollowUp::rawValue(c.format).toStdString();
    }
}

TEST(FollowUpTest, FormatsReadBackFromTheirRawValues)
{
    // Compares the order as well as the members. It is an assertion because the loop below would
    // prove nothing if the list were empty.
    ASSERT_EQ(FollowUp::allFormats(), (std::vector<Format>{Format::email, Format::message}));
    EXPECT_EQ(FollowUp::rawValue(Format::email), QStringLiteral("email"));
    EXPECT_EQ(FollowUp::rawValue(Format::message), QStringLiteral("message"));
    for (const Format format : FollowUp::allFormats())
        EXPECT_EQ(FollowUp::formatFromRawValue(FollowUp::rawValue(format)), format);
    // Reading back is case sensitive, and neither a near match nor an empty string falls back to a
    // default format.
    EXPECT_EQ(FollowUp::formatFromRawValue(QStringLiteral("Email")), std::nullopt);
    EXPECT_EQ(FollowUp::formatFromRawValue(QString()), std::nullopt);
}

TEST(FollowUpWriterLanguageTest, RecognisedLanguageNeedsATranscriptElseTheInterfaceLanguage)
{
    struct Case {
        bool hasTranscript;
        std::optional<QString> recognised;
        AppLanguage::Value interface;
        QString expected;
    };
    // The recognised language differs from the interface language in each of the first three rows,
    // so a result that simply followed the interface would fail there.
    const Case cases[] = {
        {true, QStringLiteral("pt"), AppLanguage::spanish, QStringLiteral("pt")},
        {true, QStringLiteral("fr"), AppLanguage::english, QStringLiteral("fr")},
        {true, QStringLiteral("es"), AppLanguage::english, QStringLiteral("es")},
        // Without segments the recogniser's answer does not count.
        {false, QStringLiteral("pt"), AppLanguage::english, QStringLiteral("en")},
        {false, QStringLiteral("pt"), AppLanguage::spanish, QStringLiteral("es")},
        {true, std::nullopt, AppLanguage::english, QStringLiteral("en")},
        {true, std::nullopt, AppLanguage::spanish, QStringLiteral("es")},
    };
    for (const Case& c : cases) {
        // The interface language has to be set before the call, since the rows without a
        // transcript or without a recognised language read it as the fallback.
        LanguageGuard guard(c.interface);
        const Meeting meeting = meetingSaying(c.hasTranscript ? QStringList{QStringLiteral("Olá")} : QStringList{});
        EXPECT_EQ(FollowUpWriter::language(meeting, *speaking(c.recognised)), c.expected)
            << c.hasTranscript << c.recognised.value_or(QStringLiteral("-")).toStdString() << int(c.interface);
    }
}

TEST(FollowUpWriterLanguageTest, RecogniserReadsTheStartOfTheTranscriptText)
{
    QStringList lines;
    // Each sentence has at least 50 characters, so 400 of them give 20,000 or more, far beyond the
    // 6000 the recogniser is meant to receive.
    for (int i = 0; i < 400; ++i)
        lines << QStringLiteral("Frase número %1 de la reunión sobre el presupuesto.").arg(i);
    const Meeting meeting = meetingSaying(lines);
    RecordingLanguageServices services;
    services.answer = QStringLiteral("es");
    EXPECT_EQ(FollowUpWriter::language(meeting, services), QStringLiteral("es"));
    // One call is expected per decision. The assertion also protects first() below, which needs an
    // entry in the list.
    ASSERT_EQ(services.texts.size(), 1);
    const QString full = meeting.transcriptText();
    // Without a transcript longer than the limit, left(6000) would be the full text and the
    // comparison could not show that anything was cut.
    ASSERT_GT(full.size(), 6000);
    EXPECT_EQ(services.texts.first(), full.left(6000));
}

TEST(FollowUpWriterLanguageTest, RealRecogniserNamesTheSpokenLanguage)
{
    // English is the fallback and no case expects it, so a recogniser that found nothing would
    // give "en" and fail rather than pass by luck.
    LanguageGuard guard(AppLanguage::english);
    struct Case {
        QStringList lines;
        QString expected;
    };
    const Case cases[] = {
        {{QStringLiteral("Buenos días a todos, gracias por venir a la reunión de hoy."),
          QStringLiteral("Tenemos que decidir cuándo lanzamos la nueva versión de la aplicación."),
          QStringLiteral("Yo creo que deberíamos esperar hasta que el equipo de diseño termine las pantallas."),
          QStringLiteral("Perfecto, entonces quedamos en revisar el presupuesto la próxima semana.")},
         QStringLiteral("es")},
        {{QStringLiteral("Bom dia a todos, obrigado por participarem da reunião de hoje."),
          QStringLiteral("Precisamos decidir quando vamos lançar a nova versão do aplicativo."),
          QStringLiteral("Eu acho que devemos esperar até que a equipe de design termine as telas."),
          QStringLiteral("Combinado, então vamos revisar o orçamento na próxima semana, não é?")},
         QStringLiteral("pt")},
        {{QStringLiteral("Bonjour à tous, merci d'être venus à la réunion d'aujourd'hui."),
          QStringLiteral("Nous devons décider quand nous allons lancer la nouvelle version de l'application."),
          QStringLiteral("Je pense que nous devrions attendre que l'équipe de conception termine les écrans."),
          QStringLiteral("Très bien, alors nous reverrons le budget la semaine prochaine.")},
         QStringLiteral("fr")},
    };
    // No language services are passed here, so the writer's default is used in place of a fake.
    for (const Case& c : cases)
        EXPECT_EQ(FollowUpWriter::language(meetingSaying(c.lines)), c.expected);
}

namespace {

// Every draft reply here costs the same, so usage checks have one figure.
QByteArray modelReply(const QString& text, const QString& stop = QStringLiteral("end_turn"))
{
    // Larger than the defaults of cloudReply and different from each other, so a usage check fails
    // if the counts are swapped or not read from the reply.
    return cloudReply(text, stop, 1200, 300);
}

// The part of the system prompt that doesn't depend on meeting, format or sender. It stops right
// after "The sender is " so a test can append the sender and the closing sentence. The prompts are
// compared in full, so a change of wording in the writer has to be repeated here.
const QString rules = QStringLiteral(
    "\n\nRules:\n"
    "- Use only what the summary says. Never invent tasks, dates, owners or decisions.\n"
    "- Leave out anything under \"Por confirmar\" / \"To confirm\": it wasn't agreed.\n"
    "- A task marked \"- [x]\" is already done: never a next step (mention it as done only if it helps).\n"
    "- Sound like the sender wrote it: warm, direct, brief. No filler, no \"I hope this email finds you well\".\n"
    "- Plain text only: \"•\" for list items, no Markdown, no asterisks, no headings with #.\n"
    "- The sender is ");

// Sets up the cloud route for one test: stored key, loopback endpoint and default model. A test
// queues its replies on the server first, may swap the recogniser, and then calls draft().
class FollowUpWriterCloudTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        credentials = std::make_shared<FakeCloudCredentials>();
        // A key and nothing else: no account and no session, so requests carry the x-api-key
        // header, and resetting the key later leaves no route at all.
        credentials->key = QStringLiteral("sk-stored");
        CloudCredentials::setShared(credentials);
        useCloudEndpoint(server.url(QStringLiteral("/v1/messages")));
        // A model left in the settings by another test would change both the request body and the
        // usage figures expected here.
        Settings::shared().remove(QStringLiteral("claudeModel"));
    }
    void TearDown() override
    {
        // The shared credentials and the client options are static and would outlive this fixture,
        // while the server belongs to the one test that created it.
        CloudCredentials::setShared(nullptr);
        ClaudeClient::setOptions({});
    }

    // Passes the Spanish minutes whatever the meeting's own summary holds, so tests can vary the
    // spoken language against a fixed summary language. Waiting for the coroutine keeps the event
    // loop turning, which lets the server in this same thread answer. An exception from the writer
    // comes out of this call.
    FollowUpWriter::CloudDraft draft(const Meeting& meeting, Format format, const QString& name = QStringLiteral("Ana"),
                                     const QString& role = QStringLiteral("Product lead"),
                                     const QStringList& invitees = {})
    {
        return QCoro::waitFor(
            FollowUpWriter::cloud(meeting, spanishMinutes, format, name, role, invitees, *language));
    }

    // Needs at least one recorded request, so call it after draft().
    QJsonObject lastBody() const
    {
        return QJsonDocument::fromJson(server.requests().last().body).object();
    }

    FakeHttpServer server;
    std::shared_ptr<FakeCloudCredentials> credentials;
    // Portuguese unless a test replaces it before calling draft().
    std::unique_ptr<FakeLanguageServices> language = speaking(QStringLiteral("pt"));
};

} // namespace

TEST_F(FollowUpWriterCloudTest, EmailOfAPortugueseMeetingAsksForPortugueseFromSpanishMinutes)
{
    server.enqueue(200, modelReply(QStringLiteral("SUBJECT: Próximos passos\n\nOlá a todos,\nObrigada.")));
    const Meeting meeting = meetingSaying({QStringLiteral("Vamos lançar em março.")}, spanishMinutes);
    const auto result =
        draft(meeting, Format::email, QStringLiteral("Ana"), QStringLiteral("Product lead"),
              {QStringLiteral("Bruno"), QStringLiteral("Carla")});

    // Asserted first because the checks below read the last request; it also shows that one draft
    // costs one call.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().last().headers.value("x-api-key"), "sk-stored");
    const QJsonObject body = lastBody();
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-sonnet-5-5"));
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 2000);
    ASSERT_TRUE(body.value(QStringLiteral("system")).isString()); // no prompt caching
    // The prompt names the language in English ("Portuguese"), not by its code, and says that it
    // overrides the language of the summary, which is Spanish here.
    EXPECT_EQ(body.value(QStringLiteral("system")).toString(),
              QStringLiteral("You write the follow-up a person sends right after a meeting. Write it in Portuguese, "
                             "the language the meeting was held in, even if the summary below is in another "
                             "language.\n\nFormat: An email. First line exactly \"SUBJECT: <a short subject>\", then "
                             "a blank line, then the body: a short greeting, one sentence of thanks or context, the "
                             "agreements, the next steps (who does what, by when), a brief closing and the sender's "
                             "name.")
                  + rules
                  + QStringLiteral("Ana, Product lead. When a task's owner is the sender (\"Yo\", \"Me\" or their "
                                   "name), write it in first person."));
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("user"));
    // Invitees go on their own line below the title, joined by commas, and the minutes follow
    // exactly as given.
    EXPECT_EQ(messages.at(0).toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("Meeting: Plan de lanzamiento\nInvitees: Bruno, Carla\n\nSummary:\n") + spanishMinutes);

    // The subject line and the blank line after it are gone from the body. The two flags mark a
    // draft that came from the cloud and did not fail.
    EXPECT_EQ(result.draft, (FollowUp{QStringLiteral("Próximos passos"), QStringLiteral("Olá a todos,\nObrigada."), true, false}));
    // The reply reports input and output tokens and nothing else, so the last two figures are 0.
    EXPECT_EQ(result.usage, ClaudeUsage::ofCall(QStringLiteral("claude-sonnet-5-5"), 1200, 300, 0, 0));
}

TEST_F(FollowUpWriterCloudTest, MessageOfAFrenchMeetingNamesFrenchAndTheDefaultSender)
{
    language = speaking(QStringLiteral("fr"));
    server.enqueue(200, modelReply(QStringLiteral("Merci à tous.\n• Ana : proposition vendredi")));
    Meeting meeting = meetingSaying({QStringLiteral("Bonjour à tous.")}, spanishMinutes);
    // The custom title would win over the automatic one, so it has to go for "Revue du budget" to
    // appear in the request.
    meeting.customTitle.reset();
    meeting.autoTitle = QStringLiteral("Revue du budget");
    // Name and role are both empty, which makes the prompt say "the user". No invitees are given
    // either, and the expected content then has no line for them.
    const auto result = draft(meeting, Format::message, QString(), QString());

    const QJsonObject body = lastBody();
    EXPECT_EQ(body.value(QStringLiteral("system")).toString(),
              QStringLiteral("You write the follow-up a person sends right after a meeting. Write it in French, the "
                             "language the meeting was held in, even if the summary below is in another "
                             "language.\n\nFormat: A chat message for Slack, WhatsApp or Teams: no subject, no formal "
                             "greeting or sign-off. One line of context, then the next steps as a short list (who "
                             "does what, by when).")
                  + rules
                  + QStringLiteral("the user. When a task's owner is the sender (\"Yo\", \"Me\" or their name), "
                                   "write it in first person."));
    EXPECT_EQ(body.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("content")).toString(),
              QStringLiteral("Meeting: Revue du budget\n\nSummary:\n") + spanishMinutes);
    EXPECT_EQ(result.draft,
              (FollowUp{QString(), QStringLiteral("Merci à tous.\n• Ana : proposition vendredi"), true, false}));
}

TEST_F(FollowUpWriterCloudTest, SenderAndLanguageNameVariants)
{
    struct Case {
        QString name;
        QString role;
        std::optional<QString> recognised;
        bool hasTranscript;
        QString languageName;
        QString sender;
    };
    // Name and role are trimmed before they are joined: both give "Ana, PM", one gives that one
    // alone, and two that hold just spaces count as missing. The language may be one the interface
    // doesn't offer, such as German.
    const Case cases[] = {
        {QStringLiteral("Ana"), QString(), QStringLiteral("es"), true, QStringLiteral("Spanish"), QStringLiteral("Ana")},
        {QString(), QStringLiteral("CTO"), QStringLiteral("de"), true, QStringLiteral("German"), QStringLiteral("CTO")},
        {QStringLiteral("  "), QStringLiteral(" "), QStringLiteral("pt"), true, QStringLiteral("Portuguese"),
         QStringLiteral("the user")},
        // A code the locale data has no name for is named by itself.
        {QStringLiteral("Ana"), QStringLiteral("PM"), QStringLiteral("qqq"), true, QStringLiteral("qqq"),
         QStringLiteral("Ana, PM")},
        // No transcript: the interface language (English here).
        {QStringLiteral("Ana"), QString(), QStringLiteral("fr"), false, QStringLiteral("English"), QStringLiteral("Ana")},
    };
    LanguageGuard guard(AppLanguage::english);
    for (const Case& c : cases) {
        language = speaking(c.recognised);
        // One reply per case, since the script gives up its front entry with each request. The
        // text of the reply doesn't matter; the test reads the prompt that was sent.
        server.enqueue(200, modelReply(QStringLiteral("Hola")));
        draft(meetingSaying(c.hasTranscript ? QStringList{QStringLiteral("…")} : QStringList{}), Format::email, c.name,
              c.role);
        const QString system = lastBody().value(QStringLiteral("system")).toString();
        // The beginning and the end of the prompt hold the two parts that vary, so the format and
        // rules in between are left to the tests that compare it in full.
        EXPECT_TRUE(system.startsWith(QStringLiteral("You write the follow-up a person sends right after a meeting. "
                                                     "Write it in ")
                                      + c.languageName + QStringLiteral(", the language")))
            << system.left(120).toStdString();
        EXPECT_TRUE(system.endsWith(QStringLiteral("- The sender is ") + c.sender
                                    + QStringLiteral(". When a task's owner is the sender (\"Yo\", \"Me\" or their "
                                                     "name), write it in first person.")))
            << c.sender.toStdString();
    }
}

TEST_F(FollowUpWriterCloudTest, ReplyIsSplitIntoSubjectAndBodyByFormat)
{
    struct Case {
        QString reply;
        Format format;
        QString subject;
        QString body;
    };
    // The prefix counts only at the very start of the reply and with the colon directly after the
    // word, so "Subjects:" stays in the body. An empty subject line is still removed, along with
    // all the blank lines after it. A reply with nothing but a subject gives an empty body.
    const Case cases[] = {
        {QStringLiteral("Subject: Plan de lanzamiento\n\nHola a todos,\nGracias."), Format::email,
         QStringLiteral("Plan de lanzamiento"), QStringLiteral("Hola a todos,\nGracias.")},
        // Any mix of capitals; a CR LF reply loses its CR from the subject.
        {QStringLiteral("sUbJeCt:   Plan  \r\n\r\nHola a todos,\r\nGracias."), Format::email, QStringLiteral("Plan"),
         QStringLiteral("Hola a todos,\r\nGracias.")},
        // The same reply as a message: no subject, and the line is gone.
        {QStringLiteral("Subject: Plan de lanzamiento\n\nHola a todos,\nGracias."), Format::message, QString(),
         QStringLiteral("Hola a todos,\nGracias.")},
        // No subject line: the whole reply is the body.
        {QStringLiteral("Hola a todos,\nSubject: no es la primera línea."), Format::email, QString(),
         QStringLiteral("Hola a todos,\nSubject: no es la primera línea.")},
        {QStringLiteral("Subjects: Plan\nHola"), Format::email, QString(), QStringLiteral("Subjects: Plan\nHola")},
        {QStringLiteral("SUBJECT:\n\n\nHola"), Format::email, QString(), QStringLiteral("Hola")},
        {QStringLiteral("SUBJECT: Solo asunto"), Format::email, QStringLiteral("Solo asunto"), QString()},
    };
    for (const Case& c : cases) {
        server.enqueue(200, modelReply(c.reply));
        const auto result = draft(meetingSaying({QStringLiteral("Hola")}), c.format);
        EXPECT_EQ(result.draft, (FollowUp{c.subject, c.body, true, false})) << c.reply.toStdString();
    }
}

TEST_F(FollowUpWriterCloudTest, FailuresOfTheCloudCallComeThroughUnchanged)
{
    const Meeting meeting = meetingSaying({QStringLiteral("Hola")}, spanishMinutes);
    // Turns the exception into a value so one test can go through several failures. An exception
    // of another type is not caught here and fails the test.
    const auto failure = [&]() -> std::optional<SummaryError> {
        try {
            draft(meeting, Format::email);
        } catch (const SummaryError& e) {
            return e;
        }
        return std::nullopt;
    };

    // The rejected key is reported with its own message and no usage, as the error body carries no
    // token counts.
    server.enqueue(401, QByteArray("{}"));
    auto error = failure();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("La API key no es válida."));
    EXPECT_EQ(error->usage(), std::nullopt);

    // A refused reply keeps the usage spent on it.
    server.enqueue(200, modelReply(QStringLiteral("No."), QStringLiteral("refusal")));
    error = failure();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("No se pudo resumir esta transcripción. Intenta de nuevo más tarde."));
    EXPECT_EQ(error->usage(), ClaudeUsage::ofCall(QStringLiteral("claude-sonnet-5-5"), 1200, 300, 0, 0));

    // No route: nothing is sent.
    credentials->key.reset();
    // Taken just before the call and compared after it: an unchanged count shows that the missing
    // key was noticed before anything went out.
    const qsizetype sent = server.requests().size();
    error = failure();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Falta la API key. Agrégala en Ajustes › Avanzado."));
    EXPECT_EQ(server.requests().size(), sent);
}

namespace {

// One local draft: what goes in, then the subject and body lines expected. The language is a plain
// string because each case has one recognised; an unrecognised language is covered by the language
// tests.
struct LocalCase {
    // Shown by the scoped trace when a case fails, since the checks sit in one shared loop.
    const char* what;
    QString recognised;
    std::optional<QString> minutes;
    Format format;
    QString userName;
    std::vector<ActionItem> items;
    QString subject;
    // Lines joined by a newline for the comparison; an empty string stands for a blank line.
    QStringList body;
};

} // namespace

TEST(FollowUpWriterLocalTest, DraftsFromPhrasesDecisionsAndToDos)
{
    // The cases pick from this list by index, so its order matters: an owner with a remark, the
    // user's own item, one without an owner, and one with stray spaces around name and remark.
    const std::vector<ActionItem> todos = {
        todo(QStringLiteral("Enviar la propuesta"), QStringLiteral("Bruno (viernes)")),
        todo(QStringLiteral("Revisar costos"), QStringLiteral("Yo"), true),
        todo(QStringLiteral("Agendar la demo"), std::nullopt),
        todo(QStringLiteral("Llamar al proveedor"), QStringLiteral("  Carla  (antes del 15/3) ")),
    };
    // Has the decisions section but fills it with "Ninguna", which must not be listed; the heading
    // for the agreements disappears with it.
    const QString noDecisions = QStringLiteral("## Resumen\n- Charla general.\n\n## Decisiones\n- Ninguna.\n");

    // Owner text is split into a name before the item and a remark after it: "  Carla  (antes del
    // 15/3) " gives "Carla: Llamar al proveedor (antes del 15/3)". The user's own items take the
    // given name, or keep the owner when that name is blank. Markers are cut from the ends of a
    // decision but not from its middle, so "* **Contratar** a una diseñadora *" becomes
    // "Contratar** a una diseñadora". A section without entries loses its heading too, and a
    // second "Decisions" section is read like the first.
    const LocalCase cases[] = {
        {"Portuguese meeting, Spanish minutes, e-mail", QStringLiteral("pt"), spanishMinutes, Format::email,
         QStringLiteral(" Ana "), todos, QStringLiteral("Acompanhamento: Plan de lanzamiento"),
         {QStringLiteral("Olá a todos,"), QString(), QStringLiteral("Obrigado pela reunião. Isto é o que combinamos:"),
          QString(), QStringLiteral("Acordos"), QStringLiteral("• Lanzar el 3 de marzo."),
          QStringLiteral("• Contratar** a una diseñadora"), QStringLiteral("• Presupuesto de 10.000 €"), QString(),
          QStringLiteral("Próximos passos"), QStringLiteral("• Bruno: Enviar la propuesta (viernes)"),
          QStringLiteral("• Ana: Revisar costos"), QStringLiteral("• sem responsável: Agendar la demo"),
          QStringLiteral("• Carla: Llamar al proveedor (antes del 15/3)"), QString(),
          QStringLiteral("Se faltou algo, me avisem."), QString(), QStringLiteral("Abraços,"), QStringLiteral("Ana")}},
        {"Portuguese meeting, message", QStringLiteral("pt"), spanishMinutes, Format::message, QStringLiteral("Ana"),
         {todos[0]}, QString(),
         {QStringLiteral("Resumo de Plan de lanzamiento:"), QStringLiteral("• Lanzar el 3 de marzo."),
          QStringLiteral("• Contratar** a una diseñadora"), QStringLiteral("• Presupuesto de 10.000 €"), QString(),
          QStringLiteral("Próximos passos:"), QStringLiteral("• Bruno: Enviar la propuesta (viernes)")}},
        {"French meeting falls back to English; blank name keeps the owner", QStringLiteral("fr"), spanishMinutes,
         Format::message, QStringLiteral("   "), {todos[1], todos[2]}, QString(),
         {QStringLiteral("Summary of Plan de lanzamiento:"), QStringLiteral("• Lanzar el 3 de marzo."),
          QStringLiteral("• Contratar** a una diseñadora"), QStringLiteral("• Presupuesto de 10.000 €"), QString(),
          QStringLiteral("Next steps:"), QStringLiteral("• Yo: Revisar costos"),
          QStringLiteral("• unassigned: Agendar la demo")}},
        {"\"Ninguna\" is no decision; no to-dos; the e-mail's fixed lines and the name", QStringLiteral("es"),
         noDecisions, Format::email, QStringLiteral("Ana"), {}, QStringLiteral("Seguimiento: Plan de lanzamiento"),
         {QStringLiteral("Hola a todos,"), QString(), QStringLiteral("Gracias por la reunión. Esto es lo que acordamos:"),
          QString(), QStringLiteral("Si algo no quedó bien, me avisan."), QString(), QStringLiteral("Saludos,"),
          QStringLiteral("Ana")}},
        {"no minutes, no name", QStringLiteral("en"), std::nullopt, Format::email, QString(), {todos[2]},
         QStringLiteral("Follow-up: Plan de lanzamiento"),
         {QStringLiteral("Hi all,"), QString(), QStringLiteral("Thanks for the meeting. Here's what we agreed:"),
          QString(), QStringLiteral("Next steps"), QStringLiteral("• unassigned: Agendar la demo"), QString(),
          QStringLiteral("Let me know if I missed anything."), QString(), QStringLiteral("Best,")}},
        {"English minutes: \"None\", other sections and near titles are not decisions", QStringLiteral("en"),
         QStringLiteral("## Decisions\n- None\n* (none)\n-\n\n## Decisions made\n- Ship it\n\n## Key points\n- Budget "
                        "ok\n\n## Decisions\n• Move the launch.\n"),
         Format::message, QString(), {}, QString(),
         {QStringLiteral("Summary of Plan de lanzamiento:"), QStringLiteral("• Move the launch.")}},
        {"a to-do of the user's with a remark keeps the remark under the name", QStringLiteral("es"), std::nullopt,
         Format::message, QStringLiteral("Ana"), {todo(QStringLiteral("Enviar acta"), QStringLiteral("Yo (lunes)"), true)},
         QString(),
         {QStringLiteral("Resumen de Plan de lanzamiento:"), QString(), QStringLiteral("Próximos pasos:"),
          QStringLiteral("• Ana: Enviar acta (lunes)")}},
        // An owner that is only a remark, or blank, names nobody.
        {"owners without a name", QStringLiteral("es"), std::nullopt, Format::message, QString(),
         {todo(QStringLiteral("Enviar acta"), QStringLiteral("(viernes)")), todo(QStringLiteral("Cerrar"), QString()),
          todo(QStringLiteral("Pagar"), QStringLiteral("Marta ()"))},
         QString(),
         {QStringLiteral("Resumen de Plan de lanzamiento:"), QString(), QStringLiteral("Próximos pasos:"),
          QStringLiteral("• sin responsable: Enviar acta (viernes)"), QStringLiteral("• sin responsable: Cerrar"),
          QStringLiteral("• Marta: Pagar")}},
    };
    for (const LocalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The transcript needs some segment, here just "…", or the recognised language would be
        // ignored in favour of the interface language.
        Meeting meeting = meetingSaying({QStringLiteral("…")}, c.minutes);
        const FollowUp draft = FollowUpWriter::local(meeting, c.format, c.userName, c.items, *speaking(c.recognised));
        EXPECT_EQ(draft.subject, c.subject);
        EXPECT_EQ(draft.body, c.body.join(u'\n'));
        EXPECT_FALSE(draft.isCloud);
        EXPECT_FALSE(draft.cloudFailed);
    }
}

TEST(FollowUpWriterLocalTest, TitleIsTheCustomThenAutomaticThenRecordedOne)
{
    // All three titles are set at once; each reset below takes away the one in use and brings out
    // the next.
    Meeting meeting = meetingSaying({QStringLiteral("Hello")});
    meeting.title = QStringLiteral("Teams");
    meeting.autoTitle = QStringLiteral("Budget review");
    const auto en = speaking(QStringLiteral("en"));
    EXPECT_EQ(FollowUpWriter::local(meeting, Format::email, {}, {}, *en).subject,
              QStringLiteral("Follow-up: Plan de lanzamiento"));
    meeting.customTitle.reset();
    EXPECT_EQ(FollowUpWriter::local(meeting, Format::email, {}, {}, *en).subject, QStringLiteral("Follow-up: Budget review"));
    meeting.autoTitle.reset();
    EXPECT_EQ(FollowUpWriter::local(meeting, Format::email, {}, {}, *en).subject, QStringLiteral("Follow-up: Teams"));
    // A title holding the placeholder is inserted as it is.
    meeting.title = QStringLiteral("Q1 %@ 100%");
    // With no minutes and no to-dos, the body is the opening line alone. The title's own "%@" and
    // "%" must survive when it is put into the phrase.
    EXPECT_EQ(FollowUpWriter::local(meeting, Format::message, {}, {}, *en).body, QStringLiteral("Summary of Q1 %@ 100%:"));
}

TEST(FollowUpWriterLocalTest, MeetingWithoutTranscriptUsesTheInterfaceLanguagesPhrases)
{
    Meeting meeting = meetingSaying({});
    // The recogniser would say Portuguese, yet neither result below may use it, because there are
    // no segments to judge by.
    const auto portuguese = speaking(QStringLiteral("pt"));
    {
        // The block ends this guard before the next begins, so the same meeting is drafted once
        // under each interface language.
        LanguageGuard guard(AppLanguage::english);
        EXPECT_EQ(FollowUpWriter::local(meeting, Format::email, {}, {}, *portuguese).subject,
                  QStringLiteral("Follow-up: Plan de lanzamiento"));
    }
    {
        LanguageGuard guard(AppLanguage::spanish);
        // Nothing but the interface language has changed since the call above, so the different
        // phrase can come from nowhere else.
        EXPECT_EQ(FollowUpWriter::local(meeting, Format::email, {}, {}, *portuguese).subject,
                  QStringLiteral("Seguimiento: Plan de lanzamiento"));
    }
}
