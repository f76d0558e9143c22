#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kavu {

class Account;
class AppModel;

// The first-run window's flow: which step shows, the footer's buttons and
// download status, the move between steps and the end of the onboarding.
// View state only; settings and actions belong to the application model.
class OnboardingView : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY modelChanged)
    Q_PROPERTY(QObject* account READ accountObject WRITE setAccountObject NOTIFY accountChanged)
    Q_PROPERTY(int step READ step NOTIFY stepChanged)
    Q_PROPERTY(bool permissionsReady READ permissionsReady WRITE setPermissionsReady NOTIFY permissionsReadyChanged)
    Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY footerChanged)
    Q_PROPERTY(bool showsFooter READ showsFooter NOTIFY stepChanged)
    Q_PROPERTY(bool showsBack READ showsBack NOTIFY stepChanged)
    Q_PROPERTY(bool showsSkip READ showsSkip NOTIFY footerChanged)
    Q_PROPERTY(QVariantMap downloadStatus READ downloadStatus NOTIFY footerChanged)

public:
    enum Step { welcome = 0, about = 1, permissions = 2, claude = 3, done = 4 };
    Q_ENUM(Step)

    explicit OnboardingView(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QObject* accountObject() const;
    void setAccountObject(QObject* account);
    void setAccount(Account* account);

    int step() const { return m_step; }
    bool permissionsReady() const { return m_permissionsReady; }
    void setPermissionsReady(bool ready);

    QString primaryTitle() const { return m_primaryTitle; }
    bool showsFooter() const { return m_step != done; }
    bool showsBack() const { return m_step != welcome; }
    // "Omitir por ahora" takes the primary button's place.
    bool showsSkip() const { return m_step == permissions && !m_permissionsReady; }
    // {kind: "none" | "error" | "progress", fraction, text}.
    // Whether the model is on disk asks the file system: worked out once per change.
    QVariantMap downloadStatus() const { return m_downloadStatus; }
    // Times the footer's state was derived.
    quint64 derivations() const { return m_derivations; }

    // The content came on screen: the transcription model starts downloading.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void retryDownload();
    // Something the footer reads outside the model changed (a saved key):
    // the keyring is read again on the next redraw, not on every one.
    Q_INVOKABLE void refresh()
    {
        m_savedKey.reset();
        deriveFooter();
    }
    Q_INVOKABLE void move(int delta);
    // Ends the onboarding; true also starts the 30 s test recording and
    // opens the library window.
    Q_INVOKABLE void finish(bool testRecording);

signals:
    void modelChanged();
    void accountChanged();
    void stepChanged();
    void permissionsReadyChanged();
    void footerChanged();
    // The window closes, and the library window opens; the window acts on them.
    void closeRequested();
    void libraryRequested();

private:
    // Whether the keyring holds the user's own key; a locked keyring can
    // block a read, and the footer redraws many times a second.
    std::optional<bool> m_savedKey;
    quint64 m_derivations = 0;
    QString m_primaryTitle;
    QVariantMap m_downloadStatus;
    void deriveFooter();
    QPointer<AppModel> m_model;
    QPointer<Account> m_account;
    int m_step = welcome;
    bool m_permissionsReady = true;
};

} // namespace kavu
