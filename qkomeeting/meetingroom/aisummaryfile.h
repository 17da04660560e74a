// Where and how an AI summary is saved: the proposed file name inside the
// store's "chat/" folder, the free-space check and the write.
#pragma once

#include <QDate>
#include <QString>

namespace aisummary {

// The meeting's theme reduced to one plain file-name part: separators,
// control characters and the characters file systems refuse become "_",
// leading dots are dropped, so the name cannot leave its folder.
QString SafeFileNamePart(const QString& theme);

// "<theme>_AI总结<yyyyMMdd>.txt", or "(n)" before ".txt" from n = 2 while a
// file of that name exists in `folder`. `folder` is created when missing.
QString ProposeFileName(const QString& folder, const QString& theme, const QDate& date);

// Free megabytes on the volume of `directory` (-1 when it cannot be read).
qint64 FreeMegabytes(const QString& directory);

// Writes the text and one line end in UTF-8; false (with `error` set) when
// the file cannot be written.
bool WriteSummary(const QString& path, const QString& text, QString* error = nullptr);

}  // namespace aisummary
