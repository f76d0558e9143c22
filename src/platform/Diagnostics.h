#pragma once

#include <QByteArray>

#include <functional>
#include <optional>
#include <vector>

namespace kavu {

// A crash of an earlier run, as its marker recorded it.
struct CrashDiagnostic {
    std::optional<int> exceptionType;
    std::optional<int> signal;
    QByteArray json;
};

// A stretch of time in which the main thread did not answer.
struct HangDiagnostic {
    double seconds = 0;
    QByteArray json;
};

struct DiagnosticPayload {
    std::optional<std::vector<CrashDiagnostic>> crashes;
    std::optional<std::vector<HangDiagnostic>> hangs;
};

// Where crash and hang reports come from. Payloads may arrive on any thread.
class DiagnosticsService {
public:
    using Subscriber = std::function<void(std::vector<DiagnosticPayload>)>;
    virtual ~DiagnosticsService() = default;
    virtual void subscribe(Subscriber subscriber) = 0;
};

} // namespace kavu
