/*
 * Sends a conversation to the cloud model as a Qt coroutine and turns the JSON reply into text and
 * token usage, or into an exception that says what went wrong. A call picks its route and builds
 * its body once, then loops: post, classify the outcome, and return, throw or wait and post again,
 * with one attempt counter shared by all reasons to retry. The options sit behind a mutex and are
 * copied at the start of a call, so a later change affects only later calls. Cancellation is a
 * flag plus an abort hook that is set only while a reply is in flight.
 */
#include "ClaudeClient.h"

#include "ClaudeModel.h"
#include "CloudUsage.h"
#include "SummaryError.h"
#include "SummaryWords.h"
#include "foundation/AppLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <qcoronetworkreply.h>
#include <qcorotimer.h>

#include <cmath>
#include <ctime>

namespace kavu {

// m_utf8 is built from the member, not from the moved-from parameter, so it relies on
// m_description being declared first. It keeps the bytes alive for the pointer that what()
// returns.
CloudTransportError::CloudTransportError(QNetworkReply::NetworkError code, QString description)
    : m_code(code), m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

CloudReplyFormatError::CloudReplyFormatError(QString description)
    : m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

namespace {

QMutex& optionsMutex()
{
    // A function-local static is built on first use and is thread-safe, so it does not depend on
    // initialisation order across source files.
    static QMutex mutex;
    return mutex;
}

// Hands out a bare reference: hold optionsMutex() for as long as it is used.
ClaudeClient::Options& optionsSlot()
{
    static ClaudeClient::Options options;
    return options;
}

// One network manager per thread that calls, kept for the life of the
// process like the session it stands for.
QNetworkAccessManager& networkManager()
{
    // A QNetworkAccessManager may only be used from the thread it belongs to, hence one for each.
    // The raw pointer means that thread exit does not destroy it.
    thread_local QNetworkAccessManager* manager = new QNetworkAccessManager;
    return *manager;
}

// An empty stored key counts as none, so callers need only test the optional.
std::optional<QString> storedKey(const CloudCredentials& credentials)
{
    auto key = credentials.apiKey();
    if (key && !key->isEmpty())
        return key;
    return std::nullopt;
}

// Look at transportError first: when it is set, status and body do not describe a complete answer.
// Status stays 0 when no HTTP status arrived.
struct Received {
    std::optional<QNetworkReply::NetworkError> transportError;
    QString transportDescription;
    int status = 0;
    QByteArray body;
    std::optional<QByteArray> retryAfter;
};

// Errors Qt raises for an HTTP status; the status itself decides those.
bool isStatusError(QNetworkReply::NetworkError code)
{
    // These ranges are Qt's enum values, not HTTP statuses: HTTP 404 is reported as 203, HTTP 503
    // as 403, and HTTP 400 as ProtocolInvalidOperationError.
    const int c = static_cast<int>(code);
    return (c >= 201 && c <= 299) || (c >= 401 && c <= 499) || code == QNetworkReply::ProtocolInvalidOperationError;
}

// Makes one attempt and reports failure in the result rather than by throwing. The parameters are
// taken by value because the coroutine outlives the caller's temporaries.
QCoro::Task<Received> send(QNetworkRequest request, QByteArray body, std::chrono::milliseconds totalTimeout,
                           std::shared_ptr<CloudCancellation> cancellation)
{
    QNetworkReply* reply = networkManager().post(request, body);
    if (cancellation)
        cancellation->setAbort([reply] { reply->abort(); });
    // Qt reports an abort as a cancelled operation whoever asked for it; this flag lets the time
    // limit be told apart and reported as a timeout.
    bool overTime = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, reply, [reply, &overTime] {
        overTime = true;
        reply->abort();
    });
    limit.start(totalTimeout);
    co_await reply;
    limit.stop();
    // The hook holds a raw pointer to the reply, so it is cleared before the reply is released; a
    // later cancel() would otherwise abort a deleted object.
    if (cancellation)
        cancellation->setAbort({});

