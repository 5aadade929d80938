#pragma once

// The organisation card. Besides typing, it fills itself from the state register by the
// registration number ("Проверить УНП"). Only the head level (permit level 1) may block an
// organisation; the bank is chosen from the list or from the reference book of banks. It saves
// the whole record through organizations_set; a refused save re-reads the list so that it shows
// the server's state again, and the card stays open with what was typed.

#include "ufmBaseGridCard.h"

#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class TComboBox;
class TDateEdit;
class TEgrIntegrator;
class TLookupBinding;
class TLookupComboBox;
class TTextEdit;

class TfrmOrganizationsAdd : public TfmBaseGridCard {
    Q_OBJECT
public:
    explicit TfrmOrganizationsAdd(const TFormArgs& args);
    ~TfrmOrganizationsAdd() override;

    static const QString NotFoundMessage;
    static const QString BlockedMessage;
    static const QString FillQuestion;

    void InitCard(int workMode, TDBData* listData) override;
    bool Save() override;
    // The field and value lists of organizations_set: every editor with a value, and ext_org.
    // False (after saying which field) when a value holds the protocol's separator "~".
    bool SaveFields(QString& fields, QString& values) const;
    // The register check of the number in eUNP; true when the card was filled.
    bool CheckUNP();
    // Whether the user's permit level lets him block (level 1; no answer counts as -1).
    static bool MayBlock(int permitLevel) { return permitLevel == 1; }
    // The user's permit level from the server, -1 without one.
    int ReadPermitLevel();

    // The register client; a test points it elsewhere or shortens its time-out.
    TEgrIntegrator& Egr() { return *FEgr; }

    TTextEdit* eFullName;
    TTextEdit* eShortName;
    TTextEdit* eUNP;
    QPushButton* btnCheckUNP;
    TTextEdit* eOKPO;
    TTextEdit* eRegEGR;
    TTextEdit* eRegNumber;
    TDateEdit* cxDocDateFrom;
    TTextEdit* eRegOrgan;
    TTextEdit* eCountryCode;
    TTextEdit* eCountryName;
    TTextEdit* ePostalCode;
    TTextEdit* eRegion;
    TTextEdit* eCity;
    TTextEdit* eStreetHome;
    TTextEdit* eTelefon;
    TTextEdit* eFax;
    TTextEdit* eEMail;
    TTextEdit* eRCount;
    TLookupComboBox* cxBanks;
    TComboBox* cIsBlocked;
    QCheckBox* isSignExtOrg;
    QLabel* LCreate;
    QLabel* LUpdate;

    QAction* actCheckUNP;
    QAction* actSetBank;
    QAction* actBankClear;
    QAction* actDocDateFromClear;

    // Opens the reference book of banks; the chosen key, or invalid when cancelled. A test
    // replaces it.
    std::function<QVariant(const QVariant& current)> ChooseBank;

protected:
    void OnNewRecord() override;

private:
    void SetBank();
    QList<QWidget*> FSaved;
    TLookupBinding* FBanks;
    std::unique_ptr<TEgrIntegrator> FEgr;
};
