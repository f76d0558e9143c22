#pragma once

#include "platform/LanguageServices.h"
#include "records/ActionItem.h"
#include "records/ClaudeUsage.h"
#include "records/Meeting.h"
#include "summaries/ClaudeClient.h"
#include "summaries/FollowUp.h"

#include <QString>
#include <QStringList>

#include <qcorotask.h>

#include <memory>
#include <vector>

namespace kavu {

// Drafts the follow-up sent after a meeting: by the cloud model in the
// language the meeting was held in, or without any model from a fixed phrase
// table. Stateless apart from that table.
class FollowUpWriter {
public:
    FollowUpWriter() = delete;

    struct CloudDraft {
        FollowUp draft;
        ClaudeUsage usage;
    };

    // The language code of what was said ("es", "pt", "fr", ...); without a
    // transcript or a recognised language, the interface language ("en" or
    // "es").
    static QString language(const Meeting& meeting, const LanguageServices& services = LanguageServices::system());

    // Asks the cloud model for the draft. `summary` is the minutes prepared
    // for drafting; name, role and invitees may be empty. Throws whatever the
    // cloud client throws, CloudCancelled once `cancellation` is cancelled.
    // `services` is only read before the call is sent.
    static QCoro::Task<CloudDraft> cloud(Meeting meeting, QString summary, FollowUp::Format format, QString userName,
                                         QString userRole, QStringList invitees,
                                         const LanguageServices& services = LanguageServices::system(),
                                         std::shared_ptr<CloudCancellation> cancellation = nullptr);

    // The draft made from the phrase table, the minutes' decisions and the
    // given to-dos, in their order. Never fails.
    static FollowUp local(const Meeting& meeting, FollowUp::Format format, const QString& userName,
                          const std::vector<ActionItem>& items,
                          const LanguageServices& services = LanguageServices::system());

private:
    struct Phrases;
    static const Phrases& phrases(const QString& code);
    static FollowUp parse(const QString& reply, FollowUp::Format format);
    static QStringList decisions(const QString& minutes);
};

} // namespace kavu
