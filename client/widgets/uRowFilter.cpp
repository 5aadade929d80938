/*
 * Parses a condition text in a small SQL-like syntax into a tree of nodes and tests rows against
 * it. Tokenize turns the text into tokens ending with an End token, and TParser builds the tree by
 * recursive descent with OR lowest, then AND, then NOT, then single conditions, while recording
 * each field name it meets. Any syntax error is thrown as TSyntaxError and caught only in
 * TRowFilter::Parse, which then keeps the message and no tree. Matches evaluates the tree through
 * a callback that gives a field's value. RowPredicate binds the field names to model columns once
 * and returns a per-row test that reads the model.
 */
#include "uRowFilter.h"

#include "uGridTypes.h"

#include <QAbstractItemModel>
#include <QHash>

#include <optional>

#include <variant>
#include <vector>

namespace {

// End is appended once after the last real token, so the parser can always look at the current
// token.
enum class TTokenKind { End, Name, Number, Text, Op, LParen, RParen, Comma };

struct TToken {
    TTokenKind kind = TTokenKind::End;
    QString text; // names and keywords lower case; texts without their quotes
    double number = 0;
    // Character offset where the token starts, reported in error messages.
    int pos = 0;
};

// Field keeps the lower-case field name in text; Number keeps its value in number; Boolean keeps 1
// or 0 in number; Text keeps the literal.
struct TOperand {
    enum class Kind { Field, Number, Text, Null, Boolean } kind = Kind::Null;
    QString text;
    double number = 0;
};

// Both spellings "=" and "==" map to Eq, and both "<>" and "!=" map to Ne.
enum class TCompare { Eq, Ne, Lt, Le, Gt, Ge };

} // namespace

// And and Or hold two or more children and Not exactly one; Compare uses left, op and right; In
// uses left and list; IsNull uses only left. Nodes are shared and const, so the predicate from
// RowPredicate keeps the tree alive by holding the root.
struct TRowFilter::Node {
    enum class Kind { And, Or, Not, Compare, In, IsNull } kind = Kind::Compare;
    std::vector<std::shared_ptr<const Node>> children;
    TOperand left;
    TOperand right;
    TCompare op = TCompare::Eq;
    std::vector<TOperand> list;
    bool negated = false; // NOT IN, IS NOT NULL
};

namespace {

using TNodePtr = std::shared_ptr<const TRowFilter::Node>;

// Thrown by the tokenizer and the parser and caught only in TRowFilter::Parse.
struct TSyntaxError {
    QString message;
};

// Reads the text once from left to right; any character that starts no token throws.
std::vector<TToken> Tokenize(const QString& s) {
    std::vector<TToken> out;
    int i = 0;
    const int n = int(s.size());
    while (i < n) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TToken t;
        t.pos = i;
        if (c == u'(' || c == u')' || c == u',') {
            t.kind = c == u'(' ? TTokenKind::LParen : c == u')' ? TTokenKind::RParen : TTokenKind::Comma;
            ++i;
        } else if (c == u'\'') {
            ++i;
            QString text;
            bool closed = false;
            while (i < n) {
                if (s[i] == u'\'') {
                    if (i + 1 < n && s[i + 1] == u'\'') {
                        text += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += s[i++];
            }
            if (!closed)
                throw TSyntaxError{QStringLiteral("unterminated text at %1").arg(t.pos)};
            t.kind = TTokenKind::Text;
            t.text = text;
        } else if (c.isDigit() || ((c == u'-' || c == u'+' || c == u'.') && i + 1 < n &&
                                   (s[i + 1].isDigit() || s[i + 1] == u'.'))) {
            int j = i + 1;
            while (j < n && (s[j].isDigit() || s[j] == u'.'))
                ++j;
            bool ok = false;
            t.number = s.mid(i, j - i).toDouble(&ok);
            if (!ok)
                throw TSyntaxError{QStringLiteral("bad number at %1").arg(i)};
            t.kind = TTokenKind::Number;
            i = j;
        } else if (c.isLetter() || c == u'_') {
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == u'_' || s[j] == u'.'))
                ++j;
            t.kind = TTokenKind::Name;
            t.text = s.mid(i, j - i).toLower();
            // A qualified name (a.field) reads the field.
            const qsizetype dot = t.text.lastIndexOf(u'.');
            // Only the part after the last dot is kept: "a.b.price" becomes "price".
            if (dot >= 0)
                t.text = t.text.mid(dot + 1);
            i = j;
        } else if (c == u'=' || c == u'<' || c == u'>' || c == u'!') {
            int j = i + 1;
            if (j < n && (s[j] == u'=' || (c == u'<' && s[j] == u'>')))
                ++j;
            t.kind = TTokenKind::Op;
            t.text = s.mid(i, j - i);
            if (t.text == QStringLiteral("!"))
                throw TSyntaxError{QStringLiteral("unexpected '!' at %1").arg(i)};
            i = j;
        } else {
            throw TSyntaxError{QStringLiteral("unexpected '%1' at %2").arg(c).arg(i)};
        }
        out.push_back(t);
    }
    TToken end;
    // Errors at the end of the input report the text's length as their position.
    end.pos = n;
    out.push_back(end);
    return out;
}

