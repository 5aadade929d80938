/*
 * Builds the table of cell-editor kinds. Each factory returns a TSpravCellEditorKind of three
 * lambdas: one creates a Qt widget, one loads a model value into it, and one reads it back. Each
 * lambda checks the widget's class, so a widget of another type is ignored. Register stores kinds
 * under lower-cased names in a hash, so Find matches without regard to case. Standard maps the
 * descriptions' property class names and the type names onto these factories.
 */
#include "ufmSpravCellEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// qobject_cast gives null for a widget of another class, and every setValue and value below checks
// for that.
template <class W> W* As(QWidget* w) {
    return qobject_cast<W*>(w);
}
template <class W> const W* As(const QWidget* w) {
    return qobject_cast<const W*>(w);
}

// A list of codes with their names; the value is the code, Null for the empty first item.
TSpravCellEditorKind CodeListKind() {
    TSpravCellEditorKind k;
    k.create = [](QWidget* parent, const TSpravCodeList* codes) -> QWidget* {
        auto* box = new QComboBox(parent);
        // The empty first item carries a null QVariant, so choosing it clears the field.
        box->addItem(QString(), QVariant());
        if (codes)
            for (const TSpravCodeItem& i : *codes)
                box->addItem(i.name, i.code);
        return box;
    };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* box = As<QComboBox>(w)) {
            // The value is looked up as a string. A value not in the list (findData gives -1) and
            // a null value both select the empty first item.
            const int i = v.isNull() ? 0 : box->findData(v.toString());
            box->setCurrentIndex(std::max(i, 0));
        }
    };
    k.value = [](const QWidget* w) -> QVariant {
        const auto* box = As<QComboBox>(w);
        return box ? box->currentData() : QVariant();
    };
    return k;
}

TSpravCellEditorKind DateKind(bool withTime) {
    TSpravCellEditorKind k;
    k.create = [withTime](QWidget* parent, const TSpravCodeList*) -> QWidget* {
        // QDateEdit derives from QDateTimeEdit, so both variants share the setValue and value
        // lambdas below.
        auto* e = withTime ? new QDateTimeEdit(parent) : new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(withTime ? QStringLiteral("dd.MM.yyyy hh:mm") : QStringLiteral("dd.MM.yyyy"));
        return e;
    };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* e = As<QDateTimeEdit>(w))
            e->setDateTime(v.isNull() ? QDateTime(QDate::currentDate(), QTime()) : v.toDateTime());
    };
    k.value = [withTime](const QWidget* w) -> QVariant {
        const auto* e = As<QDateTimeEdit>(w);
        if (!e)
            return {};
        // The date-only variant still yields a QDateTime with its time cleared: a picked day comes
        // back as that day at 00:00.
        return withTime ? QVariant(e->dateTime()) : QVariant(QDateTime(e->date(), QTime()));
    };
    return k;
}

TSpravCellEditorKind MemoKind() {
    TSpravCellEditorKind k;
    k.create = [](QWidget* parent, const TSpravCodeList*) -> QWidget* { return new QPlainTextEdit(parent); };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* e = As<QPlainTextEdit>(w))
            e->setPlainText(v.toString());
    };
    k.value = [](const QWidget* w) -> QVariant {
        const auto* e = As<QPlainTextEdit>(w);
        return e ? QVariant(e->toPlainText()) : QVariant();
    };
    return k;
}

TSpravCellEditorKind NumberKind(int decimals) {
    TSpravCellEditorKind k;
    k.create = [decimals](QWidget* parent, const TSpravCodeList*) -> QWidget* {
        auto* e = new QDoubleSpinBox(parent);
        e->setDecimals(decimals);
        // A wide symmetric range, because QDoubleSpinBox otherwise limits values to 0..99.99.
        e->setRange(-1e12, 1e12);
        return e;
    };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* e = As<QDoubleSpinBox>(w))
            e->setValue(v.toDouble());
    };
    k.value = [decimals](const QWidget* w) -> QVariant {
        const auto* e = As<QDoubleSpinBox>(w);
        if (!e)
            return {};
        // With no decimals the value is rounded to a 64-bit integer, so an integer field receives
        // an integer and not a double.
        return decimals == 0 ? QVariant(qRound64(e->value())) : QVariant(e->value());
    };
    return k;
}