    Received r;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    r.status = status.isValid() ? status.toInt() : 0;
    // An aborted reply is closed: nothing to read.
    r.body = reply->isOpen() ? reply->readAll() : QByteArray();
    if (reply->hasRawHeader("retry-after"))
        r.retryAfter = reply->rawHeader("retry-after");
    const auto error = reply->error();
    // An HTTP 404 is left to the caller, with its body. A connection that drops after a 200 status
    // line is still a transport error, so a cut-off body is never parsed as a reply.
    if (error != QNetworkReply::NoError && !(status.isValid() && isStatusError(error))) {
        r.transportError = overTime ? QNetworkReply::TimeoutError : error;
        r.transportDescription = reply->errorString();
    }
    // The coroutine may be running inside the reply's own finished signal, where deleting it
    // directly would destroy an object still in use.
    reply->deleteLater();
    co_return r;
}

SummaryError serviceError(const QString& failure)
{
    return SummaryError(tr("Servicio de resúmenes: %1").arg(failure));
}

SummaryError permissionError(const QString& model)
{
    return SummaryError(tr("La API key no tiene permiso para usar %1.").arg(model));
}

// A null pointer means the request cannot be cancelled. converse() calls this after each co_await,
// since the caller may cancel while it is suspended.
void throwIfCancelled(const std::shared_ptr<CloudCancellation>& cancellation)
{
    if (cancellation && cancellation->isCancelled())
        throw CloudCancelled();
}

} // namespace

void CloudCancellation::cancel()
{
    // Set before the abort, which may resume converse() at once: it must find the flag set, or it
    // would report the abort as a transport failure.
    m_cancelled = true;
    // Taken first: the abort may resume the request, which clears it.
    if (auto abort = std::exchange(m_abort, {}))
        abort();
}

ClaudeClient::Options ClaudeClient::options()
{
    QMutexLocker lock(&optionsMutex());
    return optionsSlot();
}

void ClaudeClient::setOptions(Options options)
{
    QMutexLocker lock(&optionsMutex());
    optionsSlot() = std::move(options);
}

std::optional<ClaudeClient::Route> ClaudeClient::route()
{
    const CloudCredentials* credentials = CloudCredentials::shared();
    if (!credentials)
        return std::nullopt;
    const auto config = credentials->config();
    if (!config) {
        if (auto key = storedKey(*credentials))
            return Route::key(*key);
        return std::nullopt;
    }
    // Checks only that a session exists. The token is fetched by converse() before each attempt,
    // and that can still fail.
    if (credentials->hasStoredSession())
        return Route::viaAccount(*config);
    return std::nullopt;
}

std::optional<QString> ClaudeClient::userAPIKey()
{
    const CloudCredentials* credentials = CloudCredentials::shared();
    if (!credentials || credentials->config())
        return std::nullopt;
    return storedKey(*credentials);
}

QByteArray ClaudeClient::requestBody(const QString& system, const QList<Turn>& turns, int maxTokens,
                                     const QString& model, bool cacheSystem)
{
    QJsonArray messages;
    for (const Turn& turn : turns)
        messages.append(QJsonObject{{QStringLiteral("role"), turn.role}, {QStringLiteral("content"), turn.text}});
    QJsonValue systemValue = system;
    // The cache marker belongs to a content block, so the plain string becomes a list of one text
    // block.
    if (cacheSystem) {
        systemValue = QJsonArray{QJsonObject{
            {QStringLiteral("type"), QStringLiteral("text")},
            {QStringLiteral("text"), system},
            {QStringLiteral("cache_control"), QJsonObject{{QStringLiteral("type"), QStringLiteral("ephemeral")}}},
        }};
    }
    // The body is the same for both routes. A reply that reaches max_tokens comes back marked as
    // such, and parse() adds a note to it.
    const QJsonObject body{
        {QStringLiteral("model"), model},
        {QStringLiteral("max_tokens"), maxTokens},
        {QStringLiteral("output_config"), QJsonObject{{QStringLiteral("effort"), QStringLiteral("medium")}}},
        {QStringLiteral("fallback"), QStringLiteral("default")},
        {QStringLiteral("system"), systemValue},
        {QStringLiteral("messages"), messages},
    };
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

ClaudeClient::Reply ClaudeClient::parse(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw CloudReplyFormatError(parseError.errorString());
    if (!document.isObject())
        throw SummaryError(tr("Respuesta inesperada del servicio de resúmenes."));
    const QJsonObject reply = document.object();
    // A count below zero is no count: the reply is malformed, not a refund.
    const QJsonObject usageObject = reply.value(QStringLiteral("usage")).toObject();
    // A missing or non-numeric count passes this check; -5 throws. The negated comparison would
    // also reject NaN.
    for (const char* key : {"input_tokens", "output_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"}) {
        const QJsonValue count = usageObject.value(QLatin1StringView(key));
        if (count.isDouble() && !(count.toDouble() >= 0))
            throw CloudReplyFormatError(QStringLiteral("usage.%1 es negativo").arg(QLatin1StringView(key)));
    }
    const ClaudeUsage usage = claudeUsage(reply);
    const QJsonValue stopReason = reply.value(QStringLiteral("stop_reason"));
    // A refusal comes with status 200, so it has to be caught here, before any text is collected.
    // The usage travels with the error so that the tokens can still be counted.
    if (stopReason == QJsonValue(QStringLiteral("refusal")))
        throw SummaryError(tr("No se pudo resumir esta transcripción. Intenta de nuevo más tarde."), usage);

    QString text;
    // Text blocks are joined without a separator and other kinds are skipped. Missing content
    // gives an empty array and ends in the empty-summary error below.
    for (const QJsonValue& block : reply.value(QStringLiteral("content")).toArray()) {
        const QJsonObject object = block.toObject();
        const QJsonValue blockText = object.value(QStringLiteral("text"));
        if (object.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("text")) && blockText.isString())
            text += blockText.toString();
    }
    text = text.trimmed();
    // Tested before the truncation note is added; otherwise the note alone would pass for a
    // summary.
    if (text.isEmpty())
        throw SummaryError(tr("El resumen llegó vacío. Intenta de nuevo."), usage);
    if (stopReason == QJsonValue(QStringLiteral("max_tokens")))
        text += QStringLiteral("\n\n_(") + SummaryWords::current().truncated + QStringLiteral(")_");
    return {text, usage};
}