// The public fields list receives every distinct field name, in the order of first appearance,
// while ParseAll runs.
class TParser {
public:
    explicit TParser(std::vector<TToken> tokens)
        : FTokens(std::move(tokens)) {}

    // The whole input must be used: "a = 1 b" parses "a = 1" and then fails at "b".
    TNodePtr ParseAll() {
        TNodePtr root = ParseOr();
        if (Peek().kind != TTokenKind::End)
            Fail(QStringLiteral("unexpected '%1'").arg(Describe(Peek())));
        return root;
    }
    QStringList fields;

private:
    // Stays in range because the last token is End and the parsing steps advance only after seeing
    // a token of another kind.
    const TToken& Peek() const { return FTokens[FPos]; }
    TToken Take() { return FTokens[FPos++]; }
    // Works for any case of a keyword because names were lower-cased when tokenized.
    bool IsKeyword(const QString& word) const {
        return Peek().kind == TTokenKind::Name && Peek().text == word;
    }
    bool TakeKeyword(const QString& word) {
        if (!IsKeyword(word))
            return false;
        ++FPos;
        return true;
    }
    [[noreturn]] void Fail(const QString& what) const {
        throw TSyntaxError{QStringLiteral("%1 at %2").arg(what).arg(Peek().pos)};
    }
    static QString Describe(const TToken& t) {
        switch (t.kind) {
        case TTokenKind::End:
            return QStringLiteral("end");
        case TTokenKind::Number:
            return QString::number(t.number);
        case TTokenKind::LParen:
            return QStringLiteral("(");
        case TTokenKind::RParen:
            return QStringLiteral(")");
        case TTokenKind::Comma:
            return QStringLiteral(",");
        default:
            return t.text;
        }
    }

