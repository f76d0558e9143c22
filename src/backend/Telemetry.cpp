/*
 * Queues usage events, ratings and error reports in memory, mirrors them to a JSON file and posts
 * them to the backend in batches. Each recording call checks the gate, makes sure the file was
 * loaded, appends its entry and saves; errors and ratings also ask for a flush, while events wait
 * for the timer or for someone else's flush. flush() copies a batch, awaits the token and the
 * reply, and then removes entries by id, because the queue can change during those waits. Crash
 * and hang diagnostics enter through didReceive() and become error reports.
 */
#include "Telemetry.h"

#include "BearerTokenSource.h"
#include "BuildConfig.h"
#include "ReferenceDate.h"
#include "foundation/AppLanguage.h"
#include "foundation/AtomicFile.h"
#include "foundation/Clock.h"
#include "foundation/DataFolder.h"
#include "foundation/IsoDate.h"
#include "foundation/JsonReader.h"
#include "foundation/RegularFile.h"
#include "foundation/Settings.h"
#include "foundation/TextUnits.h"
#include "platform/LinuxDiagnostics.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QSysInfo>
#include <QUuid>

#include <algorithm>
#include <coroutine>
#include <set>

namespace kavu {

namespace {

// Waits for a reply's end and resumes the sender within the signal itself.
// QCoro resumes through a queued call, which comes after a telemetry
// destroyed meanwhile: its abort would leave the sender suspended for good
// or resumed on freed memory.
struct ReplyFinished {
    QNetworkReply* reply;
    QMetaObject::Connection connection;

    // A reply that has already finished emits no further signal, so suspending on it would never
    // end.
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> sender)
    {
        connection = QObject::connect(
            reply, &QNetworkReply::finished, reply,
            [this, sender] {
                // The disconnect must come before the resume: once resumed, the coroutine leaves
                // the co_await, and this awaiter is destroyed together with the connection it
                // holds.
                QObject::disconnect(connection);
                sender.resume();
            },
            Qt::DirectConnection);
    }
    void await_resume() const {}
};

// The first two bound the queue, where the oldest entries go first; ratings have no such bound.
// The batch sizes limit a single request, so 500 queued events need three accepted deliveries:
// 200, 200 and 100.
constexpr size_t kMaxEvents = 500;
constexpr size_t kMaxErrors = 100;
constexpr size_t kBatchEvents = 200;
constexpr size_t kBatchRatings = 20;
constexpr size_t kBatchErrors = 4;
// In bytes of encoded JSON; a larger body makes flush() cut the batch to one error.
constexpr qsizetype kMaxBody = 200000;

const QString kShareKey = QStringLiteral("shareUsageStats");
const QString kInstallKey = QStringLiteral("telemetryInstallID");
const QString kLastOpenedKey = QStringLiteral("telemetryLastOpened");

// Used for both the queue file and the request, so a changed key changes both, and decodeRating()
// has to read the same names. Unset optional fields are left out, not written as null.
QJsonObject ratingJson(const Telemetry::Rating& rating)
{
    QJsonObject object{
        {QStringLiteral("rating"), rating.rating},
        {QStringLiteral("issues"), QJsonArray::fromStringList(rating.issues)},
        {QStringLiteral("comment"), rating.comment},
    };
    if (rating.engine)
        object.insert(QStringLiteral("engine"), *rating.engine);
    if (rating.model)
        object.insert(QStringLiteral("model"), *rating.model);
    if (rating.templateName)
        object.insert(QStringLiteral("template"), *rating.templateName);
    if (rating.minutes)
        object.insert(QStringLiteral("minutes"), *rating.minutes);
    return object;
}

QJsonObject propsJson(const std::map<QString, QString>& props)
{
    QJsonObject object;
    for (const auto& [key, value] : props)
        object.insert(key, value);
    return object;
}

JsonResult<std::map<QString, QString>> decodeProps(const QJsonValue& value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("props is not an object")});
    std::map<QString, QString> props;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isString())
            return std::unexpected(JsonError{QStringLiteral("prop %1 is not a string").arg(it.key())});
        props.emplace(it.key(), it.value().toString());
    }
    return props;
}

