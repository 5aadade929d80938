/*
 * Keeps the shared lookup lists that the client loads from the server, held by name. ListNames
 * gives every list name the program knows, and LoginLoads describes the request that fills each
 * list at login for one session. SetList stores a list as it arrives and clears its pending mark.
 * Awaited and Missing compare requested names with what is loaded and pending, so a caller can
 * tell which lists to wait for and which still have to be requested.
 */
#include "uCommonDbData.h"

#include "uExchDBData.h"

TCommonDbData::TCommonDbData() = default;
TCommonDbData::~TCommonDbData() = default;

// The names come from the SILVA_COMMON_LISTS macro, each stringified in the macro's order; Missing
// drops any name that is not in this list.
QStringList TCommonDbData::ListNames() {
    QStringList names;
#define SILVA_COMMON_NAME(name) names.append(QStringLiteral(#name));
    SILVA_COMMON_LISTS(SILVA_COMMON_NAME)
#undef SILVA_COMMON_NAME
    return names;
}

// Each load names its list, then gives either "query" with a server function name and its
// parameters, or "sql" with the statement text and no parameters. The set depends on the session
// only through its token and user level.
QList<TCommonLoad> TCommonDbData::LoginLoads(const TSessionInfo& session) {
    const QString token = session.token_id;
    const QString query = QStringLiteral("query");
    const QString sql = QStringLiteral("sql");
    // Shared by the four department loads; dbDepartments appends two more parameters to it.
    const QStringList departmentFilter = {token, QStringLiteral("o.is_blocked <> a.is_work and a.is_work"),
                                          QStringLiteral("true"), QStringLiteral("=")};
    QList<TCommonLoad> loads;
    // The storage lists concern only organisations below the district level.
    if (session.UserLevel > 2) {
        // Present only when UserLevel is 3 or more, so at lower levels a Missing call with no
        // names never asks for these two lists.
        loads.append({QStringLiteral("dbStoragesLeave"),
                      query,
                      QStringLiteral("cmb_storages_get"),
                      {token, QString(), QString(), QString()}});
        loads.append({QStringLiteral("dbStoragesCounterparty"),
                      query,
                      QStringLiteral("cmb_storages_counterparty_get"),
                      {token}});
    }
    loads.append({QStringLiteral("dbDocStorageTypeActivity"),
                  sql,
                  QStringLiteral("SELECT dsta.doc_storage_type_activity_id, dsta.full_name, dsta.short_name  "
                                 "FROM silva.doc_storage_type_activity AS dsta; "),
                  {}});
    loads.append({QStringLiteral("dbActivityKinds"),
                  sql,
                  QStringLiteral("SELECT ak.activity_kind_id, ak.full_name, ak.short_name  "
                                 "FROM silva.activity_kinds AS ak; "),
                  {}});
    loads.append({QStringLiteral("dbWoodDocTypes"),
                  sql,
                  QStringLiteral("SELECT wt.wooddoc_type_id, wt.full_name, wt.short_name  "
                                 "FROM silva.wooddoc_types AS wt; "),
                  {}});
    // The three "~"-joined strings line up by position, two entries each. Parameters pass as text,
    // so booleans are written as words.
    loads.append(
        {QStringLiteral("dbOrganization"),
         query,
         QStringLiteral("cmb_organizations_get"),
         {token, QStringLiteral("A.is_deleted~A.is_blocked"), QStringLiteral("false~false"),
          QStringLiteral("=~="), QStringLiteral("False"), QStringLiteral("True"), QStringLiteral("~NULL")}});
    loads.append(
        {QStringLiteral("dbWooddocTypePermitUse"),
         sql,
         QStringLiteral(
             "SELECT wooddoc_type_permit_id, full_name, short_name FROM wooddoc_types_permit AS wtp;"),
         {}});
    loads.append({QStringLiteral("dbFellingTypes"),
                  sql,
                  QStringLiteral("SELECT ft.felling_type_id,  ft.parent_id,  ft.full_name,  ft.short_name "
                                 "FROM silva.felling_types AS ft;"),
                  {}});
    // Uses the same statement as dbFellingTypes, so both lists hold the same rows;
    // dbStorStatusName and dbDocStorageStatus likewise both read v_doc_storage_status.
    loads.append({QStringLiteral("dbCuttingTypes"),
                  sql,
                  QStringLiteral("SELECT ft.felling_type_id, ft.parent_id, ft.full_name, ft.short_name "
                                 "FROM silva.felling_types AS ft;"),
                  {}});
    loads.append({QStringLiteral("dbStorStatusName"),
                  sql,
                  QStringLiteral("select v.doc_storage_status_id , v.doc_storage_status_name  "
                                 "from v_doc_storage_status v;"),
                  {}});
    loads.append({QStringLiteral("dbDepartments"), query, QStringLiteral("cmb_departments_get"),
                  departmentFilter + QStringList{QStringLiteral("True"), QStringLiteral("~NULL")}});
    loads.append({QStringLiteral("dbHigherDepartments"), query, QStringLiteral("cmb_higher_departments_get"),
                  departmentFilter});
    loads.append({QStringLiteral("dbFirstDepartments"), query,
                  QStringLiteral("cmb_first_level_departments_get"), departmentFilter});
    loads.append({QStringLiteral("dbSecondDepartments"), query,
                  QStringLiteral("cmb_second_level_departments_get"), departmentFilter});
    // Here the view name comes before the token, unlike the other query loads; dbWoodDiamGroups
    // follows the same order.
    loads.append(
        {QStringLiteral("dbSort"),
         query,
         QStringLiteral("sprav_get"),
         {QStringLiteral("silva.v_wood_sorts"), token, QStringLiteral("~NULL::silva.v_wood_sorts")}});
    // The LEFT JOIN keeps wood classes that have no volume method, with null method columns, and
    // coalesce turns a null industr_fire into 1.
    loads.append(
        {QStringLiteral("dbSortiment"),
         sql,
         QStringLiteral(
             "SELECT wc.wood_class_id, wc.full_name, wc.short_name, wc.lenght_min, wc.lenght_max, "
             "wc.sort_onoff, coalesce(wc.industr_fire, 1) as industr_fire, "
             "dvm.determining_volume_metod_id, dvm.short_name AS dvm_short_name FROM wood_classes wc "
             "LEFT JOIN determining_volume_metods dvm ON dvm.determining_volume_metod_id = "
             "wc.determining_volume_metod_id;"),
         {}});
    loads.append(
        {QStringLiteral("dbPoroda"),
         sql,
         QStringLiteral("SELECT wgt.wood_group_type_id, wgt.parent_id, wgt.full_name, wgt.short_name "
                        "FROM silva.wood_group_types AS wgt;"),
         {}});
    loads.append(
        {QStringLiteral("dbPost"),
         sql,
         QStringLiteral("SELECT p.post_id, p.parent_id, p.full_name, p.short_name FROM silva.posts AS p;"),
         {}});
    loads.append({QStringLiteral("dbWoodProdCat"),
                  sql,
                  QStringLiteral("SELECT wpc.wood_product_category_id, wpc.full_name, wpc.short_name "
                                 "FROM wood_product_categories AS wpc;"),
                  {}});
    loads.append({QStringLiteral("dbWoodDiamGroups"),
                  query,
                  QStringLiteral("sprav_get"),
                  {QStringLiteral("silva.v_wooddiam_groups"), token,
                   QStringLiteral("~NULL::silva.v_wooddiam_groups")}});
    // Rows come in diameter order, with value_diam cast to an integer.
    loads.append(
        {QStringLiteral("dbWoodDiams"),
         sql,
         QStringLiteral("SELECT  wd.wood_diam_id,  wd.full_name,  wd.short_name,  wd.value_diam::int "
                        "value_diam FROM  wood_diams AS wd ORDER BY  wd.value_diam; "),
         {}});
    loads.append({QStringLiteral("dbDocStorageTypes"),
                  sql,
                  QStringLiteral("SELECT dst.doc_storage_type_id, dst.full_name, dst.short_name, "
                                 "dst.code_doc_storage FROM doc_storage_types dst;"),
                  {}});
    loads.append(
        {QStringLiteral("dbStorageTypes"),
         sql,
         QStringLiteral("SELECT st.storage_type_id, st.short_name, st.storage_code from storage_types "
                        "st order by st.storage_type_id;"),
         {}});
    // Rows are sorted by length_value, although only the id and short name are returned.
    loads.append(
        {QStringLiteral("dbWoodLength"),
         sql,
         QStringLiteral("SELECT  l.length_id,  l.short_name FROM  lengths AS l ORDER BY  l.length_value ;"),
         {}});
    loads.append({QStringLiteral("dbBasisDocumentTypes"),
                  sql,
                  QStringLiteral("SELECT bdt.basis_document_type_id, bdt.short_name, bdt.full_name, "
                                 "bdt.external_code FROM basis_document_types AS bdt;"),
                  {}});
    loads.append(
        {QStringLiteral("dbDocStorageStatus"),
         sql,
         QStringLiteral("SELECT doc_storage_status_id, doc_storage_status_name FROM v_doc_storage_status;"),
         {}});
    return loads;
}

