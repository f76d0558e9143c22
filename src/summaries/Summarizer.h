#pragma once

#include "SummaryContext.h"
#include "records/ClaudeUsage.h"
#include "records/MeetingTemplate.h"

#include <QString>

#include <map>
#include <optional>

namespace kavu {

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
};

} // namespace kavu
