#pragma once
// The library window's screens in the desktop's light or dark scheme (the
// test's parameter), over a model with finished meetings of one weekly
// series: what the contrast tests draw and measure.
#include "support/LibraryQmlFixture.h"

#include "records/MeetingStore.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <memory>

namespace kavu::test {

using namespace Qt::StringLiterals;

inline const QString kSeriesTitle = u"Revisión semanal"_s;

class SchemeFixture : public ModelFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The scheme is chosen before the harness: the style takes its palette
    // when the screens' engine starts.
    void SetUp() override
    {
        ModelFixture::SetUp();
        AppLanguage::setCurrent(AppLanguage::spanish);
        QmlHarness::useColorScheme(GetParam());
        harness = std::make_unique<QmlHarness>();
        registerShellQml(harness->engine());
        registerLibraryQml();
        registerTasksQml();
    }
    void TearDown() override
    {
        harness.reset();
        model.reset();
        QmlHarness::useColorScheme(std::nullopt);
        ModelFixture::TearDown();
    }

    // A finished meeting of a weekly series, with minutes unless `minutes`
    // is false, a voice without a name and no notes of the user's.
    QString put(const QDateTime& start, bool minutes = true)
    {
        MeetingStore store(dataFolder, clock);
        clock.set(start);
        Meeting m = *store.create(u"Zoom"_s);
        m.title = kSeriesTitle;
        m.customTitle = kSeriesTitle;
        m.status = MeetingStatus::done;
        m.endedAt = start.addSecs(1800);
        if (minutes)
            m.summary = u"## Resumen\nSe repasó el plan.\n\n## Tareas\n- [ ] Enviar la propuesta — Ana\n"_s;
        m.speakerNames = std::map<QString, QString>{{u"person-1"_s, u"Ana"_s}};
        for (int i = 0; i < 4; ++i) {
            TranscriptSegment s;
            s.speaker = i % 2 ? Speaker::person(1) : Speaker::me();
            s.start = i * 6.0;
            s.end = i * 6.0 + 5.5;
            s.text = u"Una frase de la reunión"_s;
            m.transcript.push_back(s);
        }
        store.save(m);
        return m.id;
    }

    std::unique_ptr<QmlHarness> harness;
    std::unique_ptr<TestableAppModel> model;
};

} // namespace kavu::test
