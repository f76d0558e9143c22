/*
 * Decides whether a recording's live area shows transcript lines, a listening notice or a status
 * text, and supplies the content for each. The answers are computed from the AppModel at every
 * read, and shows() is the decision that rows() and the waiting text follow. Setters emit
 * inputChanged, which is forwarded to changed together with the AppModel's own signals. Every
 * changed then rebuilds the rows and hands them to the list model that QML draws.
 */
#include "LiveTranscriptViewModel.h"

#include "model/AppModel.h"
#include "model/Processing.h"
#include "models/WhisperModel.h"
#include "records/MeetingStore.h"
#include "ui/library/LiveLinesModel.h"
#include "ui/library/SpeakerPalette.h"

#include <QCoreApplication>
#include <QVariantMap>

namespace kavu {

namespace {

QString kavuText(const char* text)
{
    return QCoreApplication::translate("Kavu", text);
}

} // namespace

LiveTranscriptViewModel::LiveTranscriptViewModel(QObject* parent)
    : QObject(parent), m_lines(new LiveLinesModel(this))
{
    connect(this, &LiveTranscriptViewModel::inputChanged, this, &LiveTranscriptViewModel::changed);
    // The full list is built each time; LiveLinesModel::update() reduces it to the rows that
    // differ.
    connect(this, &LiveTranscriptViewModel::changed, this, [this] { m_lines->update(rows()); });
}

QObject* LiveTranscriptViewModel::linesObject() const
{
    return m_lines;
}

QObject* LiveTranscriptViewModel::modelObject() const
{
    return m_model.data();
}

void LiveTranscriptViewModel::setModelObject(QObject* model)
{
    // An object of another type casts to null, which clears the model just as passing null does.
    setModel(qobject_cast<AppModel*>(model));
}

void LiveTranscriptViewModel::setModel(AppModel* model)
{
    if (model == m_model)
        return;
    // Without this the old model would go on triggering changed, and setting it again later would
    // connect everything twice.
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (model) {
        connect(model, &AppModel::liveLinesChanged, this, &LiveTranscriptViewModel::changed);
        connect(model, &AppModel::liveStateChanged, this, &LiveTranscriptViewModel::changed);
        // Names given to speakers during the recording arrive with the store.
        connect(model, &AppModel::changed, this, &LiveTranscriptViewModel::changed);
        connect(model, &AppModel::userNameChanged, this, &LiveTranscriptViewModel::changed);
        // A download that ends or fails changes what the missing model says.
        connect(model, &AppModel::isPreparingModelChanged, this, &LiveTranscriptViewModel::changed);
        connect(model, &AppModel::modelPreparationErrorChanged, this, &LiveTranscriptViewModel::changed);
    }
    // Emitted for a null model too: rows() then returns nothing and the list model is emptied.
    emit inputChanged();
}

void LiveTranscriptViewModel::setMeetingID(const QString& meetingID)
{
    if (meetingID == m_meetingID)
        return;
    m_meetingID = meetingID;
    emit inputChanged();
}

void LiveTranscriptViewModel::setLatest(int latest)
{
    // Negative limits become 0, which rows() takes as no limit, so going from 0 to -3 is no
    // change.
    latest = std::max(latest, 0);
    if (latest == m_latest)
        return;
    m_latest = latest;
    emit inputChanged();
}

QString LiveTranscriptViewModel::label()
{
    return kavuText("En vivo · borrador. Al terminar se separa por persona y se corrige.");
}

LiveTranscriptViewModel::Shows LiveTranscriptViewModel::shows() const
{
    // No model counts as off, so the cases below that read m_model are reached only when there is
    // one.
    const AppModel::LiveState state = m_model ? m_model->liveState() : AppModel::LiveState::off;
    switch (state) {
    case AppModel::LiveState::off:
    case AppModel::LiveState::unavailable:
        return Shows::statusText;
    case AppModel::LiveState::waiting:
        // Lines that already exist are shown even while the state still says waiting.
        if (!m_model->liveLines().empty())
            return Shows::lines;
        // Without the model nothing will be heard: say so instead of listening.
        return modelOnDisk() ? Shows::listening : Shows::statusText;
    case AppModel::LiveState::live:
        return Shows::lines;
    }
    // Only a value outside the listed states gets here.
    return Shows::statusText;
}

// A new Shows value needs a case here too, or it reads as a null string.
QString LiveTranscriptViewModel::showsName() const
{
    switch (shows()) {
    case Shows::statusText: return QStringLiteral("statusText");
    case Shows::listening: return QStringLiteral("listening");
    case Shows::lines: return QStringLiteral("lines");
    }
    return {};
}

QString LiveTranscriptViewModel::statusText() const
{
    const AppModel::LiveState state = m_model ? m_model->liveState() : AppModel::LiveState::off;
    switch (state) {
    case AppModel::LiveState::off:
        // Live transcription exists on every desktop, so the switched-off text always applies.
        return kavuText("La transcripción en vivo está apagada (Ajustes › Avanzado). Se hará al terminar.");
    case AppModel::LiveState::unavailable:
        // The missing model is checked first; otherwise the text would blame the language for it.
        if (!modelOnDisk())
            return missingModelText();
        return kavuText("La transcripción en vivo no está disponible para este idioma. Se hará al terminar.");
    case AppModel::LiveState::waiting:
        // Asks shows() again so that the text agrees with the kind shown; when waiting already has
        // lines, the text is empty.
        if (shows() == Shows::listening)
            return kavuText("Escuchando… El texto aparece cuando Kavu reconoce el idioma, tras unos segundos de conversación.");
        if (shows() == Shows::statusText)
            return missingModelText();
        return {};
    case AppModel::LiveState::live:
        return {};
    }
    return {};
}

// Reads m_model without a check: shows() and statusText() call it only in states that a model
// reported. A stored name that matches no known model counts as largeTurbo.
bool LiveTranscriptViewModel::modelOnDisk() const
{
    // The chosen model: a recording reads it once at its start, and a change
    // during one is rare enough not to follow here.
    const WhisperModel model = WhisperModel::fromRawValue(m_model->modelName()).value_or(WhisperModel::largeTurbo);
    return m_model->processing().whisperDownloaded(model);
}

QString LiveTranscriptViewModel::missingModelText() const
{
    QString text = kavuText("Falta el modelo de transcripción, así que no hay texto en vivo. Kavu lo descarga solo cuando "
                            "hay conexión (Ajustes › Avanzado › Modelo de whisper); la grabación sigue y se transcribe "
                            "después.");
    // The download's reason, already in the interface language.
    if (const auto reason = m_model->modelPreparationError())
        text += QLatin1Char(' ') + *reason;
    return text;
}

std::vector<LiveTranscriptViewModel::Row> LiveTranscriptViewModel::rows() const
{
    std::vector<Row> rows;
    if (!m_model || shows() != Shows::lines)
        return rows;
    const std::vector<AppModel::LiveLine>& lines = m_model->liveLines();
    // With 12 lines and a limit of 5, first is 7 and rows 7 to 11 are kept. With no limit, or one
    // not below the line count, it starts at 0; the comparison also keeps the unsigned subtraction
    // from wrapping.
    const size_t first = m_latest > 0 && lines.size() > size_t(m_latest) ? lines.size() - size_t(m_latest) : 0;
    // Looked up anew at each build, so a name given during the recording reaches older lines as
    // well. If the store has no such meeting, the speaker's general label is used.
    const std::optional<Meeting> meeting = m_model->store().meeting(m_meetingID);
    rows.reserve(lines.size() - first);
    for (size_t i = first; i < lines.size(); ++i) {
        const AppModel::LiveLine& line = lines[i];
        rows.push_back(Row{line.id, Meeting::timestamp(line.start), line.speaker,
                           meeting ? meeting->displayLabel(line.speaker) : line.speaker.localizedLabel(), line.text});
    }
    return rows;
}

// The same rows as plain maps, with a single colour each; the dark variant comes only from the
// list model.
QVariantList LiveTranscriptViewModel::rowsForDrawing() const
{
    QVariantList list;
    for (const Row& row : rows()) {
        QVariantMap map;
        map[QStringLiteral("id")] = row.id.toString(QUuid::WithoutBraces);
        map[QStringLiteral("time")] = row.time;
        map[QStringLiteral("name")] = row.name;
        map[QStringLiteral("text")] = row.text;
        map[QStringLiteral("color")] = SpeakerPalette::color(row.speaker);
        list.push_back(map);
    }
    return list;
}

} // namespace kavu
