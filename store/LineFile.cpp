/*
 * Moves whole files between disk and Lines, holding one LockedFile for each call, with parseLines
 * and formatLines doing the conversion.
 */
#include "LineFile.h"

#include "LockedFile.h"

namespace xuma::store {

Lines readLines(const std::string& path, Wait wait)
{
    LockedFile file(path, LockedFile::Access::Read, wait);
    return parseLines(file.readAll());
}

void writeLines(const std::string& path, const Lines& lines, Wait wait)
{
    LockedFile file(path, LockedFile::Access::Create, wait);
    file.replaceAll(formatLines(lines));
    file.close();
}

}  // namespace xuma::store