TSpravCellEditorKind TextKind() {
    TSpravCellEditorKind k;
    k.create = [](QWidget* parent, const TSpravCodeList*) -> QWidget* { return new QLineEdit(parent); };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* e = As<QLineEdit>(w))
            e->setText(v.toString());
    };
    k.value = [](const QWidget* w) -> QVariant {
        const auto* e = As<QLineEdit>(w);
        return e ? QVariant(e->text()) : QVariant();
    };
    return k;
}

TSpravCellEditorKind CheckKind() {
    TSpravCellEditorKind k;
    k.create = [](QWidget* parent, const TSpravCodeList*) -> QWidget* { return new QCheckBox(parent); };
    k.setValue = [](QWidget* w, const QVariant& v) {
        if (auto* e = As<QCheckBox>(w))
            e->setChecked(v.toBool());
    };
    k.value = [](const QWidget* w) -> QVariant {
        const auto* e = As<QCheckBox>(w);
        return e ? QVariant(e->isChecked()) : QVariant();
    };
    return k;
}

TSpravCellEditorKind ColorKind() {
    // Starts from the code-list kind to reuse its setValue and value, and replaces only the widget
    // with a fixed list of colour names that has no empty first item.
    TSpravCellEditorKind k = CodeListKind();
    k.create = [](QWidget* parent, const TSpravCodeList*) -> QWidget* {
        auto* box = new QComboBox(parent);
        for (const char* name : {"black", "red", "green", "blue", "yellow", "gray"})
            box->addItem(QString::fromLatin1(name), QString::fromLatin1(name));
        return box;
    };
    // The chosen colour is never written back; TSpravCellDelegate::setModelData checks this flag.
    k.writesValue = false;
    return k;
}

} // namespace

void TSpravCellEditors::Register(const QString& kind, TSpravCellEditorKind editor) {
    // Lower-cased keys make "TcxMemoProperties" and "tcxmemoproperties" one entry, and a later
    // insert replaces the earlier one.
    FKinds.insert(kind.toLower(), std::move(editor));
}

const TSpravCellEditorKind* TSpravCellEditors::Find(const QString& kind) const {
    const auto it = FKinds.constFind(kind.toLower());
    // The pointer points into the hash and stays valid only until the next Register.
    return it == FKinds.constEnd() ? nullptr : &*it;
}

QStringList TSpravCellEditors::Kinds() const {
    return FKinds.keys();
}

TSpravCellEditors TSpravCellEditors::Standard() {
    TSpravCellEditors r;
    // Each registration builds its own kind object, and kinds from the same factory behave alike.
    // "lookup" is the kind the book editor asks for on a lookup's name column.
    r.Register(QStringLiteral("lookup"), CodeListKind());
    r.Register(QStringLiteral("TcxImageComboBoxProperties"), CodeListKind());
    r.Register(QStringLiteral("TcxLookupComboBoxProperties"), CodeListKind());
    r.Register(QStringLiteral("TcxComboBoxProperties"), CodeListKind());
    r.Register(QStringLiteral("date"), DateKind(false));
    r.Register(QStringLiteral("TcxDateEditProperties"), DateKind(false));
    r.Register(QStringLiteral("datetime"), DateKind(true));
    r.Register(QStringLiteral("memo"), MemoKind());
    r.Register(QStringLiteral("TcxMemoProperties"), MemoKind());
    r.Register(QStringLiteral("TcxBlobEditProperties"), MemoKind());
    // The spin variant has 0 decimals and so writes integers; the calc variant keeps 3 decimals
    // and the currency variant 2.
    r.Register(QStringLiteral("TcxSpinEditProperties"), NumberKind(0));
    r.Register(QStringLiteral("TcxCalcEditProperties"), NumberKind(3));
    r.Register(QStringLiteral("TcxCurrencyEditProperties"), NumberKind(2));
    r.Register(QStringLiteral("TcxTextEditProperties"), TextKind());
    r.Register(QStringLiteral("TcxMaskEditProperties"), TextKind());
    r.Register(QStringLiteral("TcxCheckBoxProperties"), CheckKind());
    r.Register(QStringLiteral("TcxColorComboBoxProperties"), ColorKind());
    return r;
}
