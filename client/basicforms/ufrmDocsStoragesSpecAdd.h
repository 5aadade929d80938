#pragma once

// One line of a storage document's specification: a nomenclature item found from its wood
// attributes (species, assortment, length, diameter group or diameter, sort) or taken from the
// storage's stock, its quantity, its volume (from the cubature table for pieces, from a stack's
// measures) and its label. Which editors a document code shows comes from the form's control
// descriptions; what the chosen item's volume method allows comes from the item.

#include "uDocSpecEntry.h"
#include "ufmBaseGridCard.h"

#include <QHash>

#include <memory>
#include <optional>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TDataSetModel;
class TEnhancedComboBox;
class TLookupComboBox;
class TRowFilterProxyModel;
class TTextEdit;

class TfrmDocsStoragesSpecAdd : public TfmBaseGridCard, public ISpecLineDialog {
    Q_OBJECT
public:
    explicit TfrmDocsStoragesSpecAdd(const TFormArgs& args);
    ~TfrmDocsStoragesSpecAdd() override;

    // --- the card's seam
    void PrepareEntry(const TSpecEntryContext& context) override;
    bool RunEntry() override;
    QVector<TSpecEntryLine> EnteredLines() const override;

    // --- the dialog's own API
    void SetDocType(const QString& code);
    void SetIDStorage(int storageId);
    void SetDocStorageMachineInfo(const TDocStorageMachineInfo& info);
    void SetSortiment(const QVariant& woodClassId);
    void SetWdGrType(const QVariant& woodGroupTypeId);
    void SetLenght(const QVariant& lengthId);
    void SetWoodDiams(const QVariant& woodDiamId);
    void SetWoodDiamGroups(const QVariant& woodDiamGroupId);
    void SetNomenclSrc(const QVariant& nomenclatureId);
    void SetNomenclDst(const QVariant& nomenclatureId);
    void SetQuan(int quantity);
    void SetVolume(double volume);
    void SetBirka(const QString& tag);
    void SetTransportType(int type);
    void SetCaptQuan(const QString& remaining);
    void SetCaptVol(const QString& remaining);
    int GetNomenclSrc() const;
    QString GetNomenclSrcName() const;
    int GetNomenclDst() const;
    QString GetNomenclDstName() const;
    int GetQuan() const;
    double GetVolume() const;
    QString GetBirka() const;
    int GetTransportType() const;
    const QString& DocType() const { return FCode; }

    // Whether the shared lists the dialog needs are loaded; otherwise the refusal is shown and
    // the dialog asks to be closed.
    bool CheckSharedLists();
    // The volume of the quantity through the cubature table (Enter in the quantity, the button).
    void CalcVolume();
    bool Save() override;

    // The layout items the control descriptions name, and whether each is shown now.
    bool IsItemShown(const QString& name) const;
    bool IsItemEnabled(const QString& name) const;
    // The governing item's volume method (0 when none is chosen).
    int GoverningMethod() const;

    TLookupComboBox* cxlcbNomenclature;
    TLookupComboBox* cxlcbNomenclDst;
    TLookupComboBox* lcbWdGrType;
    TLookupComboBox* lcbSortiment;
    TLookupComboBox* lcbLength;
    TLookupComboBox* lcbWoodDiamGroups;
    TLookupComboBox* lcbWoodDiams;
    TLookupComboBox* lcbSort;
    TTextEdit* edBirka;
    TTextEdit* edQuan;
    TTextEdit* edVolume;
    TTextEdit* edStackLength;
    TTextEdit* edStackHeight;
    TEnhancedComboBox* cbWoodCoefficients;
    QGroupBox* rgTransport;
    QRadioButton* rbMachine;
    QRadioButton* rbTrailer;
    QPushButton* btnCalcVolume;
    QLabel* lbCaptQuan;
    QLabel* lbCaptVol;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TItem {
        QWidget* widget = nullptr;
        bool describedVisible = true;
        bool ruleVisible = true;
        bool describedEnabled = true;
    };
    void AddItem(const QString& name, const QString& caption, QWidget* widget);
    void ApplyControlDescriptions();
    void ApplyMasks();
    void ApplyTransportRule();
    void LoadStock();
    void ShowItem(const QString& name);
    void SetRuleVisible(const QString& name, bool visible);
    void AttributeChanged();
    void SearchNomenclature();
    void FilterLengths();
    void SpeciesChanged();
    void NomenclatureChanged();
    void TagChanged();
    void StackChanged();
    QChar DecimalSeparator() const;
    std::optional<double> NumberOf(const TTextEdit* editor) const;
    QVariant CellOf(const TLookupComboBox* editor, const QString& field) const;
    QVariant SortimentValue(const QString& field) const;

    QString FCode;
    int FIDStorage = 0;
    TDocStorageMachineInfo FMachine;
    QHash<QString, TItem> FItems;
    std::unique_ptr<TDBData> FStock;
    std::unique_ptr<TDBData> FFound;
    std::unique_ptr<TDBData> FLengths;
    std::unique_ptr<TDBData> FSorts;
    std::unique_ptr<TDBData> FCoefficients;
    TDataSetModel* FSrcModel;
    TDataSetModel* FDstModel;
    TDataSetModel* FLengthModel;
    TRowFilterProxyModel* FLengthProxy;
    TDataSetModel* FSortModel;
    QVariant FSortsSpecies;
    bool FUpdating = false;
    bool FAccepted = false;
};
