#pragma once

#include <gtest/gtest.h>

#include <QUuid>
#include <map>
#include <memory>

#include "model/PimModel.h"
#include "platform/core/Defaults.h"

namespace pim::testing {

// A real suite file that also counts the writes per key.
class CountingDefaults : public Defaults {
  public:
    using Defaults::Defaults;
    std::map<QString, int> writes;

    void setData(const QByteArray& value, const QString& key) override {
        ++writes[key];
        Defaults::setData(value, key);
    }
    int total() const {
        int sum = 0;
        for (const auto& [key, count] : writes) {
            sum += count;
        }
        return sum;
    }
};

// A throw-away defaults suite per test, and stores opened over it.
class ModelTest : public ::testing::Test {
  protected:
    ModelTest()
        : suiteName_("pim.model-test." + QUuid::createUuid().toString(QUuid::WithoutBraces)),
          defaults(std::make_shared<CountingDefaults>(*Defaults::suiteFilePath(suiteName_))) {}
    ~ModelTest() override { Defaults::removePersistentDomain(suiteName_); }

    // A store over the suite, with its change notifications counted.
    std::unique_ptr<PimModel> open(Instant now = Instant{700000000}) {
        auto model = std::make_unique<PimModel>(defaults, now);
        QObject::connect(model.get(), &PimModel::changed, [this] { ++notifications; });
        return model;
    }

    // A second object over the same file, as a new process would see it.
    std::shared_ptr<CountingDefaults> reopenDefaults() const {
        return std::make_shared<CountingDefaults>(*Defaults::suiteFilePath(suiteName_));
    }

    void resetCounts() {
        defaults->writes.clear();
        notifications = 0;
    }

    QString suiteName_;
    std::shared_ptr<CountingDefaults> defaults;
    int notifications = 0;
};

inline Browser scriptable(const QString& id, Browser::Automation kind = Browser::Automation::chromium) {
    return Browser{id, id.section('.', -1), QUrl::fromLocalFile("/Applications/" + id + ".app"), kind};
}

inline Browser unscriptable(const QString& id) {
    return Browser{id, id.section('.', -1), QUrl::fromLocalFile("/Applications/" + id + ".app"),
                   std::nullopt};
}

}  // namespace pim::testing
