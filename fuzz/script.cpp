// Scripts in the engine's language: lexed, parsed and every handler run, with the
// bounds the engine promises (steps, nesting, value size). No application is
// registered, so commands to one fail as they would for an application not running.
#include <cstddef>
#include <cstdint>

#include "platform/osa/Interpreter.h"
#include "platform/osa/Parser.h"
#include "platform/osa/Script.h"

using namespace pim::osa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString source = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    auto parsed = parseProgram(source, Script::kMaxSourceLength, Script::kMaxNesting);
    auto* program = std::get_if<std::unique_ptr<Program>>(&parsed);
    if (!program) {
        return 0;
    }
    const InterpreterLimits limits{Script::kMaxSteps, 0.01, Script::kMaxNesting, Script::kMaxValueSize};
    for (const Handler& handler : (*program)->handlers) {
        std::vector<Descriptor> arguments;
        for (std::size_t i = 0; i < handler.parameters.size(); ++i) {
            arguments.push_back(i % 2 ? Descriptor::text(QStringLiteral("https://example.com/"))
                                      : Descriptor::list({Descriptor::integer(std::int32_t(i)),
                                                          Descriptor::text(QStringLiteral("x"))}));
        }
        auto result = runHandler(handler, arguments, limits);
        if (const Descriptor* value = std::get_if<Descriptor>(&result)) {
            (void)value->description();
        }
    }
    return 0;
}
