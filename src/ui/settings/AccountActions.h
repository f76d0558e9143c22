#pragma once

#include "backend/Account.h"

#include <QCoroTask>

namespace kavu {

class AppModel;

// Every sign-in and sign-out of the screens goes through here, so the
// summary engine follows the account the same way everywhere.
namespace AccountActions {

// Browser sign-in; on success reports "signed_in" with the provider and
// chooses the cloud engine. A failure leaves its text on the account.
QCoro::Task<void> signIn(AppModel& model, Account& account, Account::Provider provider);
// Signs out at once; a chosen cloud engine falls back to automatic when no
// cloud route is left.
void signOut(AppModel& model, Account& account);

} // namespace AccountActions

// Pages of the maker's web site in the interface language.
namespace KavuLinks {

// The site's root address, ending in "/" (a build setting).
QString siteRoot();
QUrl page(const QString& englishPath, const QString& spanishPath);
QUrl terms();
QUrl privacy();

} // namespace KavuLinks

} // namespace kavu
