#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "osa/AppleEvent.h"
#include "osa/Descriptor.h"
#include "osa/ScriptError.h"

namespace pim::osa {

struct Program;

// A script made from source text in the engine's small scripting language. It is
// compiled on its first execution, or earlier by compile(). The language reaches
// nothing but the applications in the ApplicationRegistry: it cannot run commands,
// open files or reach the network.
class Script {
  public:
    // Bounds that keep a broken or hostile script from exhausting the process.
    static constexpr int kMaxSourceLength = 256 * 1024;
    static constexpr int kMaxNesting = 64;          // blocks and expressions inside each other
    static constexpr int kMaxSteps = 100000;        // statements, expressions and commands per event
    static constexpr int kMaxValueSize = 1 << 20;   // items and text characters in one value
    static constexpr double kDefaultTimeout = 120;  // seconds, for commands outside `with timeout`

    explicit Script(QString source);
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    const QString& source() const { return source_; }
    bool isCompiled() const { return program_ != nullptr; }

    // Nothing on success (also when already compiled); otherwise the compile error.
    std::optional<ScriptError> compile();

    // Runs the handler a subroutine event names, compiling first when needed. The reply is
    // the handler's return value (a null descriptor when it returned nothing).
    std::variant<Descriptor, ScriptError> execute(const AppleEvent& event);

  private:
    QString source_;
    std::unique_ptr<Program> program_;
    bool running_ = false;
};

}  // namespace pim::osa
