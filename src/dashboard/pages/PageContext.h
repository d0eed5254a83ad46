#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "dashboard/widgets/CompanionPreview.h"
#include "platform/core/Instant.h"

class QWidget;

namespace pim {

class PimController;
class PimModel;

// What the dashboard's shell hands its pages: the model and controller, the
// text lookup, the view state the pages share, and the refresh they bind
// to. Pages reach the shell only through it.
class PageContext {
  public:
    virtual ~PageContext() = default;

    virtual PimModel& model() const = 0;
    virtual PimController& controller() const = 0;
    // The text of `key` in the chosen language.
    virtual QString text(const QString& key, const QStringList& arguments = {}) const = 0;

    // ---- Shared view state. Each setter schedules a refresh.
    virtual const QString& newDomain() const = 0;
    virtual void setNewDomain(const QString& text) = 0;
    virtual const std::optional<QString>& domainError() const = 0;
    virtual void setDomainError(const std::optional<QString>& key) = 0;
    virtual CompanionPreview preview() const = 0;
    virtual void setPreview(CompanionPreview preview) = 0;
    virtual Instant previewAnimationStart() const = 0;
    virtual bool taskFieldFocused() const = 0;
    virtual void setTaskFieldFocused(bool focused) = 0;
    // The desktop's reduce-motion setting, read afresh.
    virtual bool reduceMotion() const = 0;

    // Runs `update` now and after every refresh for as long as `owner` lives.
    virtual void bind(QWidget* owner, std::function<void()> update) = 0;
    // Asks for one refresh on the next turn of the event loop.
    virtual void scheduleRefresh() = 0;
};

// The base of each page: builders reach the context through these.
class PageBuilder {
  protected:
    explicit PageBuilder(PageContext& context) : context_(context) {}

    PimModel& model() const { return context_.model(); }
    PimController& controller() const { return context_.controller(); }
    QString text(const QString& key, const QStringList& arguments = {}) const {
        return context_.text(key, arguments);
    }
    void bind(QWidget* owner, std::function<void()> update) { context_.bind(owner, std::move(update)); }

    PageContext& context_;
};

}  // namespace pim
