#pragma once

// The onboarding's view models over a real application model on a
// temporary data folder, fakes for the desktop services, an in-memory
// keyring and the loopback stand-ins for the backend, the cloud model and
// the model downloads.

#include "summaries/LoopbackCloud.h"
#include "model/ModelTestSupport.h"
#include "backend/FakeBackend.h"
#include "backend/FakeSecretBackend.h"
#include "models/ModelServer.h"
#include "summaries/FakeHttpServer.h"

#include "backend/Account.h"
#include "backend/KeychainStore.h"
#include "foundation/AppLanguage.h"
#include "models/WhisperModel.h"
#include "platform/UrlOpener.h"
#include "summaries/ClaudeClient.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>

namespace kavu::test {

// Opens the model's published download and processing state to the tests.
class OnboardingTestModel final : public AppModel {
public:
    using AppModel::AppModel;
    using AppModel::m_isProcessing;
    using AppModel::m_isStartingRecording;
    using AppModel::m_recordingID;
    using AppModel::setDownloadProgress;
    using AppModel::setPreparingModel;

    void failDownload(const QString& error) { setPreparingModel(false, error); }
};

class OnboardingFixture : public RecordingFixture {
protected:
    void SetUp() override
    {
        RecordingFixture::SetUp();
        network.setProxy(QNetworkProxy::NoProxy);
        removeModels();
        savedRepository = WhisperModel::repository();
        // A download asked for fails against a server that answers nothing.
        WhisperModel::setRepository({downloads.host(), QStringLiteral("owner")});
        KeychainStore::setBackendForTesting(&keyring);
        KeychainStore::resetCacheForTesting();
        useCloudEndpoint(cloud.url(QStringLiteral("/v1/messages")));
        AppLanguage::setCurrent(AppLanguage::spanish);
    }
    void TearDown() override
    {
        // Downloads are shared by the process: one left running would meet
        // the next test's preparation of the same file.
        if (model) {
            QDeadlineTimer deadline(15000);
            while (model->isPreparingModel() && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        model.reset();
        ownKeyAccount.reset();
        backendAccount.reset();
        ClaudeClient::setOptions({});
        KeychainStore::setBackendForTesting(nullptr);
        KeychainStore::resetCacheForTesting();
        WhisperModel::setRepository(savedRepository);
        removeModels();
        AppLanguage::setCurrent(AppLanguage::spanish);
        RecordingFixture::TearDown();
    }

    OnboardingTestModel& makeOnboardingModel()
    {
        auto env = environment();
        if (cloudRoute)
            env.hasCloudRoute = [this] { return *cloudRoute; };
        model = std::make_unique<OnboardingTestModel>(std::move(env));
        return *model;
    }

    // An account of a build without a backend.
    Account& noBackend()
    {
        ownKeyAccount = std::make_unique<Account>(std::nullopt, &network, clock, opener, &telemetry);
        return *ownKeyAccount;
    }
    // An account of a build with a backend; signed in when a session is stored.
    Account& withBackend(bool signedIn = false)
    {
        if (signedIn) {
            const Account::Session session{QStringLiteral("access"), QStringLiteral("refresh"),
                                           clock.now().addSecs(3600), QStringLiteral("ana@example.com"),
                                           QStringLiteral("Ana")};
            keyring.items[KeychainStore::sessionAccount] = session.toStoredJson();
            KeychainStore::resetCacheForTesting();
        }
        backendAccount = std::make_unique<Account>(Account::Config{backend.url(), QStringLiteral("pk-test")}, &network,
                                                   clock, opener, &telemetry);
        return *backendAccount;
    }

    // The model files live in the process's data folder, shared by the tests.
    static void removeModels()
    {
        for (const WhisperModel& whisper : WhisperModel::allCases())
            QFile::remove(whisper.fileURL());
        QFile::remove(WhisperModel::vadFileURL());
    }
    // Puts the files of a whisper model on disk, as a finished download would.
    static void placeModel(WhisperModel whisper)
    {
        for (const QString& path : {whisper.fileURL(), WhisperModel::vadFileURL()}) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("model");
        }
    }

    WhisperModel::Repository savedRepository;
    ModelServer downloads;
    FakeSecretBackend keyring;
    FakeBackend backend;
    FakeHttpServer cloud;
    QNetworkAccessManager network;
    FakeUrlOpener opener;
    std::unique_ptr<Account> ownKeyAccount;
    std::unique_ptr<Account> backendAccount;
    std::unique_ptr<OnboardingTestModel> model;
    // Whether summaries have a cloud route; absent: the real answer (none
    // without a key or a session).
    std::optional<bool> cloudRoute;
};

} // namespace kavu::test
