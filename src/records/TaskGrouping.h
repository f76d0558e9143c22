#pragma once

#include "platform/LanguageServices.h"
#include "records/ActionItem.h"

#include <QSet>
#include <QString>

#include <vector>

namespace kavu {

// Finds to-dos that came back, in other words, in later meetings. Computed
// afresh on every call; nothing is stored.
class TaskGrouping {
public:
    struct Group {
        ActionItem head;
        std::vector<ActionItem> others;

        QString id() const { return head.id(); }
        friend bool operator==(const Group&, const Group&) = default;
    };

    // Each item joins the first earlier head it matches, else becomes a head.
    static std::vector<Group> groups(const std::vector<ActionItem>& items, const QSet<QString>& notSame,
                                     const QSet<QString>& sameAs,
                                     const LanguageServices& language = LanguageServices::system());

    // The two task keys in ascending order joined by "⇄"; the same for both orders.
    static QString pairKey(const QString& a, const QString& b);

    // Forgets the loaded embedding models.
    static void clearCache();
};

} // namespace kavu
