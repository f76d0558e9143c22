/*
 * Keeps one follow-up draft per format and shows the one that the stored format setting selects.
 * Starting the sheet or switching format leads to a load, which reuses a draft already held or
 * launches a coroutine to fetch one. A run number and a cancellation token, renewed together,
 * decide whether a finished fetch may still write its result. Edits change the held draft in place
 * and are passed on to the application model. Copying, mailing and sharing read the current draft
 * at the moment of the call and add the credit suffix if it is switched on.
 */
#include "FollowUpViewModel.h"

#include "foundation/AppLanguage.h"
#include "foundation/Settings.h"
#include "foundation/TelemetrySink.h"
#include "model/AppModel.h"
#include "platform/Pasteboard.h"
#include "platform/PurposeShare.h"
#include "records/MeetingStore.h"
#include "shell/LibraryWindow.h"
#include "summaries/ClaudeClient.h"
#include "summaries/FollowUpWriter.h"
#include "summaries/MinutesFormatter.h"

#include <QDesktopServices>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kavu {

namespace {

const QString kFormatKey = QStringLiteral("followUpFormat");

} // namespace

FollowUpViewModel::FollowUpViewModel(QObject* parent) : QObject(parent) {}

FollowUpViewModel::~FollowUpViewModel()
{
    cancelRun();
}

QObject* FollowUpViewModel::modelObject() const
{
    return m_model.data();
}

void FollowUpViewModel::setModelObject(QObject* model)
{
    setModel(qobject_cast<AppModel*>(model));
}

void FollowUpViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    m_model = model;
    emit changed();
}

void FollowUpViewModel::setMeetingID(const QString& id)
{
    if (id == m_meetingID)
        return;
    m_meetingID = id;
    emit changed();
}

QString FollowUpViewModel::formatRaw() const
{
    if (!m_model)
        return FollowUp::rawValue(FollowUp::Format::email);
    return m_model->settings().string(kFormatKey, FollowUp::rawValue(FollowUp::Format::email));
}

// The text is stored as given, even when it names no known format. Both signals go out because the
// format decides which draft the subject and body are read from. Before the first start nothing is
// fetched; the later start then uses the format stored here.
void FollowUpViewModel::setFormatRaw(const QString& raw)
{
    if (!m_model || raw == formatRaw())
        return;
    m_model->settings().setString(kFormatKey, raw);
    emit changed();
    emit draftChanged();
    if (m_started)
        load();
}

FollowUp::Format FollowUpViewModel::format() const
{
    return formatRaw() == u"message" ? FollowUp::Format::message : FollowUp::Format::email;
}

// Unlike format(), which treats unknown text as e-mail, this reports it as -1. A stored "fax", for
// example, gives format() e-mail but index -1, so no choice appears selected.
int FollowUpViewModel::formatIndex() const
{
    const std::optional<FollowUp::Format> stored = FollowUp::formatFromRawValue(formatRaw());
    if (!stored)
        return -1;
    return *stored == FollowUp::Format::email ? 0 : 1;
}

std::optional<FollowUp> FollowUpViewModel::draft() const
{
    const auto it = m_drafts.find(format());
    if (it == m_drafts.end())
        return std::nullopt;
    return it->second;
}

QString FollowUpViewModel::subject() const
{
    const auto current = draft();
    return current ? current->subject : QString();
}

QString FollowUpViewModel::body() const
{
    const auto current = draft();
    return current ? current->body : QString();
}

bool FollowUpViewModel::cloudFailed() const
{
    const auto current = draft();
    return current && current->cloudFailed;
}

// False without a draft, and also false when the cloud was tried and failed: that case belongs to
// cloudFailed(), so the two are never true together.
bool FollowUpViewModel::localOnly() const
{
    const auto current = draft();
    return current && !current->isCloud && !current->cloudFailed;
}

void FollowUpViewModel::openCloudSettings()
{
    LibraryWindow::showSettings(QStringLiteral("advanced"));
}

