// The controls of the window's second row and of the section rows.
#pragma once
#include "controller/controls.h"

namespace tolvex {

// The section that item k (2 to 6) of section s's menu copies from: the other sections in
// ascending order.
int copy_source_section(int section, int item);
// The section that item k (7 to 11) of section s's menu compares with, in the same order.
int compare_target_section(int section, int item);

} // namespace tolvex
