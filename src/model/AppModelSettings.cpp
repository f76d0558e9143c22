/*
 * Keeps the user's settings in members and mirrors them to the settings store. readSettings fills
 * the members from stored values or defaults. The typed setters share one path: assign updates the
 * member, the value is written, and the change signal goes out only if the value differed; some
 * then make the new value take effect at once. vocabularyTerms turns the free vocabulary text into
 * a list of distinct terms.
 */
#include "AppModel.h"

#include "foundation/Settings.h"

#include <QRegularExpression>
#include <QSet>

namespace kavu {

namespace {
// These are the keys in the store, shared by readSettings and the setters. Changing a string would
// leave values stored under the old key unread.
const QString kAutoRecord = QStringLiteral("autoRecord");
const QString kModelName = QStringLiteral("whisperModel");
const QString kLanguage = QStringLiteral("language");
const QString kUserName = QStringLiteral("userName");
const QString kUserRole = QStringLiteral("userRole");
const QString kLiveTranscription = QStringLiteral("liveTranscription");
const QString kClaudeModel = QStringLiteral("claudeModel");
const QString kUserContext = QStringLiteral("userContext");
const QString kSummaryStyle = QStringLiteral("summaryStyle");
const QString kVocabulary = QStringLiteral("vocabulary");
const QString kShowCosts = QStringLiteral("showCosts");
const QString kBriefsEnabled = QStringLiteral("briefsEnabled");
const QString kBriefMinutes = QStringLiteral("briefMinutes");
const QString kAudioRetentionDays = QStringLiteral("audioRetentionDays");
const QString kWeeklyDigestEnabled = QStringLiteral("weeklyDigestEnabled");
const QString kHasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
const QString kSummaryEngine = QStringLiteral("summaryEngine");

constexpr int kMaxVocabularyTerms = 60;

// Stores the value and tells whether it changed.
template <class T>
bool assign(T& member, const T& value)
{
    // With 10 held and 10 given this returns false, so the setter emits nothing; with 15 given it
    // stores 15 and returns true.
    if (member == value)
        return false;
    member = value;
    return true;
}

// A stored number outside the range of int counts as missing, since the cast could not keep it:
// 5000000000 under briefMinutes gives the fallback 10.
int intValue(const Settings& settings, const QString& key, int fallback)
{
    const auto value = settings.integer(key);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return fallback;
    return int(*value);
}
} // namespace

// Writes the members directly instead of calling the setters, so loading emits no change signals,
// writes nothing back and triggers none of their follow-up work, such as starting a recording or
// cleaning up audio.
void AppModel::readSettings()
{
    const Settings& s = *m_settings;
    m_autoRecord = s.boolValue(kAutoRecord, true);
    m_modelName = s.string(kModelName, QStringLiteral("large-v3-turbo-q5_0"));
    m_language = s.string(kLanguage, QStringLiteral("auto"));
    m_userName = s.string(kUserName, QString());
    m_userRole = s.string(kUserRole, QString());
    m_liveTranscription = s.boolValue(kLiveTranscription, true);
    // A raw value that does not parse ends as automatic; the summary engine below falls back to
    // claude in the same way.
    m_claudeModel = claudeModelFromRawValue(s.string(kClaudeModel, QString())).value_or(ClaudeModel::automatic);
    m_userContext = s.string(kUserContext, QString());
    m_summaryStyle = s.string(kSummaryStyle, QString());
    m_vocabulary = s.string(kVocabulary, QString());
    m_showCosts = s.boolValue(kShowCosts, false);
    m_briefsEnabled = s.boolValue(kBriefsEnabled, true);
    m_briefMinutes = intValue(s, kBriefMinutes, 10);
    m_audioRetentionDays = intValue(s, kAudioRetentionDays, 7);
    m_weeklyDigestEnabled = s.boolValue(kWeeklyDigestEnabled, true);
    m_hasCompletedOnboarding = s.boolValue(kHasCompletedOnboarding, false);
    m_summaryEngine = summaryEngineFromRawValue(s.string(kSummaryEngine, QString())).value_or(SummaryEngine::claude);
}

// The value is written even when it equals the member, so choosing the default also puts it in the
// store. The other typed setters do the same.
void AppModel::setAutoRecord(bool value)
{
    const bool changedValue = assign(m_autoRecord, value);
    m_settings->setBool(kAutoRecord, value);
    if (changedValue)
        emit autoRecordChanged();
    // A call already under way may start a recording at once.
    if (value)
        meetingChanged(m_detector->activeMeeting());
}

void AppModel::setModelName(const QString& value)
{
    const bool changedValue = assign(m_modelName, value);
    m_settings->setString(kModelName, value);
    if (changedValue)
        emit modelNameChanged();
}

void AppModel::setLanguage(const QString& value)
{
    const bool changedValue = assign(m_language, value);
    m_settings->setString(kLanguage, value);
    if (changedValue)
        emit languageChanged();
}

void AppModel::setUserName(const QString& value)
{
    const bool changedValue = assign(m_userName, value);
    m_settings->setString(kUserName, value);
    if (changedValue)
        emit userNameChanged();
}

void AppModel::setUserRole(const QString& value)
{
    const bool changedValue = assign(m_userRole, value);
    m_settings->setString(kUserRole, value);
    if (changedValue)
        emit userRoleChanged();
}

void AppModel::setLiveTranscription(bool value)
{
    const bool changedValue = assign(m_liveTranscription, value);
    m_settings->setBool(kLiveTranscription, value);
    if (changedValue)
        emit liveTranscriptionChanged();
    // Runs on every true, even if the flag was already set. A live session is made only in
    // startRecording, so switching this on does not add one to a running recording.
    if (value)
        installLiveAssets();
}

void AppModel::setClaudeModel(ClaudeModel value)
{
    const bool changedValue = assign(m_claudeModel, value);
    m_settings->setString(kClaudeModel, rawValue(value));
    if (changedValue)
        emit claudeModelChanged();
}

void AppModel::setUserContext(const QString& value)
{
    const bool changedValue = assign(m_userContext, value);
    m_settings->setString(kUserContext, value);
    if (changedValue)
        emit userContextChanged();
}

void AppModel::setSummaryStyle(const QString& value)
{
    const bool changedValue = assign(m_summaryStyle, value);
    m_settings->setString(kSummaryStyle, value);
    if (changedValue)
        emit summaryStyleChanged();
}

void AppModel::setVocabulary(const QString& value)
{
    const bool changedValue = assign(m_vocabulary, value);
    m_settings->setString(kVocabulary, value);
    if (changedValue)
        emit vocabularyChanged();
}

void AppModel::setShowCosts(bool value)
{
    const bool changedValue = assign(m_showCosts, value);
    m_settings->setBool(kShowCosts, value);
    if (changedValue)
        emit showCostsChanged();
}

void AppModel::setBriefsEnabled(bool value)
{
    const bool changedValue = assign(m_briefsEnabled, value);
    m_settings->setBool(kBriefsEnabled, value);
    if (changedValue) {
        emit briefsEnabledChanged();
        emit changed(); // wantsNotifications
    }
    // Refreshed even when the value is unchanged. There may be no scheduler, and then the new
    // value just stays in the member and the store.
    if (BriefScheduler* scheduler = briefs())
        scheduler->refresh();
}

void AppModel::setBriefMinutes(int value)
{
    const bool changedValue = assign(m_briefMinutes, value);
    m_settings->setInteger(kBriefMinutes, value);
    if (changedValue)
        emit briefMinutesChanged();
    if (BriefScheduler* scheduler = briefs())
        scheduler->refresh();
}

void AppModel::setAudioRetentionDays(int value)
{
    const bool changedValue = assign(m_audioRetentionDays, value);
    m_settings->setInteger(kAudioRetentionDays, value);
    if (changedValue)
        emit audioRetentionDaysChanged();
    // Applies the new period at once: going from 7 days to 3 can make more audio due for removal.
    // It does nothing while the processing parts do not exist yet.
    cleanUpAudio();
}

void AppModel::setWeeklyDigestEnabled(bool value)
{
    const bool changedValue = assign(m_weeklyDigestEnabled, value);
    m_settings->setBool(kWeeklyDigestEnabled, value);
    if (changedValue) {
        emit weeklyDigestEnabledChanged();
        emit changed(); // wantsNotifications
    }
    if (DigestScheduler* digest = weeklyDigest())
        digest->refresh();
}

void AppModel::setHasCompletedOnboarding(bool value)
{
    const bool changedValue = assign(m_hasCompletedOnboarding, value);
    m_settings->setBool(kHasCompletedOnboarding, value);
    if (changedValue)
        emit hasCompletedOnboardingChanged();
}

void AppModel::setSummaryEngine(SummaryEngine value)
{
    const bool changedValue = assign(m_summaryEngine, value);
    m_settings->setString(kSummaryEngine, rawValue(value));
    if (changedValue)
        emit summaryEngineChanged();
}

QString AppModel::claudeModelRawValue() const
{
    return rawValue(m_claudeModel);
}

// Goes through the typed setter, so the store receives the raw value of the parsed choice. Text
// that does not parse selects and stores automatic; setSummaryEngineRawValue works alike with
// claude.
void AppModel::setClaudeModelRawValue(const QString& raw)
{
    setClaudeModel(claudeModelFromRawValue(raw).value_or(ClaudeModel::automatic));
}

QString AppModel::summaryEngineRawValue() const
{
    return rawValue(m_summaryEngine);
}

void AppModel::setSummaryEngineRawValue(const QString& raw)
{
    setSummaryEngine(summaryEngineFromRawValue(raw).value_or(SummaryEngine::claude));
}

QStringList AppModel::vocabularyTerms() const
{
    return vocabularyTerms(m_vocabulary);
}

// Splits the text, trims each piece and keeps the first spelling of each term in input order. For
// example, "Qt, qt; KDE \r\nCoro" gives Qt, KDE and Coro, because qt folds to a term already seen.
QStringList AppModel::vocabularyTerms(const QString& vocabulary)
{
    // Commas, semicolons and every line break; CR LF is one break, and the
    // empty piece between CR and LF is dropped anyway.
    static const QRegularExpression separators(QStringLiteral("[,;\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList terms;
    // Holds lower-case forms for comparison only; the returned list keeps the spelling as typed.
    QSet<QString> seen;
    for (const QString& piece : vocabulary.split(separators, Qt::SkipEmptyParts)) {
        qsizetype begin = 0;
        qsizetype end = piece.size();
        // Tabs and all Unicode space separators count as blank, the no-break space included. Only
        // the ends are trimmed, so the space inside "large model" stays.
        const auto blank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
        while (begin < end && blank(piece[begin]))
            ++begin;
        while (end > begin && blank(piece[end - 1]))
            --end;
        const QString term = piece.mid(begin, end - begin);
        // SkipEmptyParts keeps a piece made only of blanks, so it is dropped here: "a, ,b" gives a
        // and b.
        if (term.isEmpty())
            continue;
        const QString folded = term.toLower();
        if (seen.contains(folded))
            continue;
        seen.insert(folded);
        terms.append(term);
        // Counted after duplicates are dropped, so 70 pieces with 10 repeats all fit. Beyond 60
        // distinct terms, the later ones are left out.
        if (terms.size() == kMaxVocabularyTerms)
            break;
    }
    return terms;
}

} // namespace kavu