void FollowUpViewModel::edit(const std::function<void(FollowUp&)>& change)
{
    const auto it = m_drafts.find(format());
    if (it == m_drafts.end())
        return;
    // The old value is kept for comparison, so writing back the same text emits no signal and is
    // not passed to the model. This also stops a text field bound to the draft from setting off a
    // loop of updates.
    const FollowUp before = it->second;
    change(it->second);
    if (it->second == before)
        return;
    // The text copied earlier no longer matches the draft, so the copied mark has to go.
    m_copied = false;
    if (m_model)
        m_model->rememberFollowUp(it->second, m_meetingID, format());
    emit draftChanged();
    emit changed();
}

void FollowUpViewModel::setSubject(const QString& subject)
{
    edit([&](FollowUp& draft) { draft.subject = subject; });
}

void FollowUpViewModel::setBody(const QString& body)
{
    edit([&](FollowUp& draft) { draft.body = body; });
}

bool FollowUpViewModel::creditOn() const
{
    // Absent or not a Boolean: on.
    return !m_model || m_model->settings().boolValue(QStringLiteral("creditLine"), true);
}

QString FollowUpViewModel::creditCaption()
{
    return kavu::tr("Al copiar o enviar se agrega «%1». Puedes quitarlo en Ajustes.")
        .arg(MinutesFormatter::Credit::text());
}

QString FollowUpViewModel::creditSuffix()
{
    return QStringLiteral("\n\n\u2014 ") + MinutesFormatter::Credit::text();
}

QString FollowUpViewModel::languageName(const QString& code, const QLocale& locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale language = icu::Locale::forLanguageTag(code.toStdString(), status);
    // An empty code goes back as it came, like a tag that ICU cannot parse.
    if (U_FAILURE(status) || code.isEmpty())
        return code;
    const icu::Locale display(locale.name().toStdString().c_str());
    icu::UnicodeString name;
    language.getDisplayLanguage(display, name);
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(name.getBuffer()), name.length());
    // ICU hands the code back when it knows no name for it.
    if (text.isEmpty() || text.compare(code, Qt::CaseInsensitive) == 0)
        return code;
    return text;
}

QString FollowUpViewModel::languageLine() const
{
    // Spanish stands in when there is no model or the store has no such meeting.
    QString code = QStringLiteral("es");
    if (m_model)
        if (const std::optional<Meeting> meeting = m_model->store().meeting(m_meetingID))
            code = FollowUpWriter::language(*meeting);
    return kavu::tr("En %1, el idioma de la reunión. Revísalo antes de enviarlo.")
        .arg(languageName(code, AppLanguage::locale()));
}

QString FollowUpViewModel::textToSend() const
{
    const auto current = draft();
    if (!current)
        return {};
    // The suffix is added on the way out and never stored in the draft, so the user does not see
    // it in the editor and copying twice cannot add it twice.
    QString text = current->text(format());
    if (creditOn())
        text += creditSuffix();
    return text;
}

