/*
 * Describes every table as a constant array of columns (name, legacy type name, constraint) and
 * builds "create table" statements from those arrays. schemaTables and requiredTableNames walk the
 * same eight-entry list, so the tables a new database gets and the tables an existing file must
 * hold stay in step. EXP_ATTRIBUTES is kept out of that list and is reached only through
 * expAttributesTable. Type names go through the dialect's columnType only when a statement is
 * built, so the arrays themselves keep the legacy names.
 */
#include "analysis/core/db/DbSchema.h"

#include <array>

#include "analysis/core/db/TDbDialect.h"

namespace tessaryn::db {

namespace {

// keyfield is the primary key that measurements.keyfield references. LONGBINARY, LONGTEXT and DATE
// are left for the dialect to translate.
constexpr TColumn kPatients[] = {
    {"keyfield", "INTEGER", "NOT NULL PRIMARY KEY"},
    {"tabnum", "INTEGER", ""},
    {"lastname", "VARCHAR(25)", ""},
    {"firstname", "VARCHAR(25)", ""},
    {"secondname", "VARCHAR(25)", ""},
    {"class", "INTEGER", ""},
    {"cardiocycle", "LONGBINARY", ""},
    {"comment", "LONGTEXT", ""},
    {"sex", "INTEGER", ""},
    {"birthdate", "DATE", ""},
    {"reserved3", "FLOAT", ""},
};

// A measurement cannot outlive its patient: the dialog deletes measurements first.
constexpr TColumn kMeasurements[] = {
    {"id", "INTEGER", "NOT NULL PRIMARY KEY"},
    {"keyfield", "INTEGER", "NOT NULL REFERENCES patients(keyfield)"},
    {"DateAndTime", "DATETIME", ""},
    {"stress", "INTEGER", ""},
    {"mark", "FLOAT", ""},
    {"cardiogram", "LONGBINARY", ""},
    {"cardiodiscrete", "FLOAT", ""},
    {"cardioorigin", "FLOAT", ""},
    {"data", "LONGBINARY", ""},
    {"stateOfhealth", "INTEGER", ""},
    {"dayattrib", "INTEGER", ""},
    {"comment", "LONGTEXT", ""},
    {"reserved1", "FLOAT", ""},
    {"reserved2", "INTEGER", ""},
    {"reserved3", "INTEGER", ""},
};

// PK is the primary key here. ID has no constraint, so it may repeat or be null.
constexpr TColumn kAttributes[] = {
    {"ID", "INTEGER", ""},         {"PK", "INTEGER", "NOT NULL PRIMARY KEY"},
    {"CHSS", "FLOAT", ""},         {"Variab", "FLOAT", ""},
    {"VariabMorf", "FLOAT", ""},   {"ACycles", "FLOAT", ""},
    {"Ugol", "FLOAT", ""},         {"Symmetry", "FLOAT", ""},
    {"P_Len", "FLOAT", ""},        {"Q_Len", "FLOAT", ""},
    {"R_Len", "FLOAT", ""},        {"S_Len", "FLOAT", ""},
    {"T_Len", "FLOAT", ""},        {"PQR", "FLOAT", ""},
    {"QT", "FLOAT", ""},           {"ST", "FLOAT", ""},
    {"QRS", "FLOAT", ""},          {"QslashR", "FLOAT", ""},
    {"PRSq", "FLOAT", ""},         {"TRSq", "FLOAT", ""},
};

// A single column with no key. On a server, checkIntegrity counts this table's rows and expects
// exactly one.
constexpr TColumn kIndexes[] = {{"INDEXVALUE", "INTEGER", "NOT NULL"}};

// A key is required: an editor row without one must fail rather than get a rowid.
constexpr TColumn kClasses[] = {{"class", "INTEGER", "NOT NULL PRIMARY KEY"},
                                {"TITLErus", "VARCHAR(255)", ""},
                                {"TITLEeng", "VARCHAR(255)", ""}};
// Like classes, this lookup table is keyed by the same integer code that measurements stores in
// its own column of the same name.
constexpr TColumn kStresses[] = {{"stress", "INTEGER", "NOT NULL PRIMARY KEY"},
                                 {"TITLErus", "VARCHAR(255)", ""},
                                 {"TITLEeng", "VARCHAR(255)", ""}};
// Keyed by the code that measurements.stateOfHealth holds.
constexpr TColumn kStates[] = {{"STATEofHEALTH", "INTEGER", "NOT NULL PRIMARY KEY"},
                               {"TITLErus", "VARCHAR(255)", ""},
                               {"TITLEeng", "VARCHAR(255)", ""}};
// Keyed by the code that measurements.dayattrib holds.
constexpr TColumn kDayTypes[] = {{"dayattrib", "INTEGER", "NOT NULL PRIMARY KEY"},
                                 {"TITLErus", "VARCHAR(255)", ""},
                                 {"TITLEeng", "VARCHAR(255)", ""}};

// Exactly the legacy statement's columns and types, in its order.
constexpr TColumn kExpAttributes[] = {
    {"Npp", "INTEGER", ""}, {"ID", "INTEGER", ""}, {"KEYFIELD", "INTEGER", ""},
    {"DATEandTIME", "DATETIME", ""}, {"TABNUM", "INTEGER", ""}, {"PATNAME", "VARCHAR(255)", ""},
    {"BIRTHDATE", "DATE", ""}, {"SEX", "INTEGER", ""}, {"CLASS", "INTEGER", ""},
    {"STATEofHEALTH", "INTEGER", ""}, {"DAYATTRIB", "INTEGER", ""}, {"STRESS", "INTEGER", ""},
    {"PATCOMMENT", "LONGTEXT", ""}, {"MEASCOMMENT", "LONGTEXT", ""}, {"USEDFORSTAT", "BIT", ""},
    {"attr1", "FLOAT", ""}, {"attr2", "FLOAT", ""}, {"attr3", "FLOAT", ""}, {"attr4", "FLOAT", ""},
    {"attr5", "FLOAT", ""}, {"attr6", "FLOAT", ""}, {"attr7", "FLOAT", ""}, {"attr8", "FLOAT", ""},
    {"attr9", "FLOAT", ""}, {"attr10", "FLOAT", ""}, {"attr11", "FLOAT", ""}, {"attr12", "FLOAT", ""},
    {"attr13", "FLOAT", ""}, {"attr14", "FLOAT", ""}, {"attr15", "FLOAT", ""}, {"attr16", "FLOAT", ""},
    {"attr17", "FLOAT", ""}, {"attr18", "FLOAT", ""}, {"attr19", "FLOAT", ""}, {"attr20", "FLOAT", ""},
    {"attr21", "FLOAT", ""}, {"attr22", "FLOAT", ""}, {"attr23", "FLOAT", ""}, {"attr24", "FLOAT", ""},
    {"attr25", "FLOAT", ""}, {"attr26", "FLOAT", ""}, {"attr27", "FLOAT", ""}, {"attr28", "FLOAT", ""},
    {"attr29", "FLOAT", ""}, {"attr30", "FLOAT", ""}, {"attr31", "FLOAT", ""}, {"attr32", "FLOAT", ""},
    {"attr33", "FLOAT", ""}, {"attr34", "FLOAT", ""}, {"attr35", "FLOAT", ""}, {"attr36", "FLOAT", ""},
    {"attr37", "FLOAT", ""}, {"attr38", "FLOAT", ""}, {"attr39", "FLOAT", ""}, {"attr40", "FLOAT", ""},
    {"avercycle31", "LONGBINARY", ""}, {"reserved32", "LONGBINARY", ""}, {"reserved33", "LONGBINARY", ""},
    {"reserved34", "LONGBINARY", ""}, {"reserved35", "LONGBINARY", ""}, {"reserved36", "LONGBINARY", ""},
    {"age", "FLOAT", ""}, {"totalcyclesnum", "INTEGER", ""}, {"badcyclesnum", "INTEGER", ""},
    {"chart1", "LONGBINARY", ""}, {"chart2", "LONGBINARY", ""}, {"chart3", "LONGBINARY", ""},
    {"chart4", "LONGBINARY", ""}, {"chart5", "LONGBINARY", ""}, {"chart6", "LONGBINARY", ""},
    {"chart7", "LONGBINARY", ""}, {"chart8", "LONGBINARY", ""}, {"chart9", "LONGBINARY", ""},
    {"chart10", "LONGBINARY", ""}, {"othercharts", "LONGBINARY", ""},
};
// Fails the build when this array and kExpAttributesColumns disagree. insertExpAttributes builds
// one value per column, so the array, the constant and the insert must change together.
static_assert(std::size(kExpAttributes) == kExpAttributesColumns);

// Creation order matters: patients comes before measurements because of the measurements foreign
// key. The size 8 is part of the type, so adding a table means changing it here too.
const std::array<TTable, 8> kTables = {{
    {"patients", kPatients, ""},
    {"measurements", kMeasurements, ""},
    {"attributes", kAttributes, ""},
    {"indexes", kIndexes, ""},
    {"classes", kClasses, ""},
    {"stresses", kStresses, ""},
    {"statesofhealth", kStates, ""},
    {"daytypes", kDayTypes, ""},
}};

// Not part of kTables, so a new database is created without it and requiredTableNames does not ask
// for it. ensureExpAttributes creates it on demand.
const TTable kExpTable{"EXP_ATTRIBUTES", kExpAttributes, ""};

}  // namespace

// The span points into a static array, so callers can keep it for as long as they like.
std::span<const TTable> schemaTables() { return kTables; }

// Only the eight tables of kTables are listed, in creation order. EXP_ATTRIBUTES is never
// required.
QStringList requiredTableNames() {
    QStringList names;
    for (const TTable& t : kTables) names << QString::fromLatin1(t.name);
    return names;
}

// Each column becomes "name type [constraint]", and a constraint is added only when its string is
// non-empty. Example: indexes gives "create table indexes(INDEXVALUE <dialect INTEGER> NOT NULL)".
// Parts are joined with a bare comma, and a non-empty tail is appended as one more part.
QString createTableStatement(const TTable& table, const TDbDialect& dialect) {
    QStringList parts;
    for (const TColumn& c : table.columns) {
        QString col = QString::fromLatin1(c.name) + u' ' + dialect.columnType(QString::fromLatin1(c.type));
        if (*c.constraint) col += u' ' + QString::fromLatin1(c.constraint);
        parts << col;
    }
    if (*table.tail) parts << QString::fromLatin1(table.tail);
    return QStringLiteral("create table ") + QString::fromLatin1(table.name) + u'(' + parts.join(u',') + u')';
}

// The single definition that the create statement and the 75-column insert and read follow.
const TTable& expAttributesTable() { return kExpTable; }

}  // namespace tessaryn::db
