/*
 * Builds, edits, compares and prints the values that scripts and applications exchange, together
 * with the object paths some of them hold. A factory starts from a default value, null with depth
 * 0 and weight 1, and fills in what its kind needs, so readers check the kind before using a
 * field. List items and object paths sit behind shared pointers to const data, so an edit builds a
 * new list and leaves other copies alone. Depth and weight are worked out once, when a value is
 * built, so reading them later takes no walk through nested lists.
 */
#include "osa/Descriptor.h"

#include <QStringList>
#include <algorithm>
#include <limits>

namespace pim::osa {

// Reads the most significant byte first, which undoes the packing in fourCharCode(): 0x61626364
// gives abcd. The result has four characters for any code, zero bytes included.
QString fourCharCodeText(FourCharCode code) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        text.append(QChar(char16_t((code >> shift) & 0xFF)));
    }
    return text;
}

Descriptor Descriptor::missingValue() {
    Descriptor d;
    d.kind_ = Kind::missingValue;
    return d;
}

Descriptor Descriptor::boolean(bool value) {
    Descriptor d;
    d.kind_ = Kind::boolean;
    d.integer_ = value ? 1 : 0;
    return d;
}

Descriptor Descriptor::integer(std::int32_t value) {
    Descriptor d;
    d.kind_ = Kind::integer;
    d.integer_ = value;
    return d;
}

Descriptor Descriptor::text(const QString& value) {
    Descriptor d;
    d.kind_ = Kind::text;
    d.text_ = value;
    // One for the value itself plus its length, so abc weighs 4 and an empty text 1.
    d.weight_ = 1 + std::size_t(value.size());
    return d;
}

Descriptor Descriptor::list(std::vector<Descriptor> items) {
    Descriptor d;
    d.kind_ = Kind::list;
    d.depth_ = 1;
    // An empty list has depth 1 and weight 1. For {1, {2}} the inner list has depth 1 and weight
    // 2, so the outer one gets depth 2 and weight 1 + 1 + 2 = 4. The cap at half the maximum keeps
    // the sum of two weights from wrapping round before min() sees it.
    for (const Descriptor& item : items) {
        d.depth_ = std::max(d.depth_, item.depth_ + 1);
        // Saturates: shared items can make the logical size astronomical.
        d.weight_ = std::min(d.weight_ + item.weight_, std::numeric_limits<std::size_t>::max() / 2);
    }
    d.items_ = std::make_shared<const std::vector<Descriptor>>(std::move(items));
    return d;
}

Descriptor Descriptor::typeClass(const QString& name) {
    Descriptor d;
    d.kind_ = Kind::typeClass;
    d.text_ = name.toLower();
    return d;
}

Descriptor Descriptor::object(ObjectSpecifier specifier) {
    Descriptor d;
    d.kind_ = Kind::object;
    // operator== and description() dereference object_ without a check, so a value of this kind
    // must have it set.
    d.object_ = std::make_shared<const ObjectSpecifier>(std::move(specifier));
    return d;
}

const std::vector<Descriptor>& Descriptor::items() const {
    // The shared empty vector lets a value without items still return a reference.
    static const std::vector<Descriptor> none;
    return items_ ? *items_ : none;
}

int Descriptor::count() const {
    return int(items().size());
}

std::optional<Descriptor> Descriptor::at(int index) const {
    // Position 1 reads element 0, and an empty list refuses every position.
    if (index < 1 || index > count()) {
        return std::nullopt;
    }
    return items()[size_t(index - 1)];
}

void Descriptor::insert(const Descriptor& item, int index) {
    if (kind_ != Kind::list) {
        return;
    }
    // The stored vector is const and may be shared, so the change is made on a copy. Going through
    // list() afterwards recomputes depth and weight, which a direct edit would leave stale.
    std::vector<Descriptor> items = this->items();
    // With three items, position 3 inserts before the third, while 4, 0 and negative positions
    // append.
    if (index <= 0 || index > int(items.size())) {
        items.push_back(item);
    } else {
        items.insert(items.begin() + (index - 1), item);
    }
    *this = list(std::move(items));
}

