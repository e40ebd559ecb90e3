#pragma once

#include <QString>

#include <cstdint>

namespace kivo {

// The executable carries its four-part version as an ELF note, emitted by
// versionnote.cpp (object library kivo_versionnote) into the section
// ".note.kivovorlix":
//   owner name  "KivoVorlix" (namesz 11, padded to 12 bytes)
//   type        kVersionNoteType
//   descriptor  two 32-bit words in the byte order of the file, laid out like
//               the Windows fixed file info: MS = (v1 << 16) | v2,
//               LS = (v3 << 16) | v4.
inline constexpr std::uint32_t kVersionNoteType = 1;

// The version of an executable file as "a.b.c.d", read from the note above.
// Returns "-1" if nothing of that name exists, and "" for a folder, a file
// that is not ELF, has no (or a damaged) version note, or cannot be read.
// Only the headers and note areas are read, every access bounds-checked.
QString FileVersionText(const QString &fileName);

// FileVersionText() of the running program. Needs a QCoreApplication.
QString ownVersionText();

// The version numbers compiled into kivo_versionnote, formatted like
// FileVersionText(); "" in a binary that does not link kivo_versionnote.
QString builtInVersionText();

} // namespace kivo
