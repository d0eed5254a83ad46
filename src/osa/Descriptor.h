#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pim::osa {

// Event classes, event IDs and parameter keywords are four characters packed into 32 bits.
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&code)[5]) {
    return (FourCharCode(std::uint8_t(code[0])) << 24) | (FourCharCode(std::uint8_t(code[1])) << 16) |
           (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}

QString fourCharCodeText(FourCharCode code);

struct ObjectSpecifier;

// A value exchanged with scripts and scriptable applications: the script's own values
// and the parameters and replies of events.
class Descriptor {
  public:
    enum class Kind {
        null,          // no value at all (a handler that returned nothing)
        missingValue,  // the script's `missing value`
        boolean,
        integer,  // 32-bit signed
        text,
        list,
        typeClass,  // a class name such as `text` or `window`
        object,     // a reference to an object inside an application
    };

    Descriptor() = default;
    static Descriptor missingValue();
    static Descriptor boolean(bool value);
    static Descriptor integer(std::int32_t value);
    static Descriptor text(const QString& value);
    static Descriptor list(std::vector<Descriptor> items = {});
    // Class names are kept in lower case; scripts spell them in any case.
    static Descriptor typeClass(const QString& name);
    static Descriptor object(ObjectSpecifier specifier);

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }

    // Lists count from 1, as the script's own lists do. A value that is not a list has no items.
    int count() const;
    std::optional<Descriptor> at(int index) const;
    // Inserts before position `index`; 0 or a position past the end appends. Only lists take items.
    void insert(const Descriptor& item, int index);
    const std::vector<Descriptor>& items() const;

    // How many lists sit inside each other: 0 for a value that is no list.
    int depth() const { return depth_; }
    // The values and text characters the whole value holds, nested lists included.
    std::size_t weight() const { return weight_; }

    // Text as is, an integer as decimal digits; nothing for other kinds.
    std::optional<QString> stringValue() const;
    // An integer as is, a text holding a decimal 32-bit integer, a boolean as 1 or 0.
    std::optional<std::int32_t> int32Value() const;
    std::optional<bool> booleanValue() const;
    // The class name of a type class value; empty otherwise.
    QString className() const;
    const ObjectSpecifier* objectSpecifier() const { return object_.get(); }

    // Exact structural equality, letter case included.
    bool operator==(const Descriptor& other) const;

    // Source-like form for messages and logs: "abc" with quotes, {1, 2}, missing value.
    QString description() const;

  private:
    Kind kind_ = Kind::null;
    std::int32_t integer_ = 0;  // also the boolean
    QString text_;              // also the class name
    // Shared between copies, so passing a large list around costs nothing.
    std::shared_ptr<const std::vector<Descriptor>> items_;
    std::shared_ptr<const ObjectSpecifier> object_;
    int depth_ = 0;
    std::size_t weight_ = 1;
};

// One step of a path into an application's object model.
struct SpecifierStep {
    enum class Form {
        property,  // `mode of ...`; term is the property name
        index,     // `window 1`, `front window`; term is the element class, key the position
        id,        // `window id 5`; key the identifier as the script gave it
        every,     // `tabs of ...`
    };

    Form form = Form::property;
    QString term;  // lower case
    Descriptor key;

    bool operator==(const SpecifierStep&) const = default;
};

// Where an object lives: the application's bundle identifier and the path from the
// application down, outermost first ({window id 5, tab id 9} is "tab id 9 of window id 5").
struct ObjectSpecifier {
    QString application;  // empty when the reference was made outside any application
    std::vector<SpecifierStep> path;

    ObjectSpecifier appending(SpecifierStep step) const;
    QString description() const;

    bool operator==(const ObjectSpecifier&) const = default;
};

}  // namespace pim::osa