JsonResult<Telemetry::Event> decodeEvent(const QJsonValue& value)
{
    // toObject() gives an empty object for a value of another type, so the reader can be built
    // first and the wrong type recorded right after.
    JsonObjectReader reader(value.toObject(), QStringLiteral("event"));
    if (!value.isObject())
        reader.fail(QStringLiteral("event"), QStringLiteral("not an object"));
    Telemetry::Event event;
    event.name = reader.requiredString(QStringLiteral("name"));
    auto props = decodeProps(reader.requiredValue(QStringLiteral("props")));
    event.at = fromReferenceSeconds(reader.requiredDouble(QStringLiteral("at")));
    if (!reader.ok())
        return std::unexpected(*reader.error());
    if (!props)
        return std::unexpected(props.error());
    event.props = std::move(*props);
    return event;
}

JsonResult<Telemetry::Rating> decodeRating(const QJsonValue& value)
{
    JsonObjectReader reader(value.toObject(), QStringLiteral("rating"));
    if (!value.isObject())
        reader.fail(QStringLiteral("rating"), QStringLiteral("not an object"));
    Telemetry::Rating rating;
    rating.rating = reader.requiredString(QStringLiteral("rating"));
    for (const QString& issue : reader.requiredList<QString>(QStringLiteral("issues"), decodeJsonString))
        rating.issues.append(issue);
    rating.comment = reader.requiredString(QStringLiteral("comment"));
    rating.engine = reader.optionalString(QStringLiteral("engine"));
    rating.model = reader.optionalString(QStringLiteral("model"));
    rating.templateName = reader.optionalString(QStringLiteral("template"));
    // A value that is present but not a whole number fails the rating; an absent one just leaves
    // minutes unset.
    if (auto minutes = reader.optionalValue(QStringLiteral("minutes"))) {
        rating.minutes = jsonInteger(*minutes);
        if (!rating.minutes)
            reader.fail(QStringLiteral("minutes"), QStringLiteral("not a whole number"));
    }
    if (!reader.ok())
        return std::unexpected(*reader.error());
    return rating;
}

JsonResult<Telemetry::ErrorReport> decodeError(const QJsonValue& value)
{
    JsonObjectReader reader(value.toObject(), QStringLiteral("error"));
    if (!value.isObject())
        reader.fail(QStringLiteral("error"), QStringLiteral("not an object"));
    Telemetry::ErrorReport report;
    report.stage = reader.requiredString(QStringLiteral("stage"));
    report.message = reader.requiredString(QStringLiteral("message"));
    report.detail = reader.optionalString(QStringLiteral("detail"));
    if (!reader.ok())
        return std::unexpected(*reader.error());
    return report;
}

template <class T>
void removeIDs(std::vector<Telemetry::Entry<T>>& list, const std::set<quint64>& ids)
{
    // Matching by id instead of position spares entries added while the batch was under way, and
    // tolerates sent ones that the bound or dropOptional() has already removed.
    std::erase_if(list, [&](const auto& entry) { return ids.count(entry.id) > 0; });
}

// The first entry of `list` that the batch sent, if it is still queued.
template <class T>
bool removeFirstSent(std::vector<Telemetry::Entry<T>>& list, const std::vector<quint64>& sent)
{
    // The ids come in queue order, so the oldest entry still queued is the one to go. With 5, 6
    // and 7 sent and 5 already gone, 6 is erased and the result is true.
    for (const quint64 id : sent) {
        auto it = std::find_if(list.begin(), list.end(), [id](const auto& entry) { return entry.id == id; });
        if (it != list.end()) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

QString detailText(const QByteArray& json)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(json);
    // Undecodable bytes give an empty detail, so the report itself is still recorded.
    return decoder.hasError() ? QString() : text;
}

QString loginName()
{
    // Either variable may be unset; if both are, the empty name makes clean() skip its /home/
    // replacement.
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("LOGNAME");
    return name;
}

} // namespace