// Any unexpected shape, such as an HTML error page, gives nullopt, and converse() then falls back
// to text like "HTTP 503".
std::optional<QString> ClaudeClient::errorMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    if (!error.isObject())
        return std::nullopt;
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    if (!message.isString())
        return std::nullopt;
    return message.toString();
}

std::chrono::milliseconds ClaudeClient::retryWait(const std::optional<QByteArray>& retryAfter, int attempt)
{
    // Only a plain number counts; an HTTP date or stray spaces do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // The default grows with the attempt: 2 s after the first, 4 s after the second.
    double seconds = std::pow(2.0, attempt);
    if (retryAfter) {
        const QString value = QString::fromLatin1(*retryAfter);
        if (number.match(value).hasMatch()) {
            const double given = value.toDouble();
            // An overflowing value such as "1e999" is not finite and keeps the default. Otherwise
            // "1.5" gives 1500 ms, "-3" gives 0 and "120" is cut to 60 s below.
            if (std::isfinite(given))
                seconds = std::max(0.0, given);
        }
    }
    seconds = std::min(seconds, 60.0);
    return std::chrono::milliseconds(static_cast<qint64>(std::llround(seconds * 1000)));
}

bool ClaudeClient::neverReachedServer(QNetworkReply::NetworkError code)
{
    // Resending after these cannot run the request twice. A timeout or a closed connection leaves
    // that open, so it falls to the default.
    switch (code) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        return false;
    }
}

QCoro::Task<void> ClaudeClient::sleepCountingSuspend(std::chrono::milliseconds duration)
{
    // Qt's timers stop while the computer sleeps; the boot-time clock does
    // not, so wake now and then and check it.
    auto boottime = [] {
        timespec ts{};
        clock_gettime(CLOCK_BOOTTIME, &ts);
        return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
    };
    const auto deadline = boottime() + duration;
    for (auto now = boottime(); now < deadline; now = boottime()) {
        // Rounded up, because a remainder under a millisecond would become a zero sleep and spin.
        // A wait of 2500 ms takes naps of about 1000, 1000 and 500 ms; after a suspend, at most
        // about one nap is left before the clock is checked.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        co_await QCoro::sleepFor(std::min(left, std::chrono::milliseconds(1000)));
    }
}

