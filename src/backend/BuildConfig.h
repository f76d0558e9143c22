#pragma once

#include <QString>

namespace kavu {

// What the build itself says about the backend; an empty text means unset.
struct BuildConfig {
    QString backendURL;
    QString backendKey;
    bool emailSignIn = false;
    QString version{};     // the project's version
    QString buildNumber{}; // grows with every build
    QString siteURL{};     // the maker's web site, ending in "/"


    static const BuildConfig& current();
};

} // namespace kavu
