#pragma once

#include <QFuture>
#include <QString>

#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace kavu {

// A failure of the local model, worded for the user.
class LocalLLMError : public std::exception {
public:
    explicit LocalLLMError(QString message);
    const QString& message() const { return m_message; }
    QString localizedDescription() const { return m_message; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A GGUF chat model run in-process through llama.cpp. Requests run one at a
// time on the model's own worker thread, never on the caller's.
class LocalLLM {
public:
    using Loaded = std::expected<std::shared_ptr<LocalLLM>, LocalLLMError>;
    using Reply = std::expected<QString, LocalLLMError>;

    // Loads the model and makes its 16k-token context, off the caller's thread.
    static QFuture<Loaded> load(const QString& modelPath);

    // One single-turn chat completion, trimmed at both ends.
    QFuture<Reply> respond(const QString& system, const QString& user, int maxTokens);

    // Where one request's time went.
    struct Timing {
        int promptTokens = 0;
        double promptSeconds = 0;
        int replyTokens = 0;
        double replySeconds = 0;
        int threads = 0; // at the reply's end
    };

    // Tests and benchmarks only, for the requests made after it.
    struct TestHooks {
        std::optional<uint32_t> seed;  // in place of fresh randomness
        std::optional<int> threads;    // in place of the processors left free, at most all but two
        std::function<void()> onRequest; // runs on the worker as a request starts
        std::function<void(const Timing&)> onTiming; // runs on the worker after a reply
    };
    void setTestHooks(TestHooks hooks);

    ~LocalLLM();
    LocalLLM(const LocalLLM&) = delete;
    LocalLLM& operator=(const LocalLLM&) = delete;

private:
    LocalLLM();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace kavu
