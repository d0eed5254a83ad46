// The parser's expressions: the operators from the loosest binding in, then the terms,
// among them the object terms of the browsers' dictionaries.
#include <QStringList>
#include <algorithm>
#include <array>

#include "osa/ParserClass.h"

namespace pim::osa {

namespace {

// The element classes and properties of the browsers' dictionaries, plus `class`.
constexpr std::array<ElementClass, 2> kElementClasses = {{{"window", "windows"}, {"tab", "tabs"}}};
// Longest phrases first, so "active tab index" wins over "active tab".
constexpr std::array<std::array<const char*, 3>, 9> kProperties = {{
    {"active", "tab", "index"},
    {"active", "tab", nullptr},
    {"current", "tab", nullptr},
    {"bounds", nullptr, nullptr},
    {"mode", nullptr, nullptr},
    {"url", nullptr, nullptr},
    {"id", nullptr, nullptr},
    {"index", nullptr, nullptr},
    {"class", nullptr, nullptr},
}};
// Used both for the word after `as` and for class names as values. Interpreter::convert() has a
// branch for each of these four, so a new entry needs one there too, or the script would parse and
// then be refused when run.
constexpr std::array<const char*, 4> kTypeClasses = {"text", "integer", "list", "boolean"};

}  // namespace

// Sets just the kind and the line; the caller fills in the operands, name or key that the kind
// needs.
Parser::ExpressionPtr Parser::make(Expression::Kind kind, int line) {
    auto expression = std::make_unique<Expression>();
    expression->kind = kind;
    expression->line = line;
    return expression;
}

// Groups from the left: `a and b and c` becomes (a and b) and c. Parentheses and list items come
// back here for their contents, so the level taken at the top also counts their depth.
Parser::ExpressionPtr Parser::parseExpression() {
    Nesting nesting(*this);
    if (!nesting.ok()) {
        return nullptr;
    }
    ExpressionPtr left = parseNot();
    // Lives outside the loop, so the links add up until the run ends. If the limit is 10 and 9
    // levels are in use here, one `and` brings the depth to 10 and passes; a second brings it to
    // 11 and fails.
    Chain chain(*this);
    // A failed first operand skips the loop and is returned as null.
    while (left && isWord("and")) {
        if (!chain.extend()) {
            return nullptr;
        }
        // The node gets the line of the operator, which can differ from that of its left operand
        // after a continuation.
        const int line = next().line;
        ExpressionPtr right = parseNot();
        if (!right) {
            return nullptr;
        }
        ExpressionPtr both = make(Expression::Kind::logicalAnd, line);
        both->operands.push_back(std::move(left));
        both->operands.push_back(std::move(right));
        left = std::move(both);
    }
    return left;
}

// Binds looser than the comparisons, so `not a is b` means not (a is b). Repeated `not` recurses,
// and each takes a level so that a long run can't exhaust the stack.
Parser::ExpressionPtr Parser::parseNot() {
    if (isWord("not")) {
        const int line = next().line;
        Nesting nesting(*this);
        if (!nesting.ok()) {
            return nullptr;
        }
        ExpressionPtr operand = parseNot();
        if (!operand) {
            return nullptr;
        }
        ExpressionPtr result = make(Expression::Kind::logicalNot, line);
        result->operands.push_back(std::move(operand));
        return result;
    }
    return parseComparison();
}

Parser::ExpressionPtr Parser::parseComparison() {
    // Also groups from the left: `a is b is c` compares the outcome of the first comparison with
    // c.
    ExpressionPtr left = parseCoercion();
    Chain chain(*this);
    while (left && isWord("is")) {
        if (!chain.extend()) {
            return nullptr;
        }
        const int line = next().line;
        Comparison comparison = Comparison::equal;
        // `a is not b` becomes one notEqual node, not an equality with a negated right side; that
        // needs parentheses, as in `a is (not b)`. Both `not` and `less` are reserved, so neither
        // can be a variable here.
        if (acceptWord("not")) {
            comparison = Comparison::notEqual;
        } else if (acceptWord("less")) {
            if (!expectWord("than")) {
                return nullptr;
            }
            comparison = Comparison::lessThan;
        }
        ExpressionPtr right = parseCoercion();
        if (!right) {
            return nullptr;
        }
        ExpressionPtr result = make(Expression::Kind::comparison, line);
        result->comparison = comparison;
        result->operands.push_back(std::move(left));
        result->operands.push_back(std::move(right));
        left = std::move(result);
    }
    return left;
}

// Binds tighter than `is` and looser than the prefix words: `count x as text` turns the count into
// text, and in `a is b as text` just b is converted.
Parser::ExpressionPtr Parser::parseCoercion() {
    ExpressionPtr operand = parseUnary();
    Chain chain(*this);
    while (operand && isWord("as")) {
        if (!chain.extend()) {
            return nullptr;
        }
        const int line = next().line;
        const Token& token = peek();
        const bool known = token.kind == Token::Kind::word &&
                           std::any_of(kTypeClasses.begin(), kTypeClasses.end(),
                                       [&](const char* type) { return token.lower == QLatin1String(type); });
        // Tested before the word is consumed, so the message names the word that was found.
        if (!known) {
            return fail(QStringLiteral("a class name")), nullptr;
        }
        ExpressionPtr result = make(Expression::Kind::coercion, line);
        // Stored in lower case, which the exact comparison in Interpreter::convert() depends on.
        result->name = next().lower;
        result->operands.push_back(std::move(operand));
        operand = std::move(result);
    }
    return operand;
}

// The prefix words nest to the right, so `count get x` counts the result of `get x`. Without one
// of them this is a plain chain.
Parser::ExpressionPtr Parser::parseUnary() {
    const int line = peek().line;
    Expression::Kind kind;
    if (isWord("count")) {
        kind = Expression::Kind::count;
    } else if (isWord("exists")) {
        kind = Expression::Kind::exists;
    } else if (isWord("get")) {
        kind = Expression::Kind::get;
    } else {
        return parseChain();
    }
    next();
    // `count of x` and `count x` mean the same; the other two words take no `of`.
    if (kind == Expression::Kind::count) {
        acceptWord("of");
    }
    Nesting nesting(*this);
    if (!nesting.ok()) {
        return nullptr;
    }
    // Reads an operand no looser than itself, so `exists x and y` is (exists x) and y.
    ExpressionPtr operand = parseUnary();
    if (!operand) {
        return nullptr;
    }
    ExpressionPtr result = make(kind, line);
    result->operands.push_back(std::move(operand));
    return result;
}

// A term, and for object terms the container after `of`: `id of tabs of window 1`.
Parser::ExpressionPtr Parser::parseChain() {
    ExpressionPtr term = parseTerm();
    if (!term) {
        return nullptr;
    }
    // After a literal, list or variable an `of` is not consumed here and is left to the caller.
    const bool takesContainer = term->kind == Expression::Kind::property ||
                                term->kind == Expression::Kind::element ||
                                term->kind == Expression::Kind::every;
    if (takesContainer && isWord("of")) {
        next();
        Nesting nesting(*this);
        if (!nesting.ok()) {
            return nullptr;
        }
        // Builds the containers from the outside in: `id of tabs of window 1` gives the property,
        // holding the tabs, holding the window. Each `of` takes a level until the rest of the
        // chain has been read.
        term->container = parseChain();
        if (!term->container) {
            return nullptr;
        }
    }
    return term;
}

// Literals are consumed here, whereas brackets and words are left under the cursor for the methods
// that expect to start there. Commas, closing brackets and line ends can't begin a term.
Parser::ExpressionPtr Parser::parseTerm() {
    const Token& token = peek();
    const int line = token.line;
    switch (token.kind) {
        case Token::Kind::text: {
            ExpressionPtr result = make(Expression::Kind::literal, line);
            result->value = Descriptor::text(next().text);
            return result;
        }
        case Token::Kind::integer: {
            ExpressionPtr result = make(Expression::Kind::literal, line);
            result->value = Descriptor::integer(next().integer);
            return result;
        }
        case Token::Kind::openBrace:
            return parseList(line);
        case Token::Kind::openParen:
            return parseParenthesised();
        case Token::Kind::word:
            return parseWordTerm();
        default:
            return fail(QStringLiteral("an expression")), nullptr;
    }
}

// `{a, b, c}`, at the opening brace.
Parser::ExpressionPtr Parser::parseList(int line) {
    next();
    Nesting nesting(*this);
    if (!nesting.ok()) {
        return nullptr;
    }
    ExpressionPtr result = make(Expression::Kind::list, line);
    // Handled ahead of the loop, which needs an item first. For the same reason `{1, }` fails: an
    // expression must follow the comma.
    if (isKind(Token::Kind::closeBrace)) {
        next();
        return result;
    }
    while (true) {
        ExpressionPtr item = parseExpression();
        if (!item) {
            return nullptr;
        }
        result->operands.push_back(std::move(item));
        // A line break is a token of its own and is not skipped here, so a list over several lines
        // needs the continuation sign.
        if (isKind(Token::Kind::comma)) {
            next();
            continue;
        }
        if (!expectKind(Token::Kind::closeBrace, QStringLiteral("“,” or “}”"))) {
            return nullptr;
        }
        return result;
    }
}

// `(expression)`, at the opening parenthesis.
Parser::ExpressionPtr Parser::parseParenthesised() {
    next();
    // No node is made for the parentheses; the grouping shows in the shape of the tree alone.
    // parseExpression() counts the level.
    ExpressionPtr inner = parseExpression();
    if (!inner || !expectKind(Token::Kind::closeParen, QStringLiteral("“)”"))) {
        return nullptr;
    }
    return inner;
}

Parser::ExpressionPtr Parser::parseWordTerm() {
    const int line = peek().line;
    if (std::optional<Descriptor> value = wordLiteral()) {
        ExpressionPtr result = make(Expression::Kind::literal, line);
        result->value = std::move(*value);
        return result;
    }
    if (isWord("front")) {
        return parseFrontElement(line);
    }
    if (const ElementClass* element = elementClass(false)) {
        next();
        ExpressionPtr result = make(Expression::Kind::element, line);
        result->name = QLatin1String(element->singular);
        // Tells `window id 5` from `window 5`. The `id` has to be consumed now, because parseKey()
        // refuses reserved words.
        result->form = acceptWord("id") ? SpecifierStep::Form::id : SpecifierStep::Form::index;
        return parseElementKey(std::move(result));
    }
    if (const ElementClass* element = elementClass(true)) {
        next();
        // A plural stands for all elements of the class. It carries the singular name, so both
        // forms name the class alike, and it has no key.
        ExpressionPtr result = make(Expression::Kind::every, line);
        result->name = QLatin1String(element->singular);
        return result;
    }
    if (std::optional<QString> property = propertyPhrase()) {
        ExpressionPtr result = make(Expression::Kind::property, line);
        result->name = *property;
        return result;
    }
    // Must come after the forms above, since their own words, such as `window` and `url`, are
    // reserved too. What is left is a word like `then`, which can't begin an expression.
    if (reservedWords().contains(peek().lower)) {
        return fail(QStringLiteral("an expression")), nullptr;
    }
    ExpressionPtr result = make(Expression::Kind::variable, line);
    result->name = next().lower;
    return result;
}

// The words that stand for a value (`missing value`, `true`, a class name), consumed;
// nothing for any other word.
std::optional<Descriptor> Parser::wordLiteral() {
    // Looks at both words before consuming either. A lone `missing` stays under the cursor and is
    // then reported as reserved.
    if (isWord("missing") && isWord("value", 1)) {
        next();
        next();
        return Descriptor::missingValue();
    }
    if (isWord("true") || isWord("false")) {
        return Descriptor::boolean(next().lower == QLatin1String("true"));
    }
    for (const char* type : kTypeClasses) {
        // Makes the class name a value of its own, so that a script can write `class of x is
        // integer`.
        if (isWord(type)) {
            next();
            return Descriptor::typeClass(QLatin1String(type));
        }
    }
    return std::nullopt;
}

// `front window`: the first element, at `front`.
Parser::ExpressionPtr Parser::parseFrontElement(int line) {
    // Builds the same node as `window 1` would, with a literal 1 as the key, so later stages need
    // no case for `front`. A plural after it is refused.
    next();
    const ElementClass* element = elementClass(false);
    if (!element) {
        return fail(QStringLiteral("an element class")), nullptr;
    }
    next();
    ExpressionPtr result = make(Expression::Kind::element, line);
    result->name = QLatin1String(element->singular);
    result->form = SpecifierStep::Form::index;
    result->key = make(Expression::Kind::literal, line);
    result->key->value = Descriptor::integer(1);
    return result;
}

// The first property phrase that the next words spell out, consumed and joined by spaces.
std::optional<QString> Parser::propertyPhrase() {
    for (const auto& phrase : kProperties) {
        size_t length = 0;
        // For `active tab of window 1`, the first phrase matches two words and stops at "index";
        // its leftover word rules it out. The second phrase then matches in full. Nothing is
        // consumed until a phrase has matched.
        while (length < phrase.size() && phrase[length] && isWord(phrase[length], length)) {
            ++length;
        }
        // A null marks the end of a shorter phrase. A phrase of three words has no null, so the
        // length must be tested before the array is read.
        if (length == 0 || (length < phrase.size() && phrase[length])) {
            continue;
        }
        QStringList words;
        for (size_t k = 0; k < length; ++k) {
            words.append(next().lower);
        }
        return words.join(u' ');
    }
    return std::nullopt;
}

// Looks without consuming, so the caller must step over the word. The pointer leads into a
// constant table and stays valid.
const ElementClass* Parser::elementClass(bool plural) const {
    const Token& token = peek();
    if (token.kind != Token::Kind::word) {
        return nullptr;
    }
    for (const ElementClass& element : kElementClasses) {
        if (token.lower == QLatin1String(plural ? element.plural : element.singular)) {
            return &element;
        }
    }
    return nullptr;
}

// Takes over the element and gives it back with its key, or drops it if the key fails.
Parser::ExpressionPtr Parser::parseElementKey(ExpressionPtr element) {
    element->key = parseKey();
    return element->key ? std::move(element) : nullptr;
}

// An element's position or identifier: a literal, a variable or a parenthesised expression.
Parser::ExpressionPtr Parser::parseKey() {
    // Reads a bare term and not a chain, so the `of` in `tab 2 of window 1` is left to the tab and
    // not tied to the 2. A computed position needs parentheses.
    const Token& token = peek();
    if (token.kind == Token::Kind::text || token.kind == Token::Kind::integer ||
        token.kind == Token::Kind::openParen) {
        return parseTerm();
    }
    // parseTerm() would also accept reserved words that begin a term, so `window true` has to be
    // turned away here.
    if (token.kind == Token::Kind::word && !reservedWords().contains(token.lower)) {
        return parseTerm();
    }
    return fail(QStringLiteral("an index or identifier")), nullptr;
}

}  // namespace pim::osa
