// The follow-up sheet: its view model against a fetch whose replies the test
// releases in any order, the mail link decoded back, the share menu of the
// desktop, and FollowUpView.qml offscreen with images of loading, draft,
// share menu and cloud failure.
#include "PanelPagesFixture.h"

#include "platform/FakePasteboard.h"
#include "platform/FakeShare.h"
#include "summaries/ClaudeClient.h"
#include "summaries/MinutesFormatter.h"
#include "ui/panels/FollowUpViewModel.h"

#include <QClipboard>
#include <QCoroTask>
#include <QGuiApplication>
#include <QFuture>
#include <QPromise>
#include <QQuickItem>
#include <QTest>
#include <QUrlQuery>

#include <qcorofuture.h>

using namespace kavu;
using namespace kavu::test;
using namespace Qt::StringLiterals;

namespace {

// One request the view model made through fake(). The promise is kept so that the test can answer
// it later and in any order, and the cancellation is the same object the view model holds, so a
// test can see when it is cancelled.
struct Fetch {
    QString meetingID;
    FollowUp::Format format;
    std::shared_ptr<CloudCancellation> cancellation;
    std::shared_ptr<QPromise<std::optional<FollowUp>>> promise;
};

// A draft counts as a cloud one unless cloudFailed is set, so the two flags are always opposite
// here.
FollowUp draft(const QString& subject, const QString& body, bool cloudFailed = false)
{
    FollowUp f;
    f.subject = subject;
    f.body = body;
    f.isCloud = !cloudFailed;
    f.cloudFailed = cloudFailed;
    return f;
}

// Holds one sheet at a time and records what it sends out: fetches, clipboard writes and opened
// links. Tests set the stored settings first, call sheet().start(), and then answer the recorded
// fetch with release().
class FollowUpViewTest : public PanelPagesFixture {
protected:
    void SetUp() override
    {
        PanelPagesFixture::SetUp();
        // The minutes are in Spanish and the meeting is added without a transcript, which the
        // language test relies on.
        meetingID = addMeeting(u"m1"_s, 1, u"Semanal"_s, u"## Resumen\nTodo bien.\n\n## Tareas\n- [ ] Enviar — Ana"_s).id;
    }
    void TearDown() override
    {
        // The view model goes first, so the empty answers given below no longer have a sheet to
        // change.
        vm.reset();
        // Every fetch still waiting ends, so no coroutine outlives the test.
        for (Fetch& fetch : fetches)
            if (!fetch.promise->future().isFinished()) {
                // A result is added before finishing, because the awaiting coroutine takes a value
                // from the future and a finished future without one has nothing to give.
                fetch.promise->addResult(std::nullopt);
                fetch.promise->finish();
            }
        // Lets the event loop resume the coroutines before the base fixture takes its own objects
        // down.
        QTest::qWait(1);
        PanelPagesFixture::TearDown();
    }

    // A QCoro task starts running as soon as it is called, so the request is already in fetches
    // when start() or a format switch returns. It then stays suspended until release() finishes
    // its promise.
    FollowUpViewModel::Fetch fake()
    {
        // The arguments are taken by value, so they live in the coroutine's own frame. The
        // captured this belongs to the lambda object instead, and is used only before the
        // co_await.
        return [this](QString id, FollowUp::Format format,
                      std::shared_ptr<CloudCancellation> cancellation) -> QCoro::Task<std::optional<FollowUp>> {
            auto promise = std::make_shared<QPromise<std::optional<FollowUp>>>();
            promise->start();
            QFuture<std::optional<FollowUp>> future = promise->future();
            fetches.push_back({id, format, cancellation, promise});
            co_return co_await future;
        };
    }

    // Builds the view model on first use and then returns the same one. After vm.reset() the next
    // call opens a new sheet, which is how tests reopen it to see stored settings read again.
    FollowUpViewModel& sheet()
    {
        if (!vm) {
            vm = std::make_unique<FollowUpViewModel>();
            vm->setModel(model.get());
            vm->setMeetingID(meetingID);
            vm->setFetch(fake());
            vm->setPasteboard(&pasteboard);
            // Records the link and reports success, so no mail program is started.
            vm->setOpenUrl([this](const QUrl& url) {
                opened.push_back(url);
                return true;
            });
        }
        return *vm;
    }

