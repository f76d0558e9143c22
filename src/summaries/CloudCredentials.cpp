/*
 * Keeps one process-wide credentials object in a slot under a mutex; the lock covers only the
 * slot, and the raw pointer handed out by shared() carries no ownership.
 */
#include "CloudCredentials.h"

#include <QMutex>

namespace kavu {

namespace {
QMutex& sharedMutex()
{
    static QMutex mutex;
    return mutex;
}
std::shared_ptr<CloudCredentials>& sharedSlot()
{
    static std::shared_ptr<CloudCredentials> slot;
    return slot;
}
} // namespace

CloudCredentials* CloudCredentials::shared()
{
    QMutexLocker lock(&sharedMutex());
    return sharedSlot().get();
}

void CloudCredentials::setShared(std::shared_ptr<CloudCredentials> credentials)
{
    QMutexLocker lock(&sharedMutex());
    sharedSlot() = std::move(credentials);
}

} // namespace kavu
