#pragma once

#include <functional>
#include <memory>

namespace kavu {

class AppModel;

// The pre-meeting brief scheduler of the insights layer.
class BriefScheduler {
public:
    virtual ~BriefScheduler() = default;
    // Its timer, its calendar observer and a first pass; once at start-up.
    virtual void start() = 0;
    // One more pass, after the running one if any; returns at once.
    virtual void refresh() = 0;
};

// The weekly digest scheduler of the insights layer.
class DigestScheduler {
public:
    virtual ~DigestScheduler() = default;
    virtual void start() = 0;
    // One scheduling pass as a main-thread task; returns at once.
    virtual void refresh() = 0;
};

// Makers given to the model; each is called on first use with the model,
// which the scheduler must hold weakly (a QPointer).
using BriefSchedulerMaker = std::function<std::unique_ptr<BriefScheduler>(AppModel&)>;
using DigestSchedulerMaker = std::function<std::unique_ptr<DigestScheduler>(AppModel&)>;

} // namespace kavu
