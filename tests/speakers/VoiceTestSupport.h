/*
 * Test helpers for voice code: a capture of Qt log messages that lasts as long as its object, and
 * small float vectors for comparisons. The captured lines sit in one static list, so a second
 * capture started while another lives empties the list for both.
 */
#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

// Collects the "Kavu: " log lines written while it lives.
class LogCapture {
public:
    LogCapture() { s_lines.clear(); m_previous = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }
    qsizetype count(const QString& prefix) const
    {
        return std::count_if(s_lines.begin(), s_lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }

private:
    // Keeps messages of every severity and passes none on to the previous handler; count() then
    // filters by prefix.
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines << message; }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// A unit vector of 8 with the given components, the rest in axis `rest`.
inline std::vector<float> vec(std::initializer_list<std::pair<size_t, float>> parts, size_t rest)
{
    std::vector<float> v(8, 0.0f);
    float sum = 0;
    for (const auto& [i, x] : parts) {
        v[i] = x;
        sum += x * x;
    }
    // With {0, 0.6} given, the rest is sqrt(1 - 0.36) = 0.8. Squares summing above 1 leave 0 here.
    v[rest] = std::sqrt(std::max(0.0f, 1.0f - sum));
    return v;
}

inline std::vector<float> axis(size_t i, size_t size = 4)
{
    std::vector<float> v(size, 0.0f);
    v[i] = 1.0f;
    return v;
}
