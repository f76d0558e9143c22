#pragma once

#include "summaries/FollowUp.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kavu {

class AppModel;
class CloudCancellation;
class Pasteboard;
class ShareService;

// The follow-up sheet of one meeting: the draft of each format fetched from
// the application model, the user's edits handed back to it, and the copy
// and mail actions. The fetch of a format belongs to the sheet: a switch or
// closing cancels it and a late draft is dropped.
class FollowUpViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY changed)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY changed)
    Q_PROPERTY(QString formatRaw READ formatRaw WRITE setFormatRaw NOTIFY changed)
    Q_PROPERTY(int formatIndex READ formatIndex NOTIFY changed)
    Q_PROPERTY(bool isEmail READ isEmail NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool copied READ copied NOTIFY changed)
    Q_PROPERTY(bool hasDraft READ hasDraft NOTIFY changed)
    Q_PROPERTY(bool canShare READ canShare NOTIFY changed)
    Q_PROPERTY(QString subject READ subject WRITE setSubject NOTIFY draftChanged)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY draftChanged)
    Q_PROPERTY(bool cloudFailed READ cloudFailed NOTIFY changed)
    // The draft was made on the computer because Kavu has no way to the
    // cloud models: the sheet says so and offers the settings.
    Q_PROPERTY(bool localOnly READ localOnly NOTIFY changed)
    Q_PROPERTY(bool creditOn READ creditOn NOTIFY changed)
    Q_PROPERTY(QString creditCaption READ creditCaption CONSTANT)
    Q_PROPERTY(QString languageLine READ languageLine NOTIFY changed)

public:
    using Fetch = std::function<QCoro::Task<std::optional<FollowUp>>(QString meetingID, FollowUp::Format,
                                                                      std::shared_ptr<CloudCancellation>)>;

    explicit FollowUpViewModel(QObject* parent = nullptr);
    ~FollowUpViewModel() override;

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& id);

    // Outside parts; tests hand in their own. Empty: the model's fetch, the
    // process-wide pasteboard, the desktop's share menu and URL handler.
    void setFetch(Fetch fetch) { m_fetch = std::move(fetch); }
    void setPasteboard(Pasteboard* pasteboard) { m_pasteboard = pasteboard; }
    void setShareService(ShareService* share)
    {
        m_share = share;
        m_shareReady.reset();
        emit changed();
    }
    void setOpenUrl(std::function<bool(const QUrl&)> open) { m_openUrl = std::move(open); }

    // The stored "followUpFormat"; the current format is `message` only for
    // "message", every other text counts as e-mail.
    QString formatRaw() const;
    void setFormatRaw(const QString& raw);
    FollowUp::Format format() const;
    // 0 e-mail, 1 message, -1 for a stored text that is neither.
    int formatIndex() const;
    bool isEmail() const { return format() == FollowUp::Format::email; }

    bool loading() const { return m_loading; }
    bool copied() const { return m_copied; }
    bool hasDraft() const { return m_drafts.contains(format()); }
    // A draft and at least one of the desktop's targets ready for text;
    // which targets are ready does not depend on the text, so it is asked once.
    bool canShare() const;
    std::optional<FollowUp> draft() const;
    QString subject() const;
    void setSubject(const QString& subject);
    QString body() const;
    void setBody(const QString& body);
    bool cloudFailed() const;
    bool localOnly() const;
    // Kavu's settings at the cloud model's rows (the own key or the sign-in).
    Q_INVOKABLE void openCloudSettings();

    bool creditOn() const;
    static QString creditCaption();
    // The credit suffix: two line breaks, an em dash, a space and the credit.
    static QString creditSuffix();
    QString languageLine() const;
    // The language's name in the interface locale, or the code itself.
    static QString languageName(const QString& code, const QLocale& locale);

    // What copy and share hand out: the draft's text for the format and the
    // credit suffix when the credit is on.
    QString textToSend() const;
    // "mailto:?subject=…&body=…", each value percent-encoded in UTF-8
    // except the unreserved characters.
    static QUrl mailLink(const QString& subject, const QString& body);

    // The first fetch, when the sheet is shown.
    Q_INVOKABLE void start();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void openInMail();
    // "Compartir…" pressed: where the text to send can go, as maps of "id",
    // "name" and "icon". Counts the press, whether or not the user shares.
    Q_INVOKABLE QVariantList openShare();
    // A target of the menu chosen: hands it the text to send as it stands.
    Q_INVOKABLE void share(const QString& targetID);
    // Closing the sheet: the running fetch is cancelled.
    Q_INVOKABLE void close();

signals:
    void changed();
    void draftChanged();

private:
    void load();
    QCoro::Task<> fetchDraft(quint64 run, FollowUp::Format format, std::shared_ptr<CloudCancellation> cancellation);
    void cancelRun();
    void edit(const std::function<void(FollowUp&)>& change);

    QPointer<AppModel> m_model;
    QString m_meetingID;
    Fetch m_fetch;
    ShareService* shareService() const;

    Pasteboard* m_pasteboard = nullptr;
    ShareService* m_share = nullptr;
    mutable std::optional<bool> m_shareReady;
    std::function<bool(const QUrl&)> m_openUrl;
    std::map<FollowUp::Format, FollowUp> m_drafts;
    bool m_loading = false;
    bool m_copied = false;
    bool m_started = false;
    quint64 m_run = 0;
    std::shared_ptr<CloudCancellation> m_cancellation;
};

} // namespace kavu
