/*
 * Opens one write transaction at the first change and runs each change inside its own savepoint.
 * changed_ records a successful change; commit and discard end the transaction and clear it.
 */
#include "dbdialog/TKartSession.h"

#include "dbdialog/KartStatements.h"

namespace tessaryn::kart {

db::DbStatus TKartSession::change(const std::function<db::DbStatus(db::TDbConnection&)>& op) {
    if (!transaction_) {
        auto t = std::make_unique<db::TWriteTransaction>(db_);
        if (!t->status().ok()) return t->status();
        transaction_ = std::move(t);
    }
    // A failed change is undone whole; earlier changes of the session stay.
    TSavepoint sp(db_, "kart_change");
    if (!sp.status().ok()) return sp.status();
    db::DbStatus s = op(db_);
    if (s.ok()) s = sp.release();
    if (s.ok()) changed_ = true;
    return s;
}

db::DbStatus TKartSession::commit() {
    if (!transaction_) return db::DbStatus::success();
    db::DbStatus s = transaction_->commit();
    if (!s.ok()) return s;
    // After a failed commit the transaction and flag are kept, so the changes can still be
    // committed or discarded.
    transaction_.reset();
    changed_ = false;
    return s;
}

void TKartSession::discard() {
    transaction_.reset();
    changed_ = false;
}

}  // namespace tessaryn::kart
