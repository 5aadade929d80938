#pragma once

// The records of a form description: its head, the fields of its grids and the control rules
// per document type.

#include "TClientDataSet.h"
#include "uGridTypes.h"

#include <QList>
#include <QString>
#include <QVariant>

struct TFormInfo {
    int id = 0;
    QString category;
    QString name;
    QString tablename;
    QString keyfield;
    QString listfield;
    QString namesys;
    bool multiselect = false;
};

struct TGridField {
    qint16 orderid = 0;
    QString name;
    TFieldType fieldType = TFieldType::ftUnknown;
    QString sort;
    QString title;
    qint16 size = 0;
    qint16 width = 0;
    bool readonly = false;
    bool visible = false;
    bool genParam = false;
    bool group = false;
    QString propertyedit;
    QString listsource;
    QString listkey;
    QString listfield;
    TSummaryKind FooterKind = TSummaryKind::skNone;
    QString FooterFormat;
    TSummaryKind GroupFooterKind = TSummaryKind::skNone;
    QString GroupFooterFormat;
};
using TGridFields = QList<TGridField>;
using TGridFieldsExt = QList<TGridFields>;

struct TControlForm {
    QVariant docType;
    QString name;
    QString Caption;
    bool visible = true;
    bool readonly = false;
    bool enabled = true;
    bool required = false;
};
using TControlForms = QList<TControlForm>;

// A whole form description as the server keeps it (XML).
struct TFormDescription {
    TFormInfo info;
    TGridFields fields;
    TGridFieldsExt fieldsExt;
    TControlForms controls;
};

// Parses a description into out. On failure the message says what was wrong and what was read
// before the failure stays in out.
bool ParseFormDescription(const QString& xml, TFormDescription& out, QString& error);

// Grid columns of a field list; footers only when the view shows its footer.
QList<TGridColumn> GridColumnsFromFields(const TGridFields& fields, bool footerShown);