    // A single operand comes back unwrapped; "a=1 or b=2 or c=3" gives one Or node with three
    // children instead of a nested chain.
    TNodePtr ParseOr() {
        auto node = ParseAnd();
        if (!IsKeyword(QStringLiteral("or")))
            return node;
        auto group = std::make_shared<TRowFilter::Node>();
        group->kind = TRowFilter::Node::Kind::Or;
        group->children.push_back(node);
        while (TakeKeyword(QStringLiteral("or")))
            group->children.push_back(ParseAnd());
        return group;
    }
    // AND binds tighter than OR: "a=1 or b=2 and c=3" gives Or(a=1, And(b=2, c=3)).
    TNodePtr ParseAnd() {
        auto node = ParseNot();
        if (!IsKeyword(QStringLiteral("and")))
            return node;
        auto group = std::make_shared<TRowFilter::Node>();
        group->kind = TRowFilter::Node::Kind::And;
        group->children.push_back(node);
        while (TakeKeyword(QStringLiteral("and")))
            group->children.push_back(ParseNot());
        return group;
    }
    // NOT covers one whole condition and may repeat, so "not a = 1" is Not(a = 1) and "not not a =
    // 1" is accepted.
    TNodePtr ParseNot() {
        if (TakeKeyword(QStringLiteral("not"))) {
            auto node = std::make_shared<TRowFilter::Node>();
            node->kind = TRowFilter::Node::Kind::Not;
            node->children.push_back(ParseNot());
            return node;
        }
        return ParsePrimary();
    }
    // Either a parenthesised expression, or an operand followed by IS [NOT] NULL, [NOT] IN (...)
    // or a comparison operator and a second operand. A bare operand such as "active" fails with
    // "comparison expected".
    TNodePtr ParsePrimary() {
        if (Peek().kind == TTokenKind::LParen) {
            ++FPos;
            auto inner = ParseOr();
            if (Peek().kind != TTokenKind::RParen)
                Fail(QStringLiteral("')' expected"));
            ++FPos;
            return inner;
        }
        auto node = std::make_shared<TRowFilter::Node>();
        node->left = ParseOperand();
        if (TakeKeyword(QStringLiteral("is"))) {
            node->kind = TRowFilter::Node::Kind::IsNull;
            node->negated = TakeKeyword(QStringLiteral("not"));
            if (!TakeKeyword(QStringLiteral("null")))
                Fail(QStringLiteral("NULL expected"));
            return node;
        }
        // After an operand, NOT is accepted only before IN: "a not = 1" fails with "IN expected".
        const bool notIn = IsKeyword(QStringLiteral("not"));
        if (notIn)
            ++FPos;
        if (TakeKeyword(QStringLiteral("in"))) {
            node->kind = TRowFilter::Node::Kind::In;
            node->negated = notIn;
            if (Peek().kind != TTokenKind::LParen)
                Fail(QStringLiteral("'(' expected"));
            ++FPos;
            // An empty list is accepted: "a in ()" matches no row, and "a not in ()" matches every
            // row where a is not null.
            if (Peek().kind != TTokenKind::RParen) {
                node->list.push_back(ParseOperand());
                while (Peek().kind == TTokenKind::Comma) {
                    ++FPos;
                    node->list.push_back(ParseOperand());
                }
            }
            if (Peek().kind != TTokenKind::RParen)
                Fail(QStringLiteral("')' expected"));
            ++FPos;
            return node;
        }
        if (notIn)
            Fail(QStringLiteral("IN expected"));
        if (Peek().kind != TTokenKind::Op)
            Fail(QStringLiteral("comparison expected"));
        static const QHash<QString, TCompare> ops{
            {QStringLiteral("="), TCompare::Eq},  {QStringLiteral("=="), TCompare::Eq},
            {QStringLiteral("<>"), TCompare::Ne}, {QStringLiteral("!="), TCompare::Ne},
            {QStringLiteral("<"), TCompare::Lt},  {QStringLiteral("<="), TCompare::Le},
            {QStringLiteral(">"), TCompare::Gt},  {QStringLiteral(">="), TCompare::Ge}};
        const auto op = ops.constFind(Peek().text);
        if (op == ops.cend())
            Fail(QStringLiteral("unknown operator '%1'").arg(Peek().text));
        ++FPos;
        node->kind = TRowFilter::Node::Kind::Compare;
        node->op = *op;
        // The right side may be a field too, so "a > b" compares two columns of the same row.
        node->right = ParseOperand();
        return node;
    }
    // Consumes exactly one token. Keywords other than null, true and false are refused as values,
    // so "x = and" fails with "value expected".
    TOperand ParseOperand() {
        const TToken t = Peek();
        TOperand o;
        switch (t.kind) {
        case TTokenKind::Number:
            o.kind = TOperand::Kind::Number;
            o.number = t.number;
            break;
        case TTokenKind::Text:
            o.kind = TOperand::Kind::Text;
            o.text = t.text;
            break;
        case TTokenKind::Name:
            if (t.text == QStringLiteral("null")) {
                o.kind = TOperand::Kind::Null;
            } else if (t.text == QStringLiteral("true") || t.text == QStringLiteral("false")) {
                o.kind = TOperand::Kind::Boolean;
                o.number = t.text == QStringLiteral("true") ? 1 : 0;
            } else if (t.text == QStringLiteral("and") || t.text == QStringLiteral("or") ||
                       t.text == QStringLiteral("not") || t.text == QStringLiteral("in") ||
                       t.text == QStringLiteral("is")) {
                Fail(QStringLiteral("value expected"));
            } else {
                o.kind = TOperand::Kind::Field;
                o.text = t.text;
                // Keeps the list free of duplicates: "a = 1 or a = 2" records "a" once.
                if (!fields.contains(t.text))
                    fields.append(t.text);
            }
            break;
        default:
            Fail(QStringLiteral("value expected"));
        }
        ++FPos;
        return o;
    }

    std::vector<TToken> FTokens;
    size_t FPos = 0;
};

// A value ready to compare: null, a number, or a text.
struct TValue {
    // Text is filled for every non-null value; number matters only when numeric is true.
    bool null = true;
    bool numeric = false;
    double number = 0;
    QString text;
};

