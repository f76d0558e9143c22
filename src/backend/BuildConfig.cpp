/*
 * Gathers the values the build passes as preprocessor definitions into one BuildConfig. A
 * definition the build omits falls back to an empty text, or to 0 for e-mail sign-in.
 */
#include "BuildConfig.h"

#ifndef KAVU_BUILT_VERSION
#define KAVU_BUILT_VERSION ""
#endif
#ifndef KAVU_BUILT_BUILD_NUMBER
#define KAVU_BUILT_BUILD_NUMBER ""
#endif
#ifndef KAVU_BUILT_BACKEND_URL
#define KAVU_BUILT_BACKEND_URL ""
#endif
#ifndef KAVU_BUILT_BACKEND_KEY
#define KAVU_BUILT_BACKEND_KEY ""
#endif
#ifndef KAVU_BUILT_SITE_URL
#define KAVU_BUILT_SITE_URL ""
#endif
#ifndef KAVU_BUILT_EMAIL_SIGN_IN
#define KAVU_BUILT_EMAIL_SIGN_IN 0
#endif

namespace kavu {

const BuildConfig& BuildConfig::current()
{
    // Initialised by position, so the values must keep the field order of BuildConfig.
    static const BuildConfig config{QStringLiteral(KAVU_BUILT_BACKEND_URL), QStringLiteral(KAVU_BUILT_BACKEND_KEY),
                                    KAVU_BUILT_EMAIL_SIGN_IN != 0, QStringLiteral(KAVU_BUILT_VERSION),
                                    QStringLiteral(KAVU_BUILT_BUILD_NUMBER), QStringLiteral(KAVU_BUILT_SITE_URL)};
    return config;
}

} // namespace kavu