// Escaping each value on its own keeps its characters from being read as link syntax: a subject
// "Q&A" becomes "Q%26A", where a bare "&" would start a new field. Strict parsing takes the link
// exactly as encoded here.
QUrl FollowUpViewModel::mailLink(const QString& subject, const QString& body)
{
    // Every reserved character escaped, "+" included: a mail program reads
    // "+" in a query as a space.
    const QByteArray link = QByteArrayLiteral("mailto:?subject=") + QUrl::toPercentEncoding(subject)
        + QByteArrayLiteral("&body=") + QUrl::toPercentEncoding(body);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void FollowUpViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

// Raising the run number turns away a fetch that finishes later even if it ignored its token. The
// token tells the fetch itself to stop. With nothing running this only raises the number, so it
// can be called at any time.
void FollowUpViewModel::cancelRun()
{
    ++m_run;
    if (m_cancellation)
        m_cancellation->cancel();
    m_cancellation.reset();
}

void FollowUpViewModel::load()
{
    // This must come before m_run is read below, since the new fetch has to carry the raised
    // number.
    cancelRun();
    m_copied = false;
    const FollowUp::Format current = format();
    if (m_drafts.contains(current)) {
        // The cancelled fetch will not touch the loading flag any more, so it is cleared here;
        // otherwise switching to a format that already has a draft would leave the sheet loading.
        m_loading = false;
        emit changed();
        emit draftChanged();
        return;
    }
    m_loading = true;
    emit changed();
    emit draftChanged();
    // The flag and the token are set before the coroutine is called because a QCoro task starts at
    // once and may finish before the call returns, clearing both.
    m_cancellation = std::make_shared<CloudCancellation>();
    fetchDraft(m_run, current, m_cancellation);
}

QCoro::Task<> FollowUpViewModel::fetchDraft(quint64 run, FollowUp::Format format,
                                            std::shared_ptr<CloudCancellation> cancellation)
{
    // The sheet can be destroyed while the fetch is suspended. The check after the wait therefore
    // tests this pointer first, before it reads any member.
    QPointer<FollowUpViewModel> self(this);
    std::optional<FollowUp> result;
    if (m_fetch) {
        result = co_await m_fetch(m_meetingID, format, cancellation);
    } else if (m_model) {
        QPointer<AppModel> model(m_model);
        result = co_await model->followUp(m_meetingID, format, cancellation);
    }
    // A run that was replaced or closed leaves everything to its successor.
    if (!self || run != m_run || cancellation->isCancelled())
        co_return;
    // The draft is filed under the format that was asked for. With no result nothing is stored,
    // yet loading still ends, which leaves the sheet without a draft.
    if (result)
        m_drafts[format] = *result;
    m_loading = false;
    m_cancellation.reset();
    emit changed();
    emit draftChanged();
}

void FollowUpViewModel::copy()
{
    Pasteboard* pasteboard = m_pasteboard ? m_pasteboard : Pasteboard::general();
    if (!hasDraft())
        return;
    if (pasteboard) {
        pasteboard->clear();
        PasteboardContents contents;
        contents.plainText = textToSend();
        pasteboard->write(contents);
    }
    m_copied = true;
    emit changed();
    if (m_model)
        m_model->telemetry().track(QStringLiteral("followup_copied"),
                                   {{QStringLiteral("format"), FollowUp::rawValue(format())}});
}

void FollowUpViewModel::openInMail()
{
    const auto current = draft();
    if (current) {
        // Subject and body go into separate fields of the link, so the credit is appended to the
        // body here and textToSend() is not used.
        const QUrl link = mailLink(current->subject, current->body + (creditOn() ? creditSuffix() : QString()));
        if (link.isValid()) {
            if (m_openUrl)
                m_openUrl(link);
            else
                QDesktopServices::openUrl(link);
        }
    }
    if (m_model)
        m_model->telemetry().track(QStringLiteral("followup_mail"), {});
}

ShareService* FollowUpViewModel::shareService() const
{
    return m_share ? m_share : &PurposeShare::shared();
}

bool FollowUpViewModel::canShare() const
{
    if (!hasDraft())
        return false;
    // The answer is kept after the first draft is available. Handing in another share service
    // clears it, so the new one is asked.
    if (!m_shareReady)
        m_shareReady = !shareService()->targets(textToSend()).empty();
    return *m_shareReady;
}

QVariantList FollowUpViewModel::openShare()
{
    if (m_model)
        m_model->telemetry().track(QStringLiteral("followup_shared"), {});
    QVariantList items;
    if (!hasDraft())
        return items;
    for (const ShareTarget& target : shareService()->targets(textToSend()))
        items.append(QVariantMap{{QStringLiteral("id"), target.id},
                                 {QStringLiteral("name"), target.name},
                                 {QStringLiteral("icon"), target.iconName}});
    return items;
}

void FollowUpViewModel::share(const QString& targetID)
{
    if (hasDraft())
        shareService()->share(targetID, textToSend(), {});
}

void FollowUpViewModel::close()
{
    // The cancelled coroutine returns without resetting the loading flag, so it is reset here.
    // Drafts already fetched stay in the map.
    cancelRun();
    if (m_loading) {
        m_loading = false;
        emit changed();
    }
}

} // namespace kavu
