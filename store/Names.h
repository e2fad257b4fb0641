#pragma once
// Names are compared without regard to letter case, over the letters of Windows-1252.
#include "Lines.h"

#include <string>
#include <string_view>

namespace xuma::store {

bool sameName(std::string_view a, std::string_view b);

// The name in upper case: two names are the same exactly when their keys are equal, so a key
// finds a name in a hash table.
std::string nameKey(std::string_view name);

// Slot of the first line equal to the name, scanning from the top; -1 when none is.
// An empty name therefore finds the first free slot.
int findName(const Lines& lines, std::string_view name);

}  // namespace xuma::store
