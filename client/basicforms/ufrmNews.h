#pragma once

// The news list: items whose period lies within the chosen dates, optionally for one type of
// application. New and edit open the news card; deleting saves at once.

#include "ufmBaseGrid.h"

class TDateEdit;
class TLookupComboBox;

class TfrmNews : public TfmBaseGrid {
    Q_OBJECT
public:
    explicit TfrmNews(const TFormArgs& args);

    void ApplyFilter() override;
    void DataSetInsert() override;
    void DataSetEdit() override;
    void DataSetDelete() override;

    // The filter triple of news_get for the editors' current values.
    TFilterParams NewsFilter() const;

    TDateEdit* cxDateFrom;
    TDateEdit* cxDateTo;
    TLookupComboBox* lcbApplicationType;
};
