#pragma once

#include <QUrl>

#include <vector>

namespace kavu {

// Opens an address in the desktop's browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when the browser could not be started.
    virtual bool open(const QUrl& url) = 0;
};

// xdg-open, started detached with the address as its only argument.
class XdgUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override;
};

// Remembers what it was asked to open; for tests.
class FakeUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override
    {
        opened.push_back(url);
        return succeeds;
    }
    std::vector<QUrl> opened;
    bool succeeds = true;
};

} // namespace kavu
