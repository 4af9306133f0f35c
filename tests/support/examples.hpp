// The indexes shipped under examples/, made here so that anyone can see
// what they hold and make them again.
#pragma once

#include "index_builder.hpp"

namespace keyrake::testing {

// ORDERS.NDX: a numeric index on AMOUNT, three levels.
Bytes example_orders_index();
// NAMES.NDX: a character index on UPPER(LASTNAME), two levels.
Bytes example_names_index();

// STAFF.NDX and STAFF.DBF: a character index on UPPER(NAME) over a table
// edited behind its back: one name changed, two records appended, one
// deleted (which a dBASE index keeps until the table is packed).
Bytes example_staff_index();
Bytes example_staff_table();
// The paths the example's text names, as the README's run gives them.
inline constexpr const char* STAFF_INDEX_PATH = "examples/STAFF.NDX";
inline constexpr const char* STAFF_TABLE_PATH = "examples/STAFF.DBF";

}  // namespace keyrake::testing
