#include "AppModel.h"

#include "foundation/Log.h"

namespace kavu {

QStringList AppModel::liveAssetLanguages(const QString& language)
{
    QStringList codes{QStringLiteral("es"), QStringLiteral("en")};
    if (language != u"auto" && !codes.contains(language))
        codes.append(language);
    return codes;
}

void AppModel::installLiveAssets()
{
    // Live text runs on whisper's multilingual model, one file for every
    // language; there is nothing per language to install here.
    logLine(QStringLiteral("texto en vivo: el modelo de whisper cubre %1").arg(liveAssetLanguages(m_language).join(u", ")));
}

} // namespace kavu