Telemetry::Telemetry(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_settings(m_options.settings ? *m_options.settings : Settings::shared())
    , m_clock(m_options.clock ? *m_options.clock : Clock::system())
{
    if (m_options.dataFolder.isEmpty())
        m_options.dataFolder = defaultDataFolder();
    if (m_options.homePath.isEmpty())
        m_options.homePath = QDir::homePath();
    if (m_options.userName.isEmpty())
        m_options.userName = loginName();
    m_queueFile = m_options.dataFolder + QStringLiteral("/telemetry-queue.json");
}

QString Telemetry::defaultDataFolder()
{
    return DataFolder::root();
}

Telemetry& Telemetry::shared()
{
    // Declared ahead of the telemetry so that they are destroyed after it: its destructor may
    // still abort a reply that belongs to this network manager.
    static QNetworkAccessManager network;
    static LinuxDiagnostics diagnostics(defaultDataFolder() + QStringLiteral("/crash-marker.json"));
    static Telemetry telemetry([] {
        Options options;
        options.diagnostics = &diagnostics;
        options.config = Account::config();
        options.network = &network;
        // A callable, so the account is fetched when flush() needs it and not while this object is
        // being constructed.
        options.tokens = []() -> BearerTokenSource* { return &Account::shared(); };
        return options;
    }());
    return telemetry;
}

bool Telemetry::isEnabled(const Settings& settings)
{
    // Absent, or not a Bool, counts as sharing.
    return settings.boolValue(kShareKey).value_or(true);
}

bool Telemetry::isEnabled() const
{
    return isEnabled(m_settings);
}

QString Telemetry::installID()
{
    // The id is created on first use and kept in the settings, so later runs report the same one;
    // the member spares further lookups.
    if (!m_installID) {
        if (auto stored = m_settings.string(kInstallKey)) {
            m_installID = *stored;
        } else {
            m_installID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
            m_settings.setString(kInstallKey, *m_installID);
        }
    }
    return *m_installID;
}

bool Telemetry::gateClosed() const
{
    // The presence of KAVU_ROOT closes the gate, whatever its value. start(), track(), error(),
    // rate() and flush() return at once while it is closed, and flush() relies on this check
    // before it dereferences the configuration.
    return !m_options.config || m_options.environment.contains(QStringLiteral("KAVU_ROOT"));
}

void Telemetry::ensureLoaded()
{
    // Whatever comes first, a change or start(), reads the file first, so
    // entries of earlier runs are kept ahead of this run's.
    if (m_loaded)
        return;
    // Set before reading, so a missing or malformed file is tried only once; the next save() then
    // writes this run's queue in its place.
    m_loaded = true;
    QByteArray bytes;
    if (!readRegularFile(m_queueFile, kStoreFileLimit, bytes))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    JsonObjectReader reader(document.object(), QStringLiteral("telemetry-queue.json"));
    auto events = reader.requiredList<Event>(QStringLiteral("events"), decodeEvent);
    auto feedback = reader.requiredList<Rating>(QStringLiteral("feedback"), decodeRating);
    auto errors = reader.requiredList<ErrorReport>(QStringLiteral("errors"), decodeError);
    // The three lists are taken over together or not at all.
    if (!reader.ok())
        return;
    // Ids are not part of the file. Loaded entries are numbered afresh in file order, which keeps
    // ids unique within the run for the removals after a delivery.
    Queue loaded;
    for (auto& event : events)
        loaded.events.push_back({m_nextID++, std::move(event)});
    for (auto& rating : feedback)
        loaded.feedback.push_back({m_nextID++, std::move(rating)});
    for (auto& report : errors)
        loaded.errors.push_back({m_nextID++, std::move(report)});
    // Entries already in memory go behind the loaded ones under new ids, so when a bound is
    // exceeded the loaded ones are dropped first.
    for (auto& entry : m_queue.events)
        append(loaded.events, std::move(entry.value), kMaxEvents);
    for (auto& entry : m_queue.feedback)
        append(loaded.feedback, std::move(entry.value), SIZE_MAX);
    for (auto& entry : m_queue.errors)
        append(loaded.errors, std::move(entry.value), kMaxErrors);
    m_queue = std::move(loaded);
}

template <class T>
void Telemetry::append(std::vector<Entry<T>>& list, T value, size_t bound)
{
    list.push_back({m_nextID++, std::move(value)});
    // Trims from the front, where the oldest entries are: with a bound of 500, the 501st entry
    // pushes out the first. SIZE_MAX means no bound.
    if (list.size() > bound)
        list.erase(list.begin(), list.begin() + qsizetype(list.size() - bound));
}

// The keys must match those the decode functions read. Times are written as reference seconds
// here, while flush() sends them as ISO dates.
QByteArray Telemetry::encodeQueue() const
{
    QJsonArray events;
    for (const auto& entry : m_queue.events)
        events.append(QJsonObject{{QStringLiteral("name"), entry.value.name},
                                  {QStringLiteral("props"), propsJson(entry.value.props)},
                                  {QStringLiteral("at"), toReferenceSeconds(entry.value.at)}});
    QJsonArray feedback;
    for (const auto& entry : m_queue.feedback)
        feedback.append(ratingJson(entry.value));
    QJsonArray errors;
    for (const auto& entry : m_queue.errors) {
        QJsonObject object{{QStringLiteral("stage"), entry.value.stage}, {QStringLiteral("message"), entry.value.message}};
        if (entry.value.detail)
            object.insert(QStringLiteral("detail"), *entry.value.detail);
        errors.append(object);
    }
    const QJsonObject root{{QStringLiteral("events"), events}, {QStringLiteral("feedback"), feedback}, {QStringLiteral("errors"), errors}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

void Telemetry::save()
{
    // The queue is encoded at once and the job owns its copies of folder, path and bytes, so it
    // does not depend on this object or on later changes to the queue.
    m_writer.add(m_queueFile, [folder = m_options.dataFolder, path = m_queueFile, bytes = encodeQueue()] {
        QDir().mkpath(folder);
        return writeFileAtomically(path, bytes);
    }, false);
}

void Telemetry::scheduleFlush()
{
    // Queued, so error() and rate() return before any sending starts. With this object as the
    // context, the call is dropped if the object is destroyed first. Several queued flushes do no
    // harm, since m_isSending lets only one through at a time.
    QMetaObject::invokeMethod(this, [this] { QCoro::connect(flush(), this, [] {}); }, Qt::QueuedConnection);
}

QString Telemetry::clean(const QString& text, qsizetype limit) const
{
    // Home folders are replaced before the text is cut, so a path that straddles the limit is not
    // left half replaced. With the home /home/ana, "/home/ana/a.wav" becomes "~/a.wav".
    QString cleaned = text;
    const QString home = QDir::cleanPath(m_options.homePath);
    // A home of "/" would otherwise turn each slash of the text into a tilde.
    if (home.size() > 1)
        cleaned.replace(home, QStringLiteral("~"));
    // Catches the user's folder under /home even when the home path points elsewhere.
    if (!m_options.userName.isEmpty())
        cleaned.replace(QStringLiteral("/home/") + m_options.userName, QStringLiteral("~"));
    return firstGraphemes(cleaned, limit);
}

void Telemetry::start()
{
    if (gateClosed())
        return;
    ensureLoaded();
    if (m_options.diagnostics) {
        // The subscription can outlive this object; the pointer turns a late delivery into
        // nothing.
        QPointer<Telemetry> self(this);
        m_options.diagnostics->subscribe([self](std::vector<DiagnosticPayload> payloads) {
            if (self)
                self->didReceive(payloads);
        });
    }
    // Created once, so a repeated start() adds no second timer. Its ticks also retry whatever an
    // earlier flush left in the queue.
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(60000);
        connect(m_timer, &QTimer::timeout, this, [this] { QCoro::connect(flush(), this, [] {}); });
        m_timer->start();
    }
    const QString today = m_clock.now().toUTC().toString(QStringLiteral("yyyy-MM-dd"));
    // Days are compared in UTC, and a missing value differs from today as well, so the first start
    // ever counts as an opening. Further starts on the same UTC day track nothing.
    if (m_settings.string(kLastOpenedKey) != today) {
        // The day counts as reported even when sharing is off.
        m_settings.setString(kLastOpenedKey, today);
        // This only queues and saves the event. It goes out with the timer's first tick after a
        // minute, or earlier if an error or a rating asks for a flush.
        track(QStringLiteral("app_opened"));
    }
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { save(); });
}

void Telemetry::track(const QString& name, const std::map<QString, QString>& props)
{
    if (gateClosed() || !isEnabled())
        return;
    ensureLoaded();
    // The time is taken on recording, so an event delivered much later still carries the moment it
    // happened.
    append(m_queue.events, Event{name, props, m_clock.now()}, kMaxEvents);
    save();
}

void Telemetry::error(const QString& stage, const QString& message, const std::optional<QString>& detail)
{
    if (gateClosed() || !isEnabled())
        return;
    ensureLoaded();
    std::optional<QString> cleanedDetail;
    // The detail may be a whole diagnostic in JSON, hence the larger limit. JSON cut here no
    // longer parses, and flush() then sends it as a plain string.
    if (detail)
        cleanedDetail = clean(*detail, 40000);
    append(m_queue.errors, ErrorReport{stage, clean(message, 2000), cleanedDetail}, kMaxErrors);
    save();
    scheduleFlush();
}

void Telemetry::rate(const Rating& rating)
{
    // Ratings are the user's explicit act: sent even with sharing off.
    if (gateClosed())
        return;
    ensureLoaded();
    append(m_queue.feedback, Rating(rating), SIZE_MAX);
    save();
    scheduleFlush();
}

void Telemetry::dropOptional()
{
    // Loading comes first, as a later load would otherwise bring the stored events and errors
    // back. Ratings stay, because they are sent even with sharing off. A batch that flush() has
    // already copied is not recalled.
    ensureLoaded();
    m_queue.events.clear();
    m_queue.errors.clear();
    save();
}

Telemetry::~Telemetry()
{
    // Keeps a flush from starting, or from going on after its wait for the token, once destruction
    // has begun.
    m_closing = true;
    // The sender resumes within the abort, finds no reply status and ends.
    if (m_sending)
        m_sending->abort();
}

QCoro::Task<> Telemetry::flush()
{
    // Overlapping flushes would copy the same front entries and deliver them twice.
    if (gateClosed() || m_isSending || m_closing)
        co_return;
    ensureLoaded();
    if (m_queue.events.empty() && m_queue.feedback.empty() && m_queue.errors.empty())
        co_return;
    // From here on, each way out that leaves this object alive must clear the flag, or no later
    // flush would send anything.
    m_isSending = true;
    const bool sharing = isEnabled();

    std::vector<Entry<Event>> events;
    std::vector<Entry<ErrorReport>> errors;
    // These are copies, so changes to the queue during the waits below cannot invalidate them.
    // With sharing off both stay empty and only ratings go out.
    if (sharing) {
        events.assign(m_queue.events.begin(), m_queue.events.begin() + qsizetype(std::min(kBatchEvents, m_queue.events.size())));
        errors.assign(m_queue.errors.begin(), m_queue.errors.begin() + qsizetype(std::min(kBatchErrors, m_queue.errors.size())));
    }
    const std::vector<Entry<Rating>> ratings(m_queue.feedback.begin(),
                                             m_queue.feedback.begin() + qsizetype(std::min(kBatchRatings, m_queue.feedback.size())));
    // Happens when sharing is off and only events or errors are queued.
    if (events.empty() && errors.empty() && ratings.empty()) {
        m_isSending = false;
        co_return;
    }

    QUrl url = m_options.config->url;
    // Works with and without a trailing slash: "/base" and "/base/" both give
    // "/base/functions/v1/telemetry".
    url.setPath((url.path().endsWith(u'/') ? url.path() : url.path() + u'/') + QStringLiteral("functions/v1/telemetry"));
    QNetworkRequest request(url);
    request.setTransferTimeout(60000);
    request.setRawHeader("content-type", "application/json");
    request.setRawHeader("apikey", m_options.config->publishableKey.toUtf8());
    // Signing in is not required: without a session, or when no token can be had, the batch goes
    // out with the apikey header alone.
    if (BearerTokenSource* tokens = m_options.tokens ? m_options.tokens() : nullptr; tokens && tokens->hasSession()) {
        // Taken before the wait, during which this object may be destroyed; no member may be
        // touched afterwards until the pointer has been checked.
        const QPointer<Telemetry> self(this);
        const auto token = co_await tokens->bearerToken();
        // Gone or closing while the account answered: nothing more to send.
        if (!self || m_closing) {
            if (self)
                m_isSending = false;
            co_return;
        }
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
    }

    QJsonArray eventArray;
    for (const auto& entry : events)
        eventArray.append(QJsonObject{{QStringLiteral("name"), entry.value.name},
                                      {QStringLiteral("props"), propsJson(entry.value.props)},
                                      {QStringLiteral("at"), formatIsoDate(entry.value.at)}});
    QJsonArray ratingArray;
    for (const auto& entry : ratings)
        ratingArray.append(ratingJson(entry.value));
    // A lambda because the array is built again if the batch is cut below; it refers to errors and
    // so sees the shortened list.
    const auto errorArray = [&] {
        QJsonArray array;
        for (const auto& entry : errors) {
            QJsonObject object{{QStringLiteral("stage"), entry.value.stage}, {QStringLiteral("message"), entry.value.message}};
            if (entry.value.detail) {
                // A detail that parses as an object or array is embedded as JSON, so the backend
                // receives structure instead of quoted text. Anything else stays a string.
                const QJsonDocument parsed = QJsonDocument::fromJson(entry.value.detail->toUtf8());
                if (parsed.isObject())
                    object.insert(QStringLiteral("detail"), parsed.object());
                else if (parsed.isArray())
                    object.insert(QStringLiteral("detail"), parsed.array());
                else
                    object.insert(QStringLiteral("detail"), *entry.value.detail);
            }
            array.append(object);
        }
        return array;
    };
    // The build's own values unless the application set others.
    QString build = QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber").toString() : QString();
    if (build.isEmpty())
        build = BuildConfig::current().buildNumber;
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = BuildConfig::current().version;
    // A version of 1.4 with build 27 reads "1.4 (27)"; a part that is unknown from both sources
    // shows as "?".
    QJsonObject body{
        {QStringLiteral("installId"), installID()},
        {QStringLiteral("appVersion"), QStringLiteral("%1 (%2)").arg(version.isEmpty() ? QStringLiteral("?") : version,
                                                                    build.isEmpty() ? QStringLiteral("?") : build)},
        {QStringLiteral("osVersion"), QSysInfo::prettyProductName()},
        {QStringLiteral("events"), eventArray},
        {QStringLiteral("feedback"), ratingArray},
        {QStringLiteral("errors"), errorArray()},
    };
    QByteArray bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Errors carry the long details, so they are what gets cut. Only the oldest stays in this
    // batch; the others remain queued for later ones.
    if (bytes.size() > kMaxBody && !errors.empty()) {
        errors.resize(1);
        body.insert(QStringLiteral("errors"), errorArray());
        bytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    // The deleter must not delete at once: this coroutine resumes inside the reply's own finished
    // signal, and the sender has to survive until that emission returns.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(m_options.network->post(request, bytes),
                                                                   [](QNetworkReply* r) { r->deleteLater(); });
    // Gives the destructor something to abort while the request is under way.
    m_sending = reply.get();
    co_await ReplyFinished{reply.get(), {}};
    // After an abort from the destructor, the rest of this function still runs within the
    // destructor's body, so the members it uses are alive. Clearing the pointer here keeps it from
    // outlasting the reply.
    m_sending = nullptr;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);

    // Gathered after the possible cut, so errors left out of the request are not counted as sent.
    std::vector<quint64> sentEvents, sentRatings, sentErrors;
    for (const auto& entry : events)
        sentEvents.push_back(entry.id);
    for (const auto& entry : ratings)
        sentRatings.push_back(entry.id);
    for (const auto& entry : errors)
        sentErrors.push_back(entry.id);

    // Without a status no HTTP answer arrived, as after a network failure or an abort. The queue
    // then stays as it is and a later flush tries again.
    if (status.isValid()) {
        // Codes other than 200, 400 and 413 change nothing either. As an example of refusals, with
        // errors 7 and 8 and event 3 queued, the first removes 7, the second 8 and the third 3.
        // Ratings are dropped only when the batch held nothing else, and then all those it sent go
        // together.
        const int code = status.toInt();
        if (code == 200) {
            // Exactly what was sent: the queue may have changed meanwhile.
            removeIDs(m_queue.events, std::set(sentEvents.begin(), sentEvents.end()));
            removeIDs(m_queue.feedback, std::set(sentRatings.begin(), sentRatings.end()));
            removeIDs(m_queue.errors, std::set(sentErrors.begin(), sentErrors.end()));
            save();
        } else if (code == 400 || code == 413) {
            // A refused batch sheds one entry per refusal, oldest error first;
            // a batch of ratings alone would otherwise be refused forever.
            if (!removeFirstSent(m_queue.errors, sentErrors) && !removeFirstSent(m_queue.events, sentEvents)
                && sentErrors.empty() && sentEvents.empty())
                removeIDs(m_queue.feedback, std::set(sentRatings.begin(), sentRatings.end()));
            save();
        }
    }
    m_isSending = false;
}

