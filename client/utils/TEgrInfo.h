#pragma once

// What the state register tells about one registration number (УНП), under the register's own
// JSON names, and how the organisation card turns it into its fields.

#include <QByteArray>
#include <QString>

#include <cstdint>

struct TEgrInfo {
    qint64 ngrn = 0; // registration number; 0: nothing found
    QString vnaim;   // full name of a legal entity
    QString vn;      // its short name
    QString vfio;    // name of an individual entrepreneur
    QString vfn;
    quint8 nksost = 0; // state; 1 active
    QString vnstranp;  // country
    QString vtels;     // telephones
    qint64 nindex = 0; // postal index
    QString vntnpk;    // kind of settlement
    QString vnp;       // settlement
    QString vntulk;    // kind of street
    QString vulitsa;   // street
    QString vdom;      // house
    QString vkorp;     // building
    QString vntpomk;   // kind of premises
    QString vpom;      // premises

    // Numbers 0, texts empty.
    void Clear();

    // The short information: ngrn, vnaim, vn, vfio, and nksost of the nested "nsi00219". The body
    // is parsed as JSON (an array holding one object, or the object itself); a body that is no
    // such JSON fills nothing. A missing key, or a value of another kind, leaves its member as
    // it was cleared.
    void ReadShortInfo(const QByteArray& body);
    // The addresses: ngrn, vtels, nindex, vnp, vulitsa, vdom, vkorp, vpom, and vnstranp of
    // "nsi00201", vntnpk of "nsi00239", vntulk of "nsi00226", vntpomk of "nsi00227".
    void ReadAddresses(const QByteArray& body);

    // The card's fields. A legal entity's names; otherwise an entrepreneur's, with
    // "Индивидуальный предприниматель " and "ИП " before his name.
    QString FullName() const;
    QString ShortName() const;
    // The index as decimal text; empty when the register has none.
    QString PostalCode() const;
    // Kind of settlement and settlement.
    QString City() const;
    // Kind of street and street, then ", д. " house, ", к. " building and ", " premises, each
    // only when the register has it.
    QString StreetHome() const;
};