// Literals resolve directly and fields through the callback. An invalid or null QVariant resolves
// to null, and a bool field gives 1 or 0 with the text true or false.
TValue Resolve(const TOperand& o, const TRowFilter::TFieldValue& fieldValue) {
    TValue v;
    switch (o.kind) {
    case TOperand::Kind::Null:
        return v;
    case TOperand::Kind::Number:
    case TOperand::Kind::Boolean:
        v.null = false;
        v.numeric = true;
        v.number = o.number;
        v.text = QString::number(o.number);
        return v;
    case TOperand::Kind::Text:
        v.null = false;
        v.text = o.text;
        return v;
    case TOperand::Kind::Field:
        break;
    }
    const QVariant raw = fieldValue(o.text);
    if (!raw.isValid() || raw.isNull())
        return v;
    v.null = false;
    if (raw.typeId() == QMetaType::Bool) {
        v.numeric = true;
        v.number = raw.toBool() ? 1 : 0;
        v.text = raw.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return v;
    }
    v.text = raw.toString();
    bool ok = false;
    const double d = raw.typeId() == QMetaType::QString ? v.text.trimmed().toDouble(&ok) : raw.toDouble(&ok);
    if (ok) {
        v.numeric = true;
        v.number = d;
    }
    return v;
}

// <0, 0, >0; nothing when either side is null.
std::optional<int> Compare(const TValue& a, const TValue& b) {
    if (a.null || b.null)
        return std::nullopt;
    // Numbers are compared numerically only when both sides are numeric; otherwise the texts are
    // compared without case. A text field "10" against the text literal '9' is compared as text
    // and counts as smaller, while against the number 9 it counts as larger.
    if (a.numeric && b.numeric)
        return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    // A text literal against a boolean field: "true"/"false" as written.
    return a.text.compare(b.text, Qt::CaseInsensitive);
}

// AND and OR stop at the first child that decides the result.
bool Evaluate(const TRowFilter::Node& n, const TRowFilter::TFieldValue& value) {
    using Kind = TRowFilter::Node::Kind;
    switch (n.kind) {
    case Kind::And:
        for (const auto& c : n.children)
            if (!Evaluate(*c, value))
                return false;
        return true;
    case Kind::Or:
        for (const auto& c : n.children)
            if (Evaluate(*c, value))
                return true;
        return false;
    case Kind::Not:
        return !Evaluate(*n.children.front(), value);
    case Kind::IsNull:
        // IS NULL holds for a null value and IS NOT NULL for any other.
        return Resolve(n.left, value).null != n.negated;
    case Kind::In: {
        const TValue left = Resolve(n.left, value);
        // A null left side fails both IN and NOT IN.
        if (left.null)
            return false;
        bool found = false;
        for (const auto& item : n.list) {
            // List items that resolve to null never match.
            const auto c = Compare(left, Resolve(item, value));
            if (c && *c == 0) {
                found = true;
                break;
            }
        }
        return found != n.negated;
    }
    case Kind::Compare: {
        const auto c = Compare(Resolve(n.left, value), Resolve(n.right, value));
        // Any comparison with a null side is false, even "<>", so "a = null" never holds and "not
        // a = 1" holds where a is null.
        if (!c)
            return false;
        switch (n.op) {
        case TCompare::Eq:
            return *c == 0;
        case TCompare::Ne:
            return *c != 0;
        case TCompare::Lt:
            return *c < 0;
        case TCompare::Le:
            return *c <= 0;
        case TCompare::Gt:
            return *c > 0;
        case TCompare::Ge:
            return *c >= 0;
        }
    }
    }
    return false;
}

} // namespace

// Blank text gives a filter with no tree and no error. A syntax error also leaves no tree, with
// the message kept in FError. In both cases Matches accepts every row.
TRowFilter TRowFilter::Parse(const QString& text) {
    TRowFilter f;
    if (text.trimmed().isEmpty())
        return f;
    try {
        TParser parser(Tokenize(text));
        f.FRoot = parser.ParseAll();
        f.FFields = parser.fields;
    } catch (const TSyntaxError& e) {
        f.FRoot.reset();
        f.FError = e.message;
    }
    return f;
}

// With no tree every value set passes; otherwise the callback is asked only for fields that the
// evaluation reaches.
bool TRowFilter::Matches(const TFieldValue& value) const {
    return !FRoot || Evaluate(*FRoot, value);
}

// Field names are resolved to columns once here, not once per row. The returned function holds the
// model by reference, so it must not be called after the model is destroyed.
std::function<bool(int)> TRowFilter::RowPredicate(const QAbstractItemModel& model) const {
    if (!FRoot)
        return [](int) { return true; };
    QHash<QString, int> columns;
    for (const QString& field : FFields)
        columns.insert(field, findFieldColumn(model, field));
    return [root = FRoot, columns, &model](int row) {
        return Evaluate(*root, [&](const QString& field) -> QVariant {
            const int column = columns.value(field, -1);
            // A field with a negative column reads as null, so comparisons with it are false and
            // IS NULL holds. The others read the cell's Qt::EditRole data.
            return column < 0 ? QVariant() : model.index(row, column).data(Qt::EditRole);
        });
    };
}