QString Telemetry::crashMessage(const CrashDiagnostic& crash)
{
    // Both parts are optional: type 1 and signal 11 give "exception 1 signal 11", and neither
    // gives an empty message.
    QString message;
    if (crash.exceptionType)
        message = QStringLiteral("exception %1").arg(*crash.exceptionType);
    if (crash.signal)
        message += QStringLiteral(" signal %1").arg(*crash.signal);
    return message;
}

void Telemetry::didReceive(const std::vector<DiagnosticPayload>& payloads)
{
    std::vector<ErrorReport> reports;
    const QLocale locale = AppLanguage::locale();
    for (const DiagnosticPayload& payload : payloads) {
        if (payload.crashes)
            for (const CrashDiagnostic& crash : *payload.crashes)
                reports.push_back({QStringLiteral("crash"), crashMessage(crash), detailText(crash.json)});
        // Three significant digits in the application's locale: 2.3456 seconds reads "Hang 2.35 s"
        // in English, with another decimal sign where the language uses one.
        if (payload.hangs)
            for (const HangDiagnostic& hang : *payload.hangs)
                reports.push_back({QStringLiteral("hang"), QStringLiteral("Hang ") + locale.toString(hang.seconds, 'g', 3) + QStringLiteral(" s"),
                                   detailText(hang.json)});
    }
    if (reports.empty())
        return;
    // Recording happens from this object's event loop, not inside the callback that delivered the
    // payloads, and the reports are copied for that. The signal follows after the last report,
    // even if error() dropped them because sharing is off.
    QMetaObject::invokeMethod(this, [this, reports] {
        for (const ErrorReport& report : reports)
            error(report.stage, report.message, report.detail);
        emit diagnosticsRecorded();
    }, Qt::QueuedConnection);
}

} // namespace kavu
