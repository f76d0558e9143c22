#pragma once

#include <QCoroTask>

namespace kavu {

// Permission to record the microphone. A desktop session asks no
// per-application consent: the desktop layer grants at once, and a missing
// or silent source is the capture's own error.
class MicrophoneAccess {
public:
    virtual ~MicrophoneAccess() = default;
    virtual QCoro::Task<bool> request() = 0;
};

class DesktopMicrophoneAccess final : public MicrophoneAccess {
public:
    QCoro::Task<bool> request() override { co_return true; }
};

} // namespace kavu