std::optional<QString> Descriptor::stringValue() const {
    switch (kind_) {
        case Kind::text:
            return text_;
        case Kind::integer:
            return QString::number(integer_);
        default:
            return std::nullopt;
    }
}

std::optional<std::int32_t> Descriptor::int32Value() const {
    switch (kind_) {
        case Kind::integer:
        case Kind::boolean:
            return integer_;
        case Kind::text: {
            bool ok = false;
            // Parsing in 64 bits lets the range check see a value such as 2147483648 before it is
            // narrowed. Surrounding spaces are dropped; an empty text or 4.5 fails to parse.
            const qlonglong value = text_.trimmed().toLongLong(&ok);
            if (!ok || value < std::numeric_limits<std::int32_t>::min() ||
                value > std::numeric_limits<std::int32_t>::max()) {
                return std::nullopt;
            }
            return std::int32_t(value);
        }
        default:
            return std::nullopt;
    }
}

std::optional<bool> Descriptor::booleanValue() const {
    // Strict on purpose of kind: the integer 1 gives nothing here, although it is stored in the
    // same field as true.
    if (kind_ != Kind::boolean) {
        return std::nullopt;
    }
    return integer_ != 0;
}

QString Descriptor::className() const {
    return kind_ == Kind::typeClass ? text_ : QString();
}

bool Descriptor::operator==(const Descriptor& other) const {
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
        case Kind::null:
        case Kind::missingValue:
            return true;
        case Kind::boolean:
        case Kind::integer:
            return integer_ == other.integer_;
        case Kind::text:
        case Kind::typeClass:
            return text_ == other.text_;
        case Kind::list:
            // Copies that share one vector compare equal at once; otherwise the items are compared
            // one by one, recursing into nested lists.
            return items_ == other.items_ || items() == other.items();
        case Kind::object:
            return *object_ == *other.object_;
    }
    return false;
}

QString Descriptor::description() const {
    switch (kind_) {
        case Kind::null:
            return QStringLiteral("nothing");
        case Kind::missingValue:
            return QStringLiteral("missing value");
        case Kind::boolean:
            return integer_ ? QStringLiteral("true") : QStringLiteral("false");
        case Kind::integer:
            return QString::number(integer_);
        case Kind::text: {
            QString escaped = text_;
            // Backslashes must be doubled first, or those added in front of quotes would be
            // doubled as well.
            escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            return u'"' + escaped + u'"';
        }
        case Kind::list: {
            QStringList parts;
            for (const Descriptor& item : items()) {
                parts.append(item.description());
            }
            return u'{' + parts.join(QStringLiteral(", ")) + u'}';
        }
        case Kind::typeClass:
            return text_;
        case Kind::object:
            return object_->description();
    }
    return {};
}

ObjectSpecifier ObjectSpecifier::appending(SpecifierStep step) const {
    ObjectSpecifier result = *this;
    result.path.push_back(std::move(step));
    return result;
}

QString ObjectSpecifier::description() const {
    QStringList parts;
    // The path is stored outermost first but reads innermost first, so it is walked backwards:
    // {window id 5, mode} becomes mode of window id 5.
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        switch (it->form) {
            case SpecifierStep::Form::property:
                parts.append(it->term);
                break;
            case SpecifierStep::Form::index:
                parts.append(it->term + u' ' + it->key.description());
                break;
            case SpecifierStep::Form::id:
                parts.append(it->term + QStringLiteral(" id ") + it->key.description());
                break;
            case SpecifierStep::Form::every:
                parts.append(QStringLiteral("every ") + it->term);
                break;
        }
    }
    // An empty path stands for the application itself.
    if (parts.isEmpty()) {
        return QStringLiteral("application");
    }
    return parts.join(QStringLiteral(" of "));
}

}  // namespace pim::osa
