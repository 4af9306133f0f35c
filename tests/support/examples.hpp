// The indexes shipped under examples/, made here so that anyone can see
// what they hold and make them again.
#pragma once

#include "index_builder.hpp"

namespace keyrake::testing {

// ORDERS.NDX: a numeric index on AMOUNT, three levels.
Bytes example_orders_index();
// NAMES.NDX: a character index on UPPER(LASTNAME), two levels.
Bytes example_names_index();

}  // namespace keyrake::testing
