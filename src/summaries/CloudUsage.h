#pragma once

#include "records/ClaudeUsage.h"

#include <QJsonObject>
#include <QMutex>
#include <QString>

namespace kavu {

// The usage of one Messages reply: its token counts priced for the model
// that answered (or, when the reply names none, the stored choice).
ClaudeUsage claudeUsage(const QJsonObject& response);

// The cost in US dollars, in the interface locale, three fraction digits.
QString formattedCost(const ClaudeUsage& usage);

// Totals the usage of every cloud call of one job, from any thread.
class ClaudeUsageCollector {
public:
    void add(const ClaudeUsage& usage);
    ClaudeUsage total() const;

private:
    mutable QMutex m_lock;
    ClaudeUsage m_total;
};

} // namespace kavu
