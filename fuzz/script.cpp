// Scripts in the engine's language: lexed, parsed and every handler run, with the
// bounds the engine promises (steps, nesting, value size), against one small in-memory
// application so that commands have something to answer them.
#include <cstddef>
#include <cstdint>

#include "osa/Interpreter.h"
#include "osa/Parser.h"
#include "osa/Script.h"
#include "osa/ScriptableApplication.h"

using namespace pim::osa;

namespace {

// Two windows of two tabs each, whatever is asked; properties answer by name.
class Browser : public ScriptableApplication {
  public:
    // Answers from the verb and the shape of the path alone and keeps no state, so one instance
    // can serve input after input and the same command gets the same answer.
    Answer handle(const Command& command, double) override {
        const ObjectSpecifier& target = command.target;
        switch (command.verb) {
            case Command::Verb::count:
                return Descriptor::integer(2);
            case Command::Verb::exists:
                // Up to three steps exist and a fourth does not, so a script's existence test can
                // come out either way.
                return Descriptor::boolean(target.path.size() < 4);
            case Command::Verb::close:
                return Descriptor();
            case Command::Verb::get:
                break;
        }
        // An empty path means the application itself; it has to be turned away here because back()
        // on an empty path is undefined.
        if (target.path.empty()) {
            return ScriptError{error::cannotGet, QStringLiteral("Can't get application.")};
        }
        const SpecifierStep& last = target.path.back();
        if (last.form == SpecifierStep::Form::every) {
            std::vector<Descriptor> items;
            for (int id = 1; id <= 2; ++id) {
                // The last step is replaced by an id while the steps before it stay: every tab of
                // window 1 becomes tab id 1 and tab id 2, both still inside window 1.
                SpecifierStep step{SpecifierStep::Form::id, last.term, Descriptor::integer(id)};
                ObjectSpecifier parent = target;
                parent.path.pop_back();
                items.push_back(Descriptor::object(parent.appending(step)));
            }
            return Descriptor::list(std::move(items));
        }
        // An element is answered with its own specifier, without a check that it exists, so a
        // script can go on to ask for its parts.
        if (last.form != SpecifierStep::Form::property) {
            return Descriptor::object(target);
        }
        if (last.term == QLatin1String("url")) {
            return Descriptor::text(QStringLiteral("https://example.com/"));
        }
        if (last.term == QLatin1String("mode")) {
            return Descriptor::text(QStringLiteral("normal"));
        }
        if (last.term == QLatin1String("bounds")) {
            return Descriptor::list({Descriptor::integer(0), Descriptor::integer(0), Descriptor::integer(800),
                                     Descriptor::integer(600)});
        }
        return Descriptor::integer(1);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Static, so the registration is made on the first input and stays for later ones.
    static const ApplicationRegistration registration(QStringLiteral("org.chromium.Chromium"),
                                                      std::make_shared<Browser>());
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
            // One argument per parameter, alternating in kind: three parameters get the list {0,
            // "x"}, the address text, then the list {2, "x"}.
            arguments.push_back(i % 2 ? Descriptor::text(QStringLiteral("https://example.com/"))
                                      : Descriptor::list({Descriptor::integer(std::int32_t(i)),
                                                          Descriptor::text(QStringLiteral("x"))}));
        }
        auto result = runHandler(handler, arguments, limits);
        // A script error is an accepted outcome; a value is also described, so the formatting of
        // what the script built runs too.
        if (const Descriptor* value = std::get_if<Descriptor>(&result)) {
            (void)value->description();
        }
    }
    return 0;
}