    // The index counts requests in the order they were made since fetches was last cleared.
    // Answered requests stay in the list, so later ones keep their numbers. An empty result means
    // that there is no draft.
    void release(size_t index, std::optional<FollowUp> result)
    {
        ASSERT_LT(index, fetches.size());
        fetches[index].promise->addResult(std::move(result));
        fetches[index].promise->finish();
        // The awaiting coroutine resumes from the event loop.
        QTest::qWait(20);
    }

    QString meetingID;
    std::vector<Fetch> fetches;
    std::unique_ptr<FollowUpViewModel> vm;
    FakePasteboard pasteboard;
    std::vector<QUrl> opened;
};

// An absent setting and an unknown one both fetch an e-mail, but they differ in the picker: the
// absent one selects entry 0, while "fax" matches no entry and gives -1.
TEST_F(FollowUpViewTest, FormatFollowsTheStoredSetting)
{
    struct Case {
        std::optional<QString> stored;
        FollowUp::Format fetched;
        int index;
    };
    const Case cases[] = {
        {std::nullopt, FollowUp::Format::email, 0},
        {u"message"_s, FollowUp::Format::message, 1},
        {u"email"_s, FollowUp::Format::email, 0},
        {u"fax"_s, FollowUp::Format::email, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(absent)"_s).toStdString());
        if (c.stored)
            settings->setString(u"followUpFormat"_s, *c.stored);
        else
            settings->remove(u"followUpFormat"_s);
        // A new sheet reads the setting again, and an empty list makes its request number 0.
        vm.reset();
        fetches.clear();
        sheet().start();
        ASSERT_EQ(fetches.size(), 1u);
        EXPECT_EQ(fetches[0].format, c.fetched);
        EXPECT_EQ(fetches[0].meetingID, meetingID);
        EXPECT_EQ(sheet().formatIndex(), c.index);
        EXPECT_EQ(sheet().isEmail(), c.fetched == FollowUp::Format::email);
        // Loading lasts from start() until the reply is released.
        EXPECT_TRUE(sheet().loading());
        release(0, draft(u"Asunto"_s, u"Cuerpo"_s));
        EXPECT_FALSE(sheet().loading());
        EXPECT_TRUE(sheet().hasDraft());
    }

    // The picker's choice is stored and the next sheet opens on it.
    settings->remove(u"followUpFormat"_s);
    vm.reset();
    sheet().start();
    sheet().setFormatRaw(u"message"_s);
    EXPECT_EQ(settings->string(u"followUpFormat"_s), u"message"_s);
    vm.reset();
    fetches.clear();
    sheet().start();
    ASSERT_EQ(fetches.size(), 1u);
    // The new sheet asks for a message although the setting was removed earlier, so the value can
    // only come from the picker's choice.
    EXPECT_EQ(fetches[0].format, FollowUp::Format::message);
}

// Replies can come back in any order, and a cancelled fetch may still answer. The sheet has to
// keep the reply for the current format and drop the one it gave up.
TEST_F(FollowUpViewTest, SwitchDuringLoadingCancelsAndTheLateDraftNeverShows)
{
    sheet().start();
    ASSERT_EQ(fetches.size(), 1u);
    sheet().setFormatRaw(u"message"_s);
    ASSERT_EQ(fetches.size(), 2u);
    // Cancelling only raises a flag on the old request: the fake does not look at it and can still
    // be made to answer, which is the late reply tested next.
    EXPECT_TRUE(fetches[0].cancellation->isCancelled());
    EXPECT_FALSE(fetches[1].cancellation->isCancelled());

    // The e-mail draft arrives after the switch: dropped, still loading.
    release(0, draft(u"Tarde"_s, u"Tarde"_s));
    EXPECT_TRUE(sheet().loading());
    EXPECT_FALSE(sheet().hasDraft());

    // Request 1 is the one for the current format, so this reply ends the loading.
    release(1, draft(QString(), u"Mensaje"_s));
    EXPECT_FALSE(sheet().loading());
    EXPECT_EQ(sheet().body(), u"Mensaje"_s);

    // Back to e-mail: the dropped draft was never kept, so it is asked again;
    // then the message format comes back at once without asking.
    sheet().setFormatRaw(u"email"_s);
    // A third request shows that the late e-mail was dropped altogether, not put aside for a later
    // switch.
    ASSERT_EQ(fetches.size(), 3u);
    release(2, draft(u"Hola"_s, u"Correo"_s));
    EXPECT_EQ(sheet().subject(), u"Hola"_s);
    sheet().setFormatRaw(u"message"_s);
    // The count stays at three: a draft that was accepted is kept for its format.
    EXPECT_EQ(fetches.size(), 3u);
    EXPECT_FALSE(sheet().loading());
    EXPECT_EQ(sheet().body(), u"Mensaje"_s);
}

// Closing ends the loading state at once, without waiting for the reply, and a reply that comes
// afterwards must not bring a draft back.
TEST_F(FollowUpViewTest, ClosingWhileLoadingCancelsAndNoDraftIsNothing)
{
    sheet().start();
    sheet().close();
    EXPECT_TRUE(fetches[0].cancellation->isCancelled());
    EXPECT_FALSE(sheet().loading());
    release(0, draft(u"x"_s, u"y"_s));
    EXPECT_FALSE(sheet().hasDraft());

    // No draft from the model: empty content, nothing to copy.
    vm.reset();
    sheet().start();
    // The list was not cleared, so the second sheet's request is number 1.
    release(1, std::nullopt);
    EXPECT_FALSE(sheet().loading());
    EXPECT_FALSE(sheet().hasDraft());
    sheet().copy();
    // The pasteboard's contents are still unset, so copying without a draft has not even cleared
    // the clipboard.
    EXPECT_FALSE(pasteboard.contents);
    EXPECT_FALSE(sheet().copied());
}

// The text is the subject, a blank line and the body, then the credit when it is on. The subject
// is there only for an e-mail that has one: an empty subject leaves no blank line at the top, and
// a message drops its subject even when the draft carries one.
TEST_F(FollowUpViewTest, CopiedTextByFormatSubjectAndCredit)
{
    // A blank line, an em dash and a space come before the credit text.
    const QString suffix = u"\n\n\u2014 "_s + MinutesFormatter::Credit::text();
    struct Case {
        const char* format;
        QString subject;
        bool credit;
        QString expected;
    };
    const Case cases[] = {
        {"email", u"Asunto"_s, true, u"Asunto\n\nCuerpo"_s + suffix},
        {"email", QString(), true, u"Cuerpo"_s + suffix},
        {"message", u"Asunto"_s, true, u"Cuerpo"_s + suffix},
        {"email", u"Asunto"_s, false, u"Asunto\n\nCuerpo"_s},
        {"message", QString(), false, u"Cuerpo"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + (c.credit ? " credit" : " no credit"));
        settings->setString(u"followUpFormat"_s, QString::fromLatin1(c.format));
        settings->setBool(u"creditLine"_s, c.credit);
        vm.reset();
        fetches.clear();
        // Cleared before the sheet opens, so the single event expected below also shows that
        // opening and fetching record nothing.
        telemetry.events.clear();
        sheet().start();
        release(0, draft(c.subject, u"Cuerpo"_s));
        EXPECT_EQ(sheet().creditOn(), c.credit);
        sheet().copy();
        ASSERT_TRUE(pasteboard.contents);
        EXPECT_EQ(pasteboard.contents->plainText, c.expected);
        // The copy is plain text, with no HTML beside it.
        EXPECT_TRUE(pasteboard.contents->html.isEmpty());
        // The call list keeps growing from case to case, so the last two entries are checked: the
        // clipboard is cleared and then written.
        EXPECT_EQ(pasteboard.calls.mid(pasteboard.calls.size() - 2), (QStringList{u"clear"_s, u"write"_s}));
        EXPECT_TRUE(sheet().copied());
        ASSERT_EQ(telemetry.events.size(), 1u);
        EXPECT_EQ(telemetry.events[0].name, u"followup_copied"_s);
        EXPECT_EQ(telemetry.events[0].properties.at(u"format"_s), QString::fromLatin1(c.format));
    }
}

// The chosen target must get the same text that the list of targets was asked for, with the
// subject, the edits and the credit line already in it.
TEST_F(FollowUpViewTest, ShareOffersTheTargetsAndHandsOverTheTextToSendAsItStands)
{
    FakeShare share;
    share.offered = {{u"clipboardplugin"_s, u"Copiar al portapapeles"_s, u"edit-copy-symbolic"_s},
                     {u"emailplugin"_s, u"Enviar por correo"_s, u"mail-message"_s}};
    const QString suffix = u"\n\n\u2014 "_s + MinutesFormatter::Credit::text();
    // The format, the credit line, and what the chosen target gets.
    const std::tuple<const char*, bool, QString> cases[] = {
        {"email", true, u"Asunto\n\nCuerpo editado"_s + suffix},
        {"message", false, u"Cuerpo editado"_s},
    };
    for (const auto& [format, credit, expected] : cases) {
        SCOPED_TRACE(format);
        settings->setString(u"followUpFormat"_s, QString::fromLatin1(format));
        settings->setBool(u"creditLine"_s, credit);
        vm.reset();
        fetches.clear();
        // The fake serves both cases, so its records are emptied for each one.
        share.askedFor.clear();
        share.shared.clear();
        telemetry.events.clear();
        sheet().setShareService(&share);
        sheet().start();
        release(0, draft(u"Asunto"_s, u"Cuerpo"_s));
        // The latest edit travels, not the fetched draft.
        sheet().setBody(u"Cuerpo editado"_s);
        // Cleared again after the draft and the edit, so the only event left to find is the one
        // from opening the share menu.
        telemetry.events.clear();

        // Each target reaches QML as a map with id, name and icon, in the order the service
        // offered them.
        const QVariantList targets = sheet().openShare();
        ASSERT_EQ(targets.size(), 2);
        EXPECT_EQ(targets[0].toMap().value(u"id"_s).toString(), u"clipboardplugin"_s);
        EXPECT_EQ(targets[1].toMap().value(u"name"_s).toString(), u"Enviar por correo"_s);
        EXPECT_EQ(targets[1].toMap().value(u"icon"_s).toString(), u"mail-message"_s);
        ASSERT_EQ(share.askedFor.size(), 1u);
        EXPECT_EQ(share.askedFor[0], expected);
        // Pressing the button counts, whether or not the user shares.
        ASSERT_EQ(eventNames(), std::vector<QString>{u"followup_shared"_s});
        // Unlike the copy event, this one does not carry the format.
        EXPECT_TRUE(telemetry.events[0].properties.empty());

        sheet().share(u"emailplugin"_s);
        ASSERT_EQ(share.shared.size(), 1u);
        EXPECT_EQ(share.shared[0].target, u"emailplugin"_s);
        EXPECT_EQ(share.shared[0].text, expected);
        // Sharing is not copying.
        EXPECT_FALSE(sheet().copied());
        // Choosing a target adds no second event to the one from opening the menu.
        EXPECT_EQ(eventNames().size(), 1u);
    }
}

// A target is on offer here, so the empty list comes from the missing draft. Calling share()
// directly must do nothing either.
TEST_F(FollowUpViewTest, WithoutADraftNothingIsShared)
{
    FakeShare share;
    share.offered = {{u"clipboardplugin"_s, u"Copiar"_s, QString()}};
    sheet().setShareService(&share);
    sheet().start();
    release(0, std::nullopt);
    ASSERT_FALSE(sheet().hasDraft());
    EXPECT_TRUE(sheet().openShare().isEmpty());
    sheet().share(u"clipboardplugin"_s);
    EXPECT_TRUE(share.shared.empty());
}

TEST_F(FollowUpViewTest, TheDesktopsClipboardTargetGetsExactlyTheText)
{
    // KDE's share menu as the application has it: its clipboard plugin run
    // in this process.
    settings->setBool(u"creditLine"_s, false);
    settings->setString(u"followUpFormat"_s, u"message"_s);
    sheet().setShareService(nullptr);
    sheet().start();
    // Holds characters that a trip through a URL or a command line could change: plus, ampersand,
    // equals, hash and percent signs, accented letters, line breaks and a line that starts with a
    // dash.
    const QString body = u"a+b & c=d #1 50%\nAcción: ñandú, «citas»\n\n- fin = sí"_s;
    release(0, draft(QString(), body));
    const QVariantList targets = sheet().openShare();
    QStringList ids;
    for (const QVariant& target : targets) {
        const QVariantMap map = target.toMap();
        ids.append(map.value(u"id"_s).toString());
        EXPECT_FALSE(map.value(u"name"_s).toString().isEmpty());
    }
    // Stops here if the plugin is absent, since the rest of the test depends on it.
    ASSERT_TRUE(ids.contains(u"clipboardplugin"_s)) << ids.join(u", "_s).toStdString();
    // Targets that would need a form of their own (a device, an account)
    // are not offered.
    EXPECT_FALSE(ids.contains(u"bluetoothplugin"_s));
    EXPECT_FALSE(ids.contains(u"nextcloudplugin"_s));

    // A known text on the clipboard, so that an unwanted write would show.
    QGuiApplication::clipboard()->setText(u"antes"_s);
    // An unknown target hands nothing over.
    sheet().share(u"no-such-plugin"_s);
    QTest::qWait(20);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"antes"_s);

    sheet().share(u"clipboardplugin"_s);
    // The plugin does its work after share() has returned, so the clipboard is polled until it
    // holds the body.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::clipboard()->text() == body; }, 30000))
        << QGuiApplication::clipboard()->text().toStdString();
}

// The copied mark holds only while the clipboard still matches the sheet. Each step copies again
// first, because the change before it has taken the mark away.
TEST_F(FollowUpViewTest, CopiedResetsOnAKeystrokeAndOnASwitch)
{
    sheet().start();
    release(0, draft(u"A"_s, u"B"_s));
    sheet().copy();
    ASSERT_TRUE(sheet().copied());
    sheet().setSubject(u"AB"_s);
    EXPECT_FALSE(sheet().copied());

    sheet().copy();
    sheet().setBody(u"BC"_s);
    EXPECT_FALSE(sheet().copied());

    sheet().copy();
    sheet().setFormatRaw(u"message"_s);
    EXPECT_FALSE(sheet().copied());
}

// The sheet writes edits into the model as they are made, so a later fetch for the same meeting
// and format finds them there.
TEST_F(FollowUpViewTest, EachEditIsHandedBackToTheModel)
{
    sheet().start();
    release(0, draft(u"Seguimiento"_s, u"Hola"_s));
    sheet().setBody(u"Hola a todos"_s);
    sheet().setSubject(u"Seguimiento: semanal"_s);

    // The model's own fetch now returns the edited draft without any cloud.
    const std::optional<FollowUp> cached = QCoro::waitFor(model->followUp(meetingID, FollowUp::Format::email));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->subject, u"Seguimiento: semanal"_s);
    EXPECT_EQ(cached->body, u"Hola a todos"_s);
    // Nothing is written into a format that has no draft.
    sheet().setFormatRaw(u"message"_s);
    // The message request has not been answered, so there is no draft to edit and the text is
    // ignored.
    sheet().setBody(u"sin borrador"_s);
    EXPECT_EQ(sheet().body(), QString());
}

