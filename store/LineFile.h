#pragma once
// Whole-file access to the shared files under the lock that every instance honours.
#include "Lines.h"
#include "Wait.h"

#include <string>

namespace xuma::store {

// All lines of an existing file, read under a shared lock. Never creates the file.
// Throws StoreError(Open) when it is missing, not a plain file, or busy past the wait.
Lines readLines(const std::string& path, Wait wait);

// Replaces the file's content by the lines, each ending in CR LF, creating the file when it is
// missing. Throws StoreError(Create) when it cannot; the file then keeps its old content.
void writeLines(const std::string& path, const Lines& lines, Wait wait);

}  // namespace xuma::store