QCoro::Task<ClaudeClient::Reply> ClaudeClient::converse(QString system, QList<Turn> turns, int maxTokens,
                                                        std::optional<QString> model, bool cacheSystem,
                                                        std::optional<QString> apiKey,
                                                        std::shared_ptr<CloudCancellation> cancellation)
{
    throwIfCancelled(cancellation);
    const Options options = ClaudeClient::options();
    const QString modelId = model.value_or(selectedModelIdentifier());

    std::optional<Route> chosen;
    // A key passed in wins even when a backend is configured; an empty one counts as absent.
    if (apiKey && !apiKey->isEmpty())
        chosen = Route::key(*apiKey);
    else
        chosen = route();
    // With a backend the missing piece is a session, without one it is a key, so the two messages
    // differ.
    if (!chosen) {
        const CloudCredentials* credentials = CloudCredentials::shared();
        if (credentials && credentials->config())
            throw SummaryError(tr("Para tener resúmenes en la nube, crea tu cuenta gratis en Ajustes › Cuenta."));
        throw SummaryError(tr("Falta la API key. Agrégala en Ajustes › Avanzado."));
    }

    QNetworkRequest request;
    if (chosen->kind == Route::Kind::key) {
        request.setUrl(options.endpoint);
        request.setRawHeader("x-api-key", chosen->apiKey.toUtf8());
        request.setRawHeader("anthropic-version", "2023-06-01");
        request.setRawHeader("anthropic-beta", "server-side-fallback-2026-07-01");
    } else {
        QUrl base = chosen->account.url;
        // resolved() replaces whatever follows the last slash. With a base path of /a the result
        // would lose the a; with /a/ it becomes /a/functions/v1/claude.
        if (!base.path().endsWith(u'/'))
            base.setPath(base.path() + u'/');
        request.setUrl(base.resolved(QUrl(QStringLiteral("functions/v1/claude"))));
        request.setRawHeader("apikey", chosen->account.publishableKey.toUtf8());
    }
    request.setRawHeader("content-type", "application/json");
    request.setTransferTimeout(options.idleTimeout);
    const QByteArray body = requestBody(system, turns, maxTokens, modelId, cacheSystem);
    const Wait wait = options.wait ? options.wait : Wait(&ClaudeClient::sleepCountingSuspend);

    int attempt = 1;
    bool refreshForced = false;
    for (;;) {
        // Credentials and token are fetched anew for each attempt, since a wait may have passed in
        // between; setting the header replaces the previous token.
        if (chosen->kind == Route::Kind::account) {
            CloudCredentials* credentials = CloudCredentials::shared();
            if (!credentials)
                throw SummaryError(tr("Tu sesión de Kavu terminó. Vuelve a iniciar sesión en Ajustes › Cuenta."));
            const auto token = co_await credentials->accessToken(refreshForced);
            throwIfCancelled(cancellation);
            if (!token)
                throw SummaryError(token.error());
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        }

        // The total time limit starts afresh with each attempt and does not include the waits
        // between them.
        const Received received = co_await send(request, body, options.totalTimeout, cancellation);
        // Must come before the error check: a cancelled request also shows up as a transport
        // error.
        throwIfCancelled(cancellation);
        if (received.transportError) {
            if (neverReachedServer(*received.transportError) && attempt <= 2) {
                // 1000 shifted by the attempt gives 2000 ms, then 4000 ms; a third failure is
                // thrown.
                co_await wait(std::chrono::milliseconds(1000LL << attempt));
                throwIfCancelled(cancellation);
                ++attempt;
                continue;
            }
            throw CloudTransportError(*received.transportError, received.transportDescription);
        }

        const int status = received.status;
        // Only 200 is success. Another 2xx, such as 204, is not retryable and ends as a service
        // error.
        if (status == 200)
            co_return parse(received.body);
        const QString failure = errorMessage(received.body).value_or(QStringLiteral("HTTP %1").arg(status));
        const bool retryable = status == 429 || status >= 500;

        if (chosen->kind == Route::Kind::account) {
            // The first 401 may only mean a stale token, so the request is resent at once with a
            // forced refresh. This uses up an attempt and happens once; a second 401, or one on
            // the third attempt, ends the session message below.
            if (status == 401 && !refreshForced && attempt <= 2) {
                ++attempt;
                refreshForced = true;
                continue;
            }
            if (status == 403)
                throw permissionError(modelId);
            if (status == 401)
                throw SummaryError(tr("Tu sesión de Kavu terminó. Vuelve a iniciar sesión en Ajustes › Cuenta."));
            if (status == 502)
                throw SummaryError(tr("Los resúmenes en la nube no están disponibles en este momento. Intenta más tarde."));
            // 502, 504 and 546 end the request at once although they count as retryable above;
            // 429, 500 or 503 go on to the wait until the third attempt.
            if (status == 504 || status == 546 || !retryable || attempt > 2)
                throw serviceError(failure);
        } else {
            // With the user's key every status from 500 up is retried, 502 and 504 included. 401
            // and 403 are not retryable, so they arrive here on the attempt that receives them.
            if (!retryable || attempt > 2) {
                if (status == 403)
                    throw permissionError(modelId);
                if (status == 401)
                    throw SummaryError(tr("La API key no es válida."));
                throw serviceError(failure);
            }
        }
        // Waits with the number of the attempt that just failed, so the counter is raised
        // afterwards. Repeated 503 replies without a retry-after header wait 2 s, then 4 s, and
        // the third one throws.
        co_await wait(retryWait(received.retryAfter, attempt));
        throwIfCancelled(cancellation);
        ++attempt;
    }
}

} // namespace kavu