// Splits a mailto query at "&" and "=" and percent-decodes each value: what
// a mail program does with the link (RFC 6068).
std::map<QString, QString> mailFields(const QUrl& link)
{
    std::map<QString, QString> fields;
    // Works on the encoded bytes: an ampersand inside a value is still "%26" here and cannot be
    // taken for a separator.
    const QByteArray encoded = link.toEncoded();
    const qsizetype query = encoded.indexOf('?');
    for (const QByteArray& pair : encoded.mid(query + 1).split('&')) {
        // Splits at the first equals sign. Percent-decoding leaves a plus as a plus, unlike form
        // decoding, which would turn it into a space.
        const qsizetype eq = pair.indexOf('=');
        fields[QString::fromUtf8(pair.left(eq))] = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1)));
    }
    return fields;
}

// Encodes a subject and a body full of reserved characters, then reads them back as a mail program
// would. They must return unchanged, down to the kind of line break.
TEST_F(FollowUpViewTest, MailLinkCarriesSubjectAndBodyExactly)
{
    const QString subject = u"a+b & c=d #1 50%"_s;
    // Mixes "\n" with "\r\n" and holds a literal "%20", which must return as those three
    // characters and not as a space. Its percent sign therefore has to be escaped too, as "%2520".
    const QString body = u"Línea uno: acción ñandú\nLínea dos?\r\n  sangría & más=+%20"_s;
    const QUrl link = FollowUpViewModel::mailLink(subject, body);
    ASSERT_TRUE(link.isValid());
    EXPECT_EQ(link.scheme(), u"mailto"_s);
    // There is no recipient: the query starts right after the scheme, and the user fills in the
    // address.
    EXPECT_TRUE(link.path().isEmpty());
    EXPECT_TRUE(link.toEncoded().startsWith("mailto:?subject="));
    // Reserved characters stay escaped, so no "+" can become a space.
    EXPECT_FALSE(link.toEncoded().mid(7).contains('+'));
    EXPECT_FALSE(link.toEncoded().contains(' '));
    auto fields = mailFields(link);
    // An ampersand left unescaped would split a value and give more than two fields.
    EXPECT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[u"subject"_s], subject);
    EXPECT_EQ(fields[u"body"_s], body);

    // An empty subject is still sent; the credit goes at the end of the body.
    sheet().start();
    release(0, draft(QString(), u"Cuerpo"_s));
    sheet().openInMail();
    ASSERT_EQ(opened.size(), 1u);
    // The subject field is present but empty, and the body follows it.
    EXPECT_TRUE(opened[0].toEncoded().startsWith("mailto:?subject=&body="));
    fields = mailFields(opened[0]);
    EXPECT_EQ(fields[u"subject"_s], QString());
    EXPECT_EQ(fields[u"body"_s], u"Cuerpo\n\n\u2014 "_s + MinutesFormatter::Credit::text());
    EXPECT_EQ(eventNames().back(), u"followup_mail"_s);

    // The credit setting is changed while the sheet stays open, so the second link shows that it
    // is read for each mail and not once at the start.
    settings->setBool(u"creditLine"_s, false);
    sheet().openInMail();
    EXPECT_EQ(mailFields(opened.back())[u"body"_s], u"Cuerpo"_s);
}

