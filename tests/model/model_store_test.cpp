/*
 * Checks what the model loads from `defaults`, when it writes back and what survives a reopening.
 * Preferences, the clock and the two histories are read separately, each with its own fallback,
 * and loading writes nothing. Later assignments notify every time, but preferences are stored each
 * time, the clock when something lasting changed, and transient values not at all. The tests place
 * raw JSON in the store, open a model over it and compare values, counters and the settings file
 * on disk.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ModelFixture.h"

namespace pim {
namespace {

using testing::ModelTest;

TEST_F(ModelTest, EmptyDefaultsGiveDefaultsAndWriteNothing) {
    const auto model = open();
    EXPECT_EQ(model->preferences().toJson(), Preferences().toJson());
    EXPECT_EQ(model->clock().phase, FocusPhase::focus);
    EXPECT_FALSE(model->clock().deadline);
    EXPECT_EQ(model->clock().plannedMinutes, 25);
    EXPECT_EQ(model->clock().remaining, 1500.0);
    EXPECT_TRUE(model->focusHistory().empty());
    EXPECT_TRUE(model->guardHistory().empty());
    EXPECT_TRUE(model->taskDraft().isEmpty());
    EXPECT_FALSE(model->banner());
    EXPECT_FALSE(model->pendingDomain());
    EXPECT_FALSE(model->canReopen());
    EXPECT_TRUE(model->browsers().empty());
    EXPECT_TRUE(model->browserPermissions().empty());
    EXPECT_FALSE(model->browserRequestInFlight());
    EXPECT_FALSE(model->demoActive());
    EXPECT_FALSE(model->demoClosed());
    EXPECT_EQ(defaults->total(), 0);
    EXPECT_TRUE(defaults->keys().isEmpty());
    // Opening must not even create the settings file.
    EXPECT_FALSE(QFileInfo::exists(defaults->filePath()));
}

TEST_F(ModelTest, EachStoredEntryFallsBackOnItsOwn) {
    Preferences stored;
    stored.focusMinutes = 40;
    stored.welcomed = true;
    const QByteArray focus = R"([{"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25}])";
    const QByteArray guard = R"([{"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"domain":"x.com"}])";

    struct Case {
        const char* name;
        QByteArray preferences, clock, focusHistory, guardHistory;
        bool preferencesRead;
        std::int64_t clockMinutes;  // of the fallback clock
        size_t focusCount, guardCount;
    };
    // A clock that can't be read is rebuilt from whatever preferences were loaded: 40 minutes when
    // the stored ones are readable, otherwise the default 25. An unknown language makes the whole
    // preferences entry unreadable, so `welcomed` and `focusMinutes` are lost with it rather than
    // kept piecemeal.
    const Case cases[] = {
        {"clock unreadable", stored.toJson(), "{broken", focus, guard, true, 40, 1, 1},
        {"preferences unreadable", "[]", "", focus, guard, false, 25, 1, 1},
        {"histories with a bad element", stored.toJson(), "", R"([{"id":"x"}])", "{}", true, 40, 0, 0},
        {"all garbage", "\xFF\xFE", "null", "7", "\"\"", false, 25, 0, 0},
        {"language unknown", stored.toJson().replace(R"("accessory")", R"("language":"fr","accessory")"), "",
         focus, "", false, 25, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one store, so entries of the previous case are removed first.
        for (const char* key : {"preferences", "clock", "focusHistory", "guardHistory"}) {
            defaults->removeObject(key);
        }
        const std::pair<const char*, QByteArray> entries[] = {{"preferences", c.preferences},
                                                              {"clock", c.clock},
                                                              {"focusHistory", c.focusHistory},
                                                              {"guardHistory", c.guardHistory}};
        for (const auto& [key, value] : entries) {
            // An empty value in the table stands for an absent entry, which is not the same as an
            // unreadable one.
            if (!value.isEmpty()) {
                defaults->setData(value, key);
            }
        }
        // Filling the store goes through the counted calls, so the counters are cleared before the
        // model is opened.
        resetCounts();
        const auto model = open();
        EXPECT_EQ(model->preferences().welcomed, c.preferencesRead);
        EXPECT_EQ(model->clock().plannedMinutes, c.clockMinutes);
        EXPECT_EQ(model->clock().remaining, double(c.clockMinutes * 60));
        EXPECT_FALSE(model->clock().deadline);
        EXPECT_EQ(model->focusHistory().size(), c.focusCount);
        EXPECT_EQ(model->guardHistory().size(), c.guardCount);
        EXPECT_EQ(defaults->total(), 0);  // unreadable data stays until the next write
        if (!c.clock.isEmpty()) {
            EXPECT_EQ(defaults->data("clock"), c.clock);
        }
    }
}

TEST_F(ModelTest, ARunningClockIsRefreshedAtLoadingButNotWritten) {
    const Instant now{700000000};
    FocusClock passed(25);
    // The block lasts 1500 seconds, so it ended 3500 seconds before `now`. Loading brings the
    // remaining time to 0 but keeps the deadline and task: completing the block is left to a later
    // tick.
    passed.start(now.adding(-5000), QStringLiteral("Old"));
    defaults->setData(passed.toJson(), "clock");
    resetCounts();
    {
        const auto model = open(now);
        EXPECT_EQ(model->clock().deadline, passed.deadline);
        EXPECT_EQ(model->clock().remaining, 0.0);
        EXPECT_EQ(model->clock().taskDescription, QStringLiteral("Old"));
    }
    FocusClock ahead(25);
    // Starting 1410 seconds before `now` puts the deadline 90 seconds after it.
    ahead.start(now.adding(90 - 1500));
    defaults->setData(ahead.toJson(), "clock");
    resetCounts();
    {
        const auto model = open(now);
        EXPECT_EQ(model->clock().remaining, 90.0);
    }
    EXPECT_EQ(defaults->total(), 0);
    // The stored clock still holds the remaining time from its start. It may stay out of date,
    // because loading recomputes it from the deadline.
    EXPECT_EQ(defaults->data("clock"), ahead.toJson());

    // Without an instant given, loading refreshes against the real present: a
    // block ending 90 seconds from now has at most 90 seconds left, and no less
    // than loading could have taken.
    FocusClock live(25);
    live.start(Instant::now().adding(90 - 1500));
    defaults->setData(live.toJson(), "clock");
    const double remaining = std::make_unique<PimModel>(defaults)->clock().remaining;
    EXPECT_LE(remaining, 90.0);
    EXPECT_GT(remaining, 30.0);
}

TEST_F(ModelTest, EveryAssignmentNotifiesOnceAndPreferencesAreWrittenEachTime) {
    const auto model = open();
    // Preferences are not compared with the old value, so assigning an equal one still writes and
    // notifies.
    model->setPreferences(model->preferences());  // equal value
    EXPECT_EQ(defaults->writes["preferences"], 1);
    EXPECT_EQ(notifications, 1);
    model->updatePreferences([](Preferences& p) { p.sounds = false; });
    EXPECT_EQ(defaults->writes["preferences"], 2);
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(Preferences::fromJson(*defaults->data("preferences"))->sounds, false);

    resetCounts();
    // Twelve calls give twelve notifications: the repeated draft and the assignments of unchanged
    // values count like the others.
    model->setTaskDraft("a");
    model->setTaskDraft("a");
    model->setBanner(Notice("notice-reopened"));
    model->setPendingDomain(QString("x.com"));
    model->setCanReopen(true);
    model->setBrowsers({testing::scriptable("com.google.Chrome")});
    model->setBrowserPermissions({});
    model->setBrowserRequestInFlight(std::nullopt);
    model->setDemoActive(false);
    model->setDemoClosed(true);
    model->setFocusHistory(model->focusHistory());
    model->setGuardHistory(model->guardHistory());
    EXPECT_EQ(notifications, 12);
    EXPECT_EQ(defaults->total(), 0);  // transient values and direct history assignments are not stored
}

TEST_F(ModelTest, TheClockIsWrittenOnlyWhenSomethingThatMattersChanged) {
    const auto model = open();
    const Instant t{700000000};
    struct Step {
        const char* name;
        std::function<void(FocusClock&)> change;
        bool writes;
    };
    // The steps run in order on one model, so each starts from the clock the last one left. While
    // stopped, `remaining` is the sole record of the time left and is written; while running, it
    // follows from the deadline and is not. The clock runs from "start" until "pause". A missing
    // task and an empty one count as different.
    const Step steps[] = {
        {"same clock", [](FocusClock&) {}, false},
        {"stopped remaining changes", [](FocusClock& c) { c.remaining = 1400; }, true},
        {"task none to empty", [](FocusClock& c) { c.taskDescription = QString(""); }, true},
        {"task empty to text", [](FocusClock& c) { c.taskDescription = QString("Read"); }, true},
        {"start", [&](FocusClock& c) { c.start(t); }, true},
        {"refresh of a running clock", [&](FocusClock& c) { c.refresh(t.adding(30)); }, false},
        {"remaining of a running clock", [&](FocusClock& c) { c.remaining = 3; }, false},
        {"deadline moves", [&](FocusClock& c) { c.deadline = t.adding(10); }, true},
        {"planned minutes", [](FocusClock& c) { c.plannedMinutes = 26; }, true},
        {"phase", [](FocusClock& c) { c.phase = FocusPhase::rest; }, true},
        {"pause", [&](FocusClock& c) { c.pause(t.adding(5)); }, true},
    };
    for (const Step& step : steps) {
        resetCounts();
        model->updateClock(step.change);
        EXPECT_EQ(defaults->writes["clock"], step.writes ? 1 : 0) << step.name;
        // Observers hear of every update, including those that are not worth a write, so a display
        // can follow a running clock.
        EXPECT_EQ(notifications, 1) << step.name;
        if (step.writes) {
            EXPECT_EQ(defaults->data("clock"), model->clock().toJson()) << step.name;
        }
    }
}

TEST_F(ModelTest, AReopenedStoreSeesTheStoredValuesAndFreshTransientState) {
    const Instant t{700000000};
    const Browser chrome = testing::scriptable("com.google.Chrome");
    {
        // The inner scope destroys this model before the store is reopened, so the second one can
        // learn of its state through the stored data alone.
        const auto model = open(t);
        model->updatePreferences([](Preferences& p) {
            p.welcomed = true;
            p.focusMinutes = 1;
            p.restMinutes = 1;
            p.language = Language::spanish;
            p.companionSize = CompanionSize::large;
            p.accessory = Accessory::glasses;
        });
        model->setBrowsers({chrome});
        model->setBrowserEnabled(chrome, true);
        model->recordBrowserPermission(BrowserPermission::granted, chrome);
        model->resetClock();
        model->setTaskDraft("Revisar el informe");
        model->toggleClock(t);
        model->tick(t.adding(61));         // one block recorded, break running
        model->toggleClock(t.adding(62));  // pause the break
        // Ending the paused break gives a stopped block, which the toggle at 70 then starts with
        // the new draft.
        model->endBreak();
        model->setTaskDraft("Next");
        model->toggleClock(t.adding(70));
        model->recordClosure("x.com", chrome, t.adding(80));
        model->setBanner(Notice("notice-closed", QStringLiteral("x.com")));
        model->setCanReopen(true);
    }
    const auto reopened = std::make_unique<PimModel>(reopenDefaults(), t.adding(90));
    // The block started at 70 and lasts one minute, so it ends at 130. Reopened at 90, it has 40
    // seconds left.
    EXPECT_EQ(reopened->clock().deadline, t.adding(130));
    EXPECT_EQ(reopened->clock().plannedMinutes, 1);
    EXPECT_EQ(reopened->clock().taskDescription, QStringLiteral("Next"));
    EXPECT_EQ(reopened->clock().remaining, 40.0);
    EXPECT_TRUE(reopened->preferences().welcomed);
    EXPECT_EQ(reopened->language(), Language::spanish);
    EXPECT_EQ(reopened->text("settings"), "Ajustes");
    EXPECT_EQ(reopened->companionSize(), CompanionSize::large);
    EXPECT_EQ(reopened->preferences().accessory, Accessory::glasses);
    ASSERT_EQ(reopened->focusHistory().size(), 1u);
    // The record is dated to the deadline at 60, not to the tick at 61.
    EXPECT_EQ(reopened->focusHistory()[0].date, t.adding(60));
    EXPECT_EQ(reopened->focusHistory()[0].taskDescription, QStringLiteral("Revisar el informe"));
    ASSERT_EQ(reopened->guardHistory().size(), 1u);
    EXPECT_EQ(reopened->guardHistory()[0].domain, "x.com");
    // Choices live in the settings; permissions and the rest start afresh.
    reopened->setBrowsers({chrome});
    EXPECT_TRUE(reopened->isBrowserEnabled(chrome));
    EXPECT_TRUE(reopened->browserPermissions().empty());
    EXPECT_TRUE(reopened->taskDraft().isEmpty());
    EXPECT_FALSE(reopened->banner());
    EXPECT_FALSE(reopened->canReopen());
}

TEST_F(ModelTest, ALongClosedTabHistoryLoadsWhole) {
    std::vector<GuardRecord> long_;
    for (int i = 0; i < 130; ++i) {
        long_.push_back({QUuid::createUuid(), Instant{double(10000 - i)}, "x.com", std::nullopt});
    }
    defaults->setData(GuardRecord::listToJson(long_), "guardHistory");
    const auto model = open();
    // The limit of a hundred applies when a closure is recorded, not at loading, so opening a
    // model loses no history.
    EXPECT_EQ(model->guardHistory().size(), 130u);
}

}  // namespace
}  // namespace pim

namespace pim {
namespace {

// What could not be read is copied aside once, before the first write, and
// said once in the banner; readable entries stay as they were.
TEST_F(ModelTest, UnreadableDataIsCopiedAsideOnceBeforeTheFirstWrite) {
    const QByteArray focus = R"([{"id":"6F94ABFB-90EE-4E46-9F0C-980218B3C32A","date":0,"minutes":25}])";
    defaults->setData(focus, "focusHistory");
    // This is valid JSON, so the clock is rejected for its content rather than its syntax.
    defaults->setData(R"({"phase":"Enfoque"})", "clock");  // lacks required keys
    const QString folder = QFileInfo(defaults->filePath()).absolutePath();
    const QString pattern = QFileInfo(defaults->filePath()).fileName() + ".unreadable-*";
    // The file's bytes are taken before the model opens, because the copy has to match this state
    // and not the one after the first write.
    const QByteArray before = [&] {
        QFile file(defaults->filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const auto model = open();
    EXPECT_FALSE(model->banner());
    EXPECT_TRUE(QDir(folder).entryList({pattern}).isEmpty()) << "copied before anything was written";
    // The change concerns the preferences, not the unreadable clock, yet it triggers the copy,
    // which holds the whole settings file.
    model->updatePreferences([](Preferences& p) { p.sounds = false; });
    ASSERT_TRUE(model->banner());
    EXPECT_EQ(model->banner()->key(), "notice-settings-copied");
    const QStringList copies = QDir(folder).entryList({pattern});
    ASSERT_EQ(copies.size(), 1);
    QFile copy(QDir(folder).filePath(copies.first()));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), before);
    // The notice carries the bare file name of the copy, without its folder.
    EXPECT_EQ(model->banner()->arguments(), QStringList{copies.first()});

    // Clearing the banner first makes a repeated notice visible, if the second write were to raise
    // one.
    model->setBanner(std::nullopt);
    model->updatePreferences([](Preferences& p) { p.sounds = true; });
    EXPECT_FALSE(model->banner()) << "said once";
    EXPECT_EQ(QDir(folder).entryList({pattern}).size(), 1);
    // The readable history keeps its exact bytes through both writes.
    EXPECT_EQ(defaults->data("focusHistory"), focus);

    // A store over readable data makes no copy and says nothing.
    defaults->removeObject("clock");
    const auto reopened = std::make_unique<PimModel>(reopenDefaults(), Instant{700000000});
    reopened->updatePreferences([](Preferences& p) { p.sounds = false; });
    EXPECT_FALSE(reopened->banner());
    // The copies lie beside the settings file under names of their own, so the test removes them
    // itself.
    for (const QString& name : QDir(folder).entryList({pattern})) {
        QFile::remove(QDir(folder).filePath(name));
    }
}

}  // namespace
}  // namespace pim
