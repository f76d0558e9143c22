#pragma once

#include <QString>

#include <exception>

namespace kavu {

// The user-facing text of an error thrown by a lower layer.
QString errorText(const std::exception& error);
// The text of whatever was thrown.
QString errorText(std::exception_ptr error);

} // namespace kavu
