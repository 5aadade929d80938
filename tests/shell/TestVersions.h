/*
 * Provides the fixture of the program versions register, kept in three pieces. VersionsXml is the
 * form description: seven fields, with the code field hidden. VersionRows is the server's answer:
 * eight columns, since it adds application_type_id, and two rows with the newer release first.
 * VersionFormSettings builds a one-row settings dataset that ties id 950 and the name
 * frmVersionControl to that description.
 */
#pragma once
// The register of program releases as the server describes and sends it: its form description
// (captions, widths, visible columns), two rows, and the form settings row that carries the
// description, for the tests and pictures of the version list.

#include "TClientDataSet.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The register's description as the server keeps it, and its rows as the server sends them.
inline const char VersionsXml[] =
    R"(<sprav id="950" category="Администрирование" name="Версии программы" tablename="application_versions" )"
    R"(keyfield="application_version_id" listfield="number_build" namesys="frmVersionControl" )"
    R"(multiselect="false"><fields-list>)"
    R"(<field orderid="1" name="application_version_id" datatype="ftInteger" title="Код" size="0" width="60" )"
    R"(readonly="true" visible="false" genparam="false" group="false"/>)"
    R"(<field orderid="2" name="number_version" datatype="ftString" title="Версия" size="20" width="90" )"
    R"(readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="3" name="number_build" datatype="ftString" title="Билд" size="20" width="90" )"
    R"(readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="4" name="application_type_name" datatype="ftString" title="Тип" size="100" )"
    R"(width="100" readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="5" name="date_release" datatype="ftDate" title="Дата" size="0" width="90" )"
    R"(readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="6" name="file_name" datatype="ftString" title="Имя файла" size="128" width="120" )"
    R"(readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(<field orderid="7" name="url_file" datatype="ftString" title="URL" size="500" width="360" )"
    R"(readonly="true" visible="true" genparam="true" group="false"/>)"
    R"(</fields-list></sprav>)";

// field_names, field_type and field_size are parallel arrays of eight entries. Each data row lists
// its values in the same order, all as strings, integers and dates included.
inline const QByteArray VersionRows =
    R"({"error":[],"field_names":["application_version_id","number_version","number_build",)"
    R"("application_type_id","application_type_name","date_release","file_name","url_file"],)"
    R"("field_type":["ftInteger","ftString","ftString","ftInteger","ftString","ftDate","ftString","ftString"],)"
    R"("field_size":["0","20","20","0","100","0","128","500"],)"
    R"("data":[["2","0.1.0.0","0.1.0.0","1","Десктоп","2026-06-01","Silvanor.exe",)"
    R"("https://127.0.0.1:8443/update/Silvanor_0.1.0.0.zip"],)"
    R"(["1","0.0.9.0","0.0.9.0","1","Десктоп","2026-01-15","Silvanor.exe",)"
    R"("https://127.0.0.1:8443/update/Silvanor_0.0.9.0.zip"]]})";

// The six columns are the ones the form factory tests give their settings rows. They are defined
// before CreateDataSet, and the single row is filled between Append and Post. The caller owns the
// dataset.
inline std::unique_ptr<TClientDataSet> VersionFormSettings() {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("appform_id"), TFieldType::ftInteger);
    ds->FieldDefs().Add(QStringLiteral("form_name"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_class"), TFieldType::ftString, 100);
    ds->FieldDefs().Add(QStringLiteral("form_comment"), TFieldType::ftString, 200);
    // A memo column, so the whole XML description fits in it.
    ds->FieldDefs().Add(QStringLiteral("form_xml"), TFieldType::ftMemo);
    ds->FieldDefs().Add(QStringLiteral("user_permits"), TFieldType::ftString, 20);
    ds->CreateDataSet();
    ds->Append();
    ds->FieldByName(QStringLiteral("appform_id"))->SetAsInteger(950);
    ds->FieldByName(QStringLiteral("form_name"))->SetAsString(QStringLiteral("frmVersionControl"));
    ds->FieldByName(QStringLiteral("form_class"))->SetAsString(QStringLiteral("TfrmVersionControl"));
    ds->FieldByName(QStringLiteral("form_comment"))->SetAsString(QStringLiteral("Версии программы"));
    // Converted from UTF-8 because the captions in the description are Cyrillic.
    ds->FieldByName(QStringLiteral("form_xml"))->SetAsString(QString::fromUtf8(VersionsXml));
    // Here the permits are separated by commas; the factory tests' rows use "1246" without them.
    ds->FieldByName(QStringLiteral("user_permits"))->SetAsString(QStringLiteral("1,2,4,5,6"));
    ds->Post();
    return ds;
}
