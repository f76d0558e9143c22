#pragma once

#include <QString>

#include <optional>

namespace kavu {

// What the library window is asked to show.
struct LibraryShowRequest {
    std::optional<QString> seriesKey;
    std::optional<QString> meetingID;
    bool openTask = false;

    friend bool operator==(const LibraryShowRequest&, const LibraryShowRequest&) = default;
};

// The shell's library window: keeps the request as its pending one and tells
// an open library view to take it.
class LibraryShowRequests {
public:
    virtual ~LibraryShowRequests() = default;
    virtual void show(const LibraryShowRequest& request) = 0;
};

} // namespace kavu
