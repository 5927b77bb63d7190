/*
 * Runs the semantic check with a table of planner callbacks hung on the statement, where the check
 * finds them; a guard object puts the previous table back afterwards.
 */
#include "sql/plan/check_and_plan.h"

#include "sql/check/semantic_check.h"
#include "sql/plan/derived_merge.h"
#include "sql/plan/sort_layout.h"
#include "sql/select_steps.h"
#include "sql/statement_record.h"

namespace {

int mergeDerived(STMT*, SQLNODELIST** nodes, SQLNODE* select, bool caseSensitive) {
    return MergeDerivedTables(nodes, select, caseSensitive);
}

const SelectSteps planSteps{mergeDerived, LayOutSelectRecords};

// The steps stay handed in for this check only, also when it fails.
struct StepsHandedIn {
    STMT* stmt;
    const SelectSteps* before;
    explicit StepsHandedIn(STMT* s) : stmt(s), before(s->selectSteps) { s->selectSteps = &planSteps; }
    ~StepsHandedIn() { stmt->selectSteps = before; }
    StepsHandedIn(const StepsHandedIn&) = delete;
    StepsHandedIn& operator=(const StepsHandedIn&) = delete;
};

}  // namespace

int CheckAndPlan(STMT* stmt, SQLNODELIST** nodes, SQLNODE* root, bool caseSensitive) {
    // Must be declared before the check runs; its destructor restores the old pointer once the
    // result is computed, so nested calls unwind in order.
    StepsHandedIn handedIn(stmt);
    return SemanticCheck(stmt, nodes, root, false, caseSensitive, nullptr, nullptr);
}
