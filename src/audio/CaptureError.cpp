/*
 * The last branch of the visitor picks the MicrophoneError overload: as an exact match it wins
 * over converting the value back into a CaptureError, which would recurse.
 */
#include "CaptureError.h"

#include "foundation/AppLanguage.h"

namespace kavu {

QString describe(MicrophoneError)
{
    return kavu::tr("No hay ningún micrófono disponible.");
}

QString describe(const CaptureError& error)
{
    return std::visit(
        [](const auto& e) -> QString {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, FileError>)
                return e.message;
            else if constexpr (std::is_same_v<T, AudioServerError>)
                return e.description();
            else
                return describe(e);
        },
        error);
}

} // namespace kavu
