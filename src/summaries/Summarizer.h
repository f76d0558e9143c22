#pragma once

#include "ClaudeClient.h"
#include "LocalLLMKit/LocalLLM.h"
#include "SummaryContext.h"
#include "SummaryEngine.h"
#include "models/ModelDownloader.h"
#include "records/ClaudeUsage.h"
#include "records/MeetingTemplate.h"

#include <QFuture>
#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kavu {

class ClaudeUsageCollector;

// The local model could not be downloaded; carries the downloader's error
// exactly as it came.
class LocalModelDownloadError : public std::exception {
public:
    explicit LocalModelDownloadError(ModelDownloadError error);
    const ModelDownloadError& error() const { return m_error; }
    const QString& message() const { return m_error.message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    ModelDownloadError m_error;
    QByteArray m_utf8;
};

// Writes minutes from a transcript. Stateless: every member is static.
class Summarizer {
public:
    Summarizer() = delete;

    struct Result {
        QString minutes; // Markdown
        MeetingTemplate templateKind = MeetingTemplate::general;
        std::optional<ClaudeUsage> usage; // cloud calls only
        std::optional<QString> model;     // the cloud model used
        std::optional<QString> suggestedProject;
        std::optional<QString> suggestedTitle;
        std::optional<QString> suggestedSeries;
        std::map<QString, QString> suggestedNames; // participant label to name
    };

    // --- engines and sections ------------------------------------------------
    // The heading of the type's last commitment section: where to-dos go.
    static QString taskSectionTitle(const SummaryContext& context);
    // Why the operating system's own model cannot be used; on Linux it never
    // can, so there is always a reason.
    static std::optional<QString> appleUnavailableReason();

    // --- prompts ---------------------------------------------------------------
    static QString finalInstructions(const SummaryContext& context);
    static QString chunkInstructions(const SummaryContext& context);
    static QString verificationInstructions(const SummaryContext& context);

    static QString sectionSpec(const SummaryContext& context);
    static QString sectionList(const SummaryContext& context);
    static QString commitmentSections(const SummaryContext& context);
    static QString roleSection(const SummaryContext& context);
    static QString participantsNote(const SummaryContext& context);
    static QString speakersNote(const SummaryContext& context);
    static QString eventNote(const SummaryContext& context);
    static QString userNotesNote(const SummaryContext& context);
    static QString styleNote(const SummaryContext& context);
    static QString vocabularyNote(const SummaryContext& context);
    static QString groundingRules(const SummaryContext& context);
    static QString historyBlock(const SummaryContext& context);
    static QString titleQuestion(const SummaryContext& context);
    static QString projectQuestion(const SummaryContext& context);
    static QString namesQuestion(const SummaryContext& context);

    // --- trailer lines -----------------------------------------------------------
    struct Trailers {
        QString minutes;
        // Key with its colon ("TÍTULO:") to value; keys meaning nothing absent.
        std::map<QString, QString> values;
    };
    // Takes the block of trailer lines from the end of a reply.
    static Trailers takeTrailers(const QString& reply);
    // The "NOMBRES:" value read into names for unnamed participants only;
    // a name proposed for two voices goes to neither.
    static std::map<QString, QString> parseNames(const std::optional<QString>& value, const SummaryContext& context);

    // --- checking the minutes ----------------------------------------------------
    // Takes a system text and a user text and answers; may throw.
    using Respond = std::function<QCoro::Task<QString>(QString system, QString user)>;

    struct FoundCommitments {
        QStringList tasks;     // "- [ ] to-do — owner"
        QStringList toConfirm; // "- what — who said it", at most 5
        friend bool operator==(const FoundCommitments&, const FoundCommitments&) = default;
    };

    // Asks for commitments the minutes left out; keeps only the answers whose
    // quotation is in the transcript and that repeat no existing to-do.
    // Throws whatever `respond` throws.
    static QCoro::Task<FoundCommitments> findMissedCommitments(QString transcript, QString minutes,
                                                               SummaryContext context, Respond respond);
    // A quotation of three or more words found in the normalised transcript,
    // literally or 85 % of its words in order within a slightly longer stretch.
    static bool isQuoted(const QString& quotation, const QString& normalizedTranscript);
    // Lower case, letters and digits only, words joined by single spaces.
    static QString normalized(const QString& text);
    // At least 60 % of the smaller text's words (3+ characters) are shared.
    static bool similar(const QString& a, const QString& b);
    // Missing to-dos into the to-do section, unclear ones into their own
    // section after it.
    static QString merge(const FoundCommitments& found, const QString& minutes, const SummaryContext& context);
    // Owners at a line end that are default labels of speakers not in the
    // meeting (or the user, who did not speak) become the unassigned word.
    static QString removeAbsentAssignees(const QString& minutes, const SummaryContext& context);
    // Cuts notes a model appended after a horizontal rule below the minutes.
    static QString withoutTrailingNotes(const QString& text);

    // --- the pipeline ------------------------------------------------------------
    // One local request: system text, user text, reply limit in tokens.
    using LocalRespond = std::function<QCoro::Task<QString>(QString system, QString user, int maxTokens)>;
    using Converse = std::function<QCoro::Task<ClaudeClient::Reply>(
        QString system, QList<ClaudeClient::Turn> turns, int maxTokens, std::optional<QString> model,
        bool cacheSystem, std::optional<QString> apiKey)>;

    // What a run talks to. Every empty member means the real one; tests
    // replace some.
    struct Engines {
        Converse converse;                  // ClaudeClient::converse
        std::function<bool()> hasCloudRoute; // ClaudeClient::route() gives one
        std::function<QString()> localModelPath; // LocalLLMModel::fileURL()
        std::function<QFuture<DownloadResult>(ModelDownloader::Progress)> downloadLocalModel;
        // Loads the model at a path; the returned function holds the one
        // loaded instance, released with it. Throws LocalLLMError.
        std::function<QCoro::Task<LocalRespond>(QString path)> loadLocalModel;

        // Every member the real one. `localHooks` (tests only) go to each
        // local model the run loads.
        static Engines real(LocalLLM::TestHooks localHooks = {});
    };

    // Turns a transcript into minutes with the engine that can run. Throws
    // SummaryError, LocalLLMError, LocalModelDownloadError or the cloud
    // client's own errors. `progress` gets each step's text.
    static QCoro::Task<Result> summarize(QString transcript, SummaryContext context, SummaryEngine engine,
                                         std::shared_ptr<ClaudeUsageCollector> collector,
                                         std::function<void(QString)> progress, Engines engines = {});
    // The meeting type from the start of the transcript; general when the
    // reply names none or the request fails.
    static QCoro::Task<MeetingTemplate> classify(QString transcript, SummaryContext context, int characters,
                                                 Respond respond);
    // Whole lines, each ending in "\n", at most `size` characters a chunk
    // unless one line alone is longer; empty lines dropped.
    static QStringList chunks(const QString& text, qsizetype size);
};

} // namespace kavu
