#pragma once
// The hand-over folder, `files` in the data folder: where a sent file waits until its receiver
// saves or declines it. Its files are named as every file of the data folder, without an
// extension: 32 lowercase hexadecimal digits, chosen at random by the sender; while the sender
// still writes one it bears that name behind a "~", and is renamed when whole, so no reader ever
// meets half a file. Nothing else in the folder is the program's, and nothing else is touched.
#include <QDateTime>
#include <QString>
#include <QStringView>

#include <chrono>

namespace xuma::handOver {

// A hand-over file not saved or declined within this time is removed by the next copy that signs
// in: its record was lost, or its receiver never came back.
inline constexpr std::chrono::hours kKeptFor{7 * 24};
// A temporary left this long without a write belongs to a sender that ended mid-copy.
inline constexpr std::chrono::hours kTemporaryKeptFor{24};
// A sign-in looks at no more entries of the folder than this: a folder flooded with other files
// must not hold a sign-in up. What is left is looked at by the next sign-in.
inline constexpr int kMostLookedAt = 2000;

// The folder in the data folder (which ends in a separator), ending in '/'.
QString folderIn(const QString& dataFolder);

// A fresh random name of the hand-over form.
QString newName();
bool isName(QStringView name);
bool isTemporary(QStringView name);
QString temporaryFor(const QString& name);

// Whether a file of the folder, last written at `modified`, is to be removed `now`: only files of
// the hand-over form, either kind, once older than their time.
bool expired(QStringView fileName, const QDateTime& modified, const QDateTime& now);

// Removes the expired files of the folder, looking at no more than `mostLookedAt` entries; the
// number removed. A folder that is missing or cannot be read removes nothing.
int removeExpired(const QString& dataFolder, const QDateTime& now, int mostLookedAt = kMostLookedAt);

// Removes a hand-over file after its save or on its decline; false when it was not there.
bool remove(const QString& dataFolder, const QString& name);

}  // namespace xuma::handOver
