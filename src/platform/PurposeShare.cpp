/*
 * Offers a text to Purpose's export plugins and runs the chosen one. targets() and share() each
 * build a fresh model from the text, so a target is carried between them by its plugin id and not
 * by its row. Both accept only plugins whose configuration is ready with the text alone.
 */
#include "platform/PurposeShare.h"

#include "foundation/Log.h"

#include <Purpose/AlternativesModel>
#include <Purpose/Configuration>
#include <Purpose/Job>

#include <QJsonArray>
#include <QJsonObject>

#include <memory>

namespace kavu {

namespace {

// Purpose's form of one plain-text item: the text itself stands where a
// file's address would, and the type tells the plugins what it is.
std::unique_ptr<Purpose::AlternativesModel> alternatives(const QString& text)
{
    auto model = std::make_unique<Purpose::AlternativesModel>();
    model->setPluginType(QStringLiteral("Export"));
    model->setInputData(QJsonObject{{QStringLiteral("urls"), QJsonArray{text}},
                                    {QStringLiteral("mimeType"), QStringLiteral("text/plain")}});
    return model;
}

QString pluginID(const Purpose::AlternativesModel& model, int row)
{
    return model.data(model.index(row), Purpose::AlternativesModel::PluginIdRole).toString();
}

} // namespace

std::vector<ShareTarget> PurposeShare::targets(const QString& text)
{
    const auto model = alternatives(text);
    std::vector<ShareTarget> found;
    for (int row = 0; row < model->rowCount(); ++row) {
        // A plugin that needs more than the text (a device, an account)
        // brings a form of its own that this menu has no place for.
        std::unique_ptr<Purpose::Configuration> configuration(model->configureJob(row));
        if (!configuration || !configuration->isReady())
            continue;
        const QModelIndex index = model->index(row);
        found.push_back({pluginID(*model, row),
                         model->data(index, Purpose::AlternativesModel::ActionDisplayRole).toString(),
                         model->data(index, Purpose::AlternativesModel::IconNameRole).toString()});
    }
    return found;
}

// Reports through `done`, which gets no value on success and a message on failure. An unknown or
// unready target is reported before this returns, a started job when it finishes; an empty `done`
// is allowed.
void PurposeShare::share(const QString& targetID, const QString& text,
                         std::function<void(std::optional<QString>)> done)
{
    const auto report = [&done](std::optional<QString> error) {
        if (error)
            logLine(QStringLiteral("share failed: ") + *error);
        if (done)
            done(std::move(error));
    };
    std::unique_ptr<Purpose::AlternativesModel> model = alternatives(text);
    int row = 0;
    // Ends at rowCount() when no plugin has this id, for instance because it went away since the
    // menu was filled.
    while (row < model->rowCount() && pluginID(*model, row) != targetID)
        ++row;
    if (row == model->rowCount())
        return report(QStringLiteral("no share target named ") + targetID);
    Purpose::Configuration* configuration = model->configureJob(row);
    if (!configuration || !configuration->isReady()) {
        delete configuration;
        return report(QStringLiteral("the share target ") + targetID + QStringLiteral(" needs more than the text"));
    }
    // Has to be set before createJob(), which decides by it how the plugin runs.
    configuration->setUseSeparateProcess(false);
    Purpose::Job* job = configuration->createJob();
    if (!job) {
        delete configuration;
        return report(QStringLiteral("the share target ") + targetID + QStringLiteral(" could not start"));
    }
    // The model and its configuration live as long as the job runs.
    Purpose::AlternativesModel* kept = model.release();
    // From here the handler owns the model and the configuration, and it holds its own copy of
    // `done` because share() has long returned. Both objects go through deleteLater(), since the
    // job that uses them is still in the middle of emitting its result.
    QObject::connect(job, &KJob::result, job, [kept, configuration, done](KJob* finished) {
        std::optional<QString> error;
        if (finished->error())
            error = finished->errorString();
        if (error)
            logLine(QStringLiteral("share failed: ") + *error);
        if (done)
            done(error);
        configuration->deleteLater();
        kept->deleteLater();
    });
    job->start();
}

PurposeShare& PurposeShare::shared()
{
    static PurposeShare share;
    return share;
}

} // namespace kavu