// The list stays owned by the store. The pointer becomes invalid once SetList replaces that name,
// unless something else still holds the list.
TDBData* TCommonDbData::List(const QString& name) const {
    const auto it = FLists.constFind(name);
    return it == FLists.cend() ? nullptr : it->get();
}

void TCommonDbData::SetList(const QString& name, std::unique_ptr<TDBData> data) {
    // The pending mark is cleared even when data is null, so a failed load stops being awaited and
    // is simply not stored. A non-null list replaces any earlier one of that name.
    FPending.remove(name);
    if (data)
        FLists.insert(name, std::shared_ptr<TDBData>(std::move(data)));
}

QStringList TCommonDbData::Awaited(const QStringList& names) const {
    // A name counts only if it is not loaded yet and still pending; the order of names is kept and
    // repeats are dropped.
    QStringList awaited;
    for (const QString& name : names)
        if (!IsLoaded(name) && IsPending(name) && !awaited.contains(name))
            awaited.append(name);
    return awaited;
}

QStringList TCommonDbData::Missing(const QStringList& names, const TSessionInfo& session) const {
    QStringList wanted = names;
    // An empty request means every list in this session's login set, so the two storage lists are
    // included only for levels above 2.
    if (wanted.isEmpty())
        for (const TCommonLoad& load : LoginLoads(session))
            wanted.append(load.list);
    const QStringList known = ListNames();
    QStringList missing;
    // Pending state is not checked here, so a list that is already being fetched is returned as
    // missing too; unknown names and repeats are dropped.
    for (const QString& name : wanted)
        if (known.contains(name) && !IsLoaded(name) && !missing.contains(name))
            missing.append(name);
    return missing;
}
