/*
 * Parses the server's XML form description into TFormDescription and turns field lists into grid
 * columns. Each attribute is read through Attr with a converter. A converter throws EConvertError,
 * and Attr rewraps that error, or any other std::exception, as EAttributeError naming the
 * attribute. ParseFormDescription catches only EAttributeError and turns it into a false return
 * with a message. Control flags go another way: through BoolOr, which falls back to a default
 * instead of failing.
 */
#include "uFormInfo.h"

#include <QDomDocument>
#include <QDomElement>

#include <limits>
#include <stdexcept>

namespace {

// A value that could not be converted; the text names the value.
class EConvertError : public std::runtime_error {
public:
    // Thrown by the converters for text they cannot read.
    explicit EConvertError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Carries the attribute name, so the message can say which attribute failed.
class EAttributeError : public std::runtime_error {
public:
    explicit EAttributeError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// Surrounding blanks are ignored, so " 12 " gives 12. A missing attribute arrives as an empty
// string and throws.
int StrToInt(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(text));
    return v;
}

// The platform's boolean text rules: "true"/"false" in any case, or a number (0 is false).
bool StrToBool(const QString& text) {
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double n = t.toDouble(&ok);
    if (ok)
        return n != 0;
    throw EConvertError(QStringLiteral("'%1' не является логическим значением").arg(text));
}

// Reads one attribute through a converter and names the attribute in any failure.
template <class F> auto Attr(const QDomElement& e, const char* name, F&& convert) {
    const QString attribute = QString::fromLatin1(name);
    try {
        return convert(e.attribute(attribute));
    } catch (const EConvertError& ex) {
        throw EAttributeError(QStringLiteral("Ошибка конвертации параметра [") + attribute +
                              QStringLiteral("]: ") + QString::fromUtf8(ex.what()));
    } catch (const std::exception& ex) {
        throw EAttributeError(QStringLiteral("Ошибка получения параметра[") + attribute +
                              QStringLiteral("]: ") + QString::fromUtf8(ex.what()));
    }
}

QString Text(const QString& s) {
    return s;
}

// Orders, sizes and widths are 16-bit: a number beyond that range is refused rather than
// wrapped into another number (70000 would become 4464).
qint16 Int16(const QString& s) {
    const int v = StrToInt(s);
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw std::out_of_range(QStringLiteral("%1 вне допустимого диапазона").arg(v).toStdString());
    return static_cast<qint16>(v);
}

// An unrecognised type name becomes ftUnknown and never throws.
TFieldType FieldType(const QString& s) {
    return FieldTypeFromName(s.trimmed()).value_or(TFieldType::ftUnknown);
}

// Because missing attributes read as empty text, orderid, size, width, readonly, visible, genparam
// and group must all be present. The text attributes may be absent.
TGridField ReadField(const QDomElement& e) {
    TGridField f;
    f.orderid = Attr(e, "orderid", Int16);
    f.name = Attr(e, "name", Text);
    f.fieldType = Attr(e, "datatype", FieldType);
    f.sort = Attr(e, "sort", Text);
    f.title = Attr(e, "title", Text);
    f.size = Attr(e, "size", Int16);
    f.width = Attr(e, "width", Int16);
    f.readonly = Attr(e, "readonly", StrToBool);
    f.visible = Attr(e, "visible", StrToBool);
    f.genParam = Attr(e, "genparam", StrToBool);
    f.group = Attr(e, "group", StrToBool);
    f.propertyedit = Attr(e, "propertyedit", Text);
    f.listsource = Attr(e, "listsource", Text);
    f.listkey = Attr(e, "listkey", Text);
    f.listfield = Attr(e, "listfield", Text);
    f.FooterKind = Attr(e, "footerkind", summaryKindFromName);
    f.FooterFormat = Attr(e, "footerformat", Text);
    f.GroupFooterKind = Attr(e, "groupfooterkind", summaryKindFromName);
    f.GroupFooterFormat = Attr(e, "groupfooterformat", Text);
    return f;
}

// Control flags fall back to their defaults when they cannot be read.
bool BoolOr(const QDomElement& e, const char* name, bool fallback) {
    try {
        const QString t = e.attribute(QString::fromLatin1(name));
        return t.isEmpty() ? fallback : StrToBool(t);
    } catch (const EConvertError&) {
        return fallback;
    }
}

// Every child element is taken as a field, whatever its tag, in document order.
void ReadFields(const QDomElement& list, TGridFields& out) {
    for (QDomElement e = list.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        out.append(ReadField(e));
}

// Only the first documentTypes element is read. Each control takes the doctype text of its type,
// which is an empty string when the type has none.
void ReadControls(const QDomElement& controlsList, TControlForms& out) {
    const QDomElement types = controlsList.firstChildElement(QStringLiteral("documentTypes"));
    for (QDomElement type = types.firstChildElement(); !type.isNull(); type = type.nextSiblingElement()) {
        const QVariant docType = type.attribute(QStringLiteral("doctype"));
        const QDomElement controls = type.firstChildElement(QStringLiteral("controls"));
        for (QDomElement c = controls.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
            TControlForm f;
            f.docType = docType;
            f.name = c.attribute(QStringLiteral("name"));
            f.Caption = c.attribute(QStringLiteral("caption"));
            f.visible = BoolOr(c, "visible", true);
            f.readonly = BoolOr(c, "readonly", false);
            f.enabled = BoolOr(c, "enabled", true);
            f.required = BoolOr(c, "required", false);
            out.append(f);
        }
    }
}

// Of the head attributes, id and multiselect are the only ones that cannot be missing.
void ReadHead(const QDomElement& root, TFormInfo& info) {
    info.id = Attr(root, "id", StrToInt);
    info.category = Attr(root, "category", Text);
    info.name = Attr(root, "name", Text);
    info.tablename = Attr(root, "tablename", Text);
    info.keyfield = Attr(root, "keyfield", Text);
    info.listfield = Attr(root, "listfield", Text);
    info.namesys = Attr(root, "namesys", Text);
    info.multiselect = Attr(root, "multiselect", StrToBool);
}

} // namespace

// Malformed XML leaves the document without a root, so it is reported as a missing <sprav>
// element; the result of setContent is not checked.
bool ParseFormDescription(const QString& xml, TFormDescription& out, QString& error) {
    out = TFormDescription();
    QDomDocument doc;
    doc.setContent(xml);
    const QDomElement root = doc.documentElement();
    if (root.isNull() || root.tagName() != QLatin1String("sprav")) {
        error = QStringLiteral("Отсуствует корневой элемент справочника <sprav>!");
        return false;
    }
    try {
        ReadHead(root, out.info);
        const QDomElement fields = root.firstChildElement(QStringLiteral("fields-list"));
        // The field list is required, while controls-list and gridsExt-list are optional.
        if (fields.isNull()) {
            error = QStringLiteral("Отсуствует описание полей справочника <fields-list>!");
            return false;
        }
        ReadFields(fields, out.fields);
        const QDomElement controls = root.firstChildElement(QStringLiteral("controls-list"));
        if (!controls.isNull())
            ReadControls(controls, out.controls);
        const QDomElement ext = root.firstChildElement(QStringLiteral("gridsExt-list"));
        // A missing gridsExt-list is a null element, which has no children, so the loop does not
        // run.
        for (QDomElement grid = ext.firstChildElement(); !grid.isNull(); grid = grid.nextSiblingElement()) {
            // Empty grids are skipped, so positions in fieldsExt count only the grids that have
            // fields.
            if (grid.firstChildElement().isNull())
                continue;
            out.fieldsExt.append(TGridFields());
            ReadFields(grid, out.fieldsExt.last());
        }
    } catch (const EAttributeError& e) {
        error = QString::fromUtf8(e.what());
        return false;
    }
    error.clear();
    return true;
}

// Columns keep the order and count of the fields.
QList<TGridColumn> GridColumnsFromFields(const TGridFields& fields, bool footerShown) {
    QList<TGridColumn> columns;
    columns.reserve(fields.size());
    for (const TGridField& f : fields) {
        TGridColumn c;
        c.fieldName = f.name;
        c.caption = f.title;
        c.readOnly = f.readonly;
        c.visible = f.visible;
        c.width = f.width;
        // A field named "check" in any case, such as "CHECK", becomes a check column.
        c.isCheck = f.name.compare(QLatin1String("check"), Qt::CaseInsensitive) == 0;
        // When the footer is hidden, the column keeps its default footer settings.
        if (footerShown) {
            c.footerKind = f.FooterKind;
            c.footerFormat = f.FooterFormat;
            c.groupFooterKind = f.GroupFooterKind;
            c.groupFooterFormat = f.GroupFooterFormat;
        }
        columns.append(c);
    }
    return columns;
}