TEST_F(FollowUpViewTest, LanguageNamedInTheInterfaceLanguage)
{
    // Fixed locales make the expected names independent of the machine's own language.
    const QLocale spanish(QLocale::Spanish, QLocale::Spain);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(FollowUpViewModel::languageName(u"de"_s, spanish), u"alemán"_s);
    EXPECT_EQ(FollowUpViewModel::languageName(u"de"_s, english), u"German"_s);
    EXPECT_EQ(FollowUpViewModel::languageName(u"pt"_s, spanish), u"portugués"_s);
    // No name known: the code itself.
    EXPECT_EQ(FollowUpViewModel::languageName(u"qqq"_s, spanish), u"qqq"_s);
    EXPECT_EQ(FollowUpViewModel::languageName(QString(), spanish), QString());

    // A meeting without transcript takes the minutes' language: Spanish here.
    EXPECT_EQ(sheet().languageLine(), u"En español, el idioma de la reunión. Revísalo antes de enviarlo."_s);
}

const QString sheetUrl = u"qrc:/kavu/panels/FollowUpView.qml"_s;

// Walks one sheet through its states in order, each step building on the one before. A second
// sheet is then loaded for the notice about a cloud failure.
TEST_F(FollowUpViewTest, SheetDrawsEachState)
{
    // No cloud route: the model gives the computer's own draft and the sheet
    // says why; the other states are driven through its view model's fetch.
    ASSERT_TRUE(load(sheetUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, meetingID}},
                     QSize(560, 560)));
    // The QML creates its own view model, so the test reaches it through the root's property
    // instead of through sheet().
    auto* pane = qobject_cast<FollowUpViewModel*>(harness->root()->property("viewModel").value<QObject*>());
    ASSERT_TRUE(pane);
    // The real fetch already ran and found no route: the local draft, why,
    // and the way to the settings.
    harness->settle();
    EXPECT_TRUE(pane->hasDraft());
    EXPECT_TRUE(pane->localOnly());
    EXPECT_FALSE(pane->cloudFailed());
    EXPECT_TRUE(shown(u"localOnlyNotice"_s));
    EXPECT_TRUE(shown(u"openCloudSettings"_s));
    EXPECT_TRUE(shown(u"copyButton"_s));
    EXPECT_TRUE(shown(u"closeButton"_s));
    EXPECT_FALSE(pane->body().isEmpty());
    harness->grab(u"followup-local-only"_s);

    // Swapped in after the real fetch has finished, so that draft stays and only later requests go
    // to the fake.
    pane->setFetch(fake());
    pane->setFormatRaw(u"message"_s);
    harness->settle();
    // While the draft is loading there is nothing to share, so the button is not shown.
    EXPECT_TRUE(shown(u"loadingBlock"_s));
    EXPECT_FALSE(shown(u"shareButton"_s));
    harness->grab(u"followup-loading"_s);

    release(0, draft(QString(), u"Hola equipo,\n\nAcordamos enviar la propuesta el viernes."_s));
    harness->settle();
    // A message has no subject and is not sent by mail, so both of those controls disappear.
    EXPECT_FALSE(shown(u"subjectField"_s));
    EXPECT_FALSE(shown(u"mailButton"_s));
    EXPECT_TRUE(shown(u"shareButton"_s));
    EXPECT_TRUE(shown(u"copyButton"_s));

    // A cloud draft has no such notice.
    EXPECT_FALSE(shown(u"localOnlyNotice"_s));
    // Back to the e-mail: the draft this sheet already holds, asked again of
    // nobody.
    pane->setFormatRaw(u"email"_s);
    harness->settle();
    // Still the one request for the message. The local e-mail draft came from what the sheet had
    // kept, and its notice returns with it.
    EXPECT_EQ(fetches.size(), 1u);
    EXPECT_TRUE(shown(u"localOnlyNotice"_s));
    EXPECT_TRUE(shown(u"subjectField"_s));
    EXPECT_TRUE(shown(u"mailButton"_s));
    EXPECT_TRUE(shown(u"creditCaption"_s));
    EXPECT_FALSE(shown(u"cloudFailedNotice"_s));
    harness->grab(u"followup-draft"_s);

    // Copy through the button: the label turns to "Copiado".
    pane->setPasteboard(&pasteboard);
    // Goes through a real click, so the button's connection to copy() is tested along with the
    // label.
    harness->click(find(u"copyButton"_s));
    harness->settle();
    EXPECT_EQ(find(u"copyButton"_s)->property("text").toString(), u"Copiado"_s);

    // No target ready: the button stays, disabled, and says why on hover.
    FakeShare none;
    // This service offers no targets at all.
    pane->setShareService(&none);
    harness->settle();
    ASSERT_TRUE(shown(u"shareButton"_s));
    QQuickItem* shareButton = find(u"shareButton"_s);
    EXPECT_FALSE(shareButton->isEnabled());
    // Found as a plain QObject and read through its property, so the test does not depend on the
    // tip's type.
    QObject* tip = shareButton->findChild<QObject*>(u"shareUnavailableTip"_s);
    ASSERT_TRUE(tip);
    EXPECT_FALSE(tip->property("visible").toBool());
    // Hovers over the middle of the button. The tip need not appear at once, so its visibility is
    // polled.
    QTest::mouseMove(harness->window(),
                     shareButton->mapToScene(QPointF(shareButton->width() / 2, shareButton->height() / 2)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("visible").toBool(); }, 30000));
    harness->grab(u"followup-share-unavailable"_s);
    // Moves the pointer away and waits for the tip to go, so it is not in the way of the next
    // steps.
    QTest::mouseMove(harness->window(), QPoint(2, 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, 30000));

    // "Compartir…" opens the desktop's targets; one of them gets the text.
    FakeShare share;
    share.offered = {{u"clipboardplugin"_s, u"Copiar al portapapeles"_s, u"edit-copy-symbolic"_s},
                     {u"emailplugin"_s, u"Enviar por correo electrónico…"_s, u"mail-message"_s}};
    pane->setShareService(&share);
    ASSERT_TRUE(shown(u"shareButton"_s));
    harness->click(find(u"shareButton"_s));
    harness->settle();
    // The open menu is drawn above the page and not inside it, so the search for its entries
    // starts from the window's content item, not from the sheet's root.
    QQuickItem* overlay = harness->window()->contentItem();
    QQuickItem* target = harness->find(u"shareTarget-emailplugin"_s, overlay);
    ASSERT_TRUE(target && target->isVisible());
    EXPECT_EQ(target->property("text").toString(), u"Enviar por correo electrónico…"_s);
    harness->grab(u"followup-share-menu"_s);
    harness->click(target);
    harness->settle();
    ASSERT_EQ(share.shared.size(), 1u);
    EXPECT_EQ(share.shared[0].target, u"emailplugin"_s);
    // The same text the view model reports, so clicking the menu adds nothing and loses nothing.
    EXPECT_EQ(share.shared[0].text, pane->textToSend());

    // A local draft after a cloud failure carries the orange notice.
    settings->setString(u"followUpFormat"_s, u"message"_s);
    ASSERT_TRUE(load(sheetUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, meetingID}},
                     QSize(560, 560)));
    pane = qobject_cast<FollowUpViewModel*>(harness->root()->property("viewModel").value<QObject*>());
    pane->setFetch(fake());
    pane->setFormatRaw(u"email"_s);
    // Request 0 belongs to the first sheet and is still in the list, so this one is number 1. The
    // last argument marks the draft as one made after the cloud failed.
    release(1, draft(u"Seguimiento"_s, u"Resumen breve hecho en el equipo."_s, true));
    harness->settle();
    EXPECT_TRUE(shown(u"cloudFailedNotice"_s));
    harness->grab(u"followup-cloud-failed"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

// The sheet in a window of the smallest size: a long draft scrolls inside
// its box, and the box and the buttons stay inside the sheet.
TEST_F(FollowUpViewTest, ALongDraftScrollsAndTheButtonsStayInAShortSheet)
{
    // Opening on the message format makes the later switch to e-mail ask the fake, which can then
    // answer with the long draft. E-mail is also the fuller layout, with a subject field and a
    // mail button.
    settings->setString(u"followUpFormat"_s, u"message"_s);
    ASSERT_TRUE(load(sheetUrl, {{u"model"_s, QVariant::fromValue<QObject*>(model.get())}, {u"meetingID"_s, meetingID}},
                     QSize(560, 400)));
    auto* pane = qobject_cast<FollowUpViewModel*>(harness->root()->property("viewModel").value<QObject*>());
    ASSERT_TRUE(pane);
    pane->setFetch(fake());
    pane->setFormatRaw(u"email"_s);
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << u"• Punto %1 de lo que acordamos"_s.arg(i);
    release(0, draft(u"Seguimiento"_s, lines.join(u'\n')));
    harness->settle();
    ASSERT_TRUE(shown(u"subjectField"_s) && shown(u"mailButton"_s));

    QQuickItem* root = harness->root();
    // Positions are mapped into the root's coordinates, so items nested at different depths can be
    // compared. A missing item gives a huge value, which fails the check instead of passing it
    // unnoticed.
    const auto bottom = [&](const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->mapToItem(root, QPointF(0, item->height())).y() : 1e9;
    };
    // The opposite extreme, for the same reason: a missing button would lie far above the box and
    // fail the comparison.
    const auto top = [&](const QString& name) {
        QQuickItem* item = find(name);
        return item ? item->mapToItem(root, QPointF(0, 0)).y() : -1e9;
    };
    for (const QString& button : {u"closeButton"_s, u"mailButton"_s, u"copyButton"_s})
        EXPECT_LE(bottom(button), root->height()) << button.toStdString();
    // The box has to end above the row of buttons, so a long draft cannot push under them.
    EXPECT_LE(bottom(u"bodyBox"_s), top(u"copyButton"_s));
    // The box must keep a usable height, since shrinking it to nothing would also satisfy the
    // checks above.
    EXPECT_GE(find(u"bodyBox"_s)->height(), 100);
    QQuickItem* body = find(u"bodyField"_s);
    ASSERT_TRUE(body);
    // Confirms the premise: if the 60 lines fitted in the box, the test would show nothing about
    // scrolling.
    EXPECT_GT(body->implicitHeight(), find(u"bodyBox"_s)->height()) << "the draft should need scrolling here";
    harness->grab(u"followup-short-window"_s);
    EXPECT_TRUE(harness->warnings().isEmpty()) << harness->warnings().join(u'\n').toStdString();
}

} // namespace
