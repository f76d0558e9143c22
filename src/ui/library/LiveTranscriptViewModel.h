#pragma once

#include "records/Speaker.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantList>

#include <vector>

namespace kavu {

class AppModel;
class LiveLinesModel;

// The provisional text of the running recording: the newest live lines with
// their time and speaker, or the status text the live state calls for. It
// keeps no state of its own and re-reads the model on each published change.
class LiveTranscriptViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* model READ modelObject WRITE setModelObject NOTIFY inputChanged)
    Q_PROPERTY(QString meetingID READ meetingID WRITE setMeetingID NOTIFY inputChanged)
    Q_PROPERTY(int latest READ latest WRITE setLatest NOTIFY inputChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString shows READ showsName NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QVariantList rows READ rowsForDrawing NOTIFY changed)
    // The same rows as a list model that changes row by row, for drawing.
    Q_PROPERTY(QObject* lines READ linesObject CONSTANT)

public:
    // What stands under the label.
    enum class Shows { statusText, listening, lines };

    struct Row {
        QUuid id;
        QString time;    // the start, as a transcript timestamp
        Speaker speaker = Speaker::me();
        QString name;    // the meeting's label for the speaker
        QString text;
    };

    explicit LiveTranscriptViewModel(QObject* parent = nullptr);

    QObject* modelObject() const;
    void setModelObject(QObject* model);
    void setModel(AppModel* model);
    QString meetingID() const { return m_meetingID; }
    void setMeetingID(const QString& meetingID);
    // How many of the newest lines to show; 0 shows every line.
    int latest() const { return m_latest; }
    void setLatest(int latest);

    static QString label();
    Shows shows() const;
    QString showsName() const;
    // The text shown in place of lines ("off", "unavailable") or beside the
    // spinner ("waiting" without lines); empty when lines show.
    QString statusText() const;
    QString missingModelText() const;
    bool modelOnDisk() const;
    // The lines shown, oldest first.
    std::vector<Row> rows() const;
    QVariantList rowsForDrawing() const;
    LiveLinesModel* lines() const { return m_lines; }

signals:
    void inputChanged();
    void changed();

private:
    QObject* linesObject() const;

    QPointer<AppModel> m_model;
    LiveLinesModel* m_lines;
    QString m_meetingID;
    int m_latest = 0;
};

} // namespace kavu
