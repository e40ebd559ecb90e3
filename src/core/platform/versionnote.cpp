// The version record of the executable that links this object: an ELF note
// read back by kivo::FileVersionText(). The layout is described in
// fileversion.h. This file is built without Qt (it is an object library of its
// own), so it only exports plain data.

#include <cstdint>

#if !defined(KIVO_VERSION_1) || !defined(KIVO_VERSION_2) || !defined(KIVO_VERSION_3) || !defined(KIVO_VERSION_4)
#error "KIVO_VERSION_1..KIVO_VERSION_4 must be defined"
#endif

namespace {

// "+ 0" turns an empty definition (a project version with fewer parts) into 0.
constexpr std::uint32_t kV1 = (KIVO_VERSION_1 + 0);
constexpr std::uint32_t kV2 = (KIVO_VERSION_2 + 0);
constexpr std::uint32_t kV3 = (KIVO_VERSION_3 + 0);
constexpr std::uint32_t kV4 = (KIVO_VERSION_4 + 0);
static_assert(kV1 <= 0xffff && kV2 <= 0xffff && kV3 <= 0xffff && kV4 <= 0xffff,
              "each version number must fit in 16 bits");

// Same value as kivo::kVersionNoteType in fileversion.h (tst_fileversion
// fails if the two drift apart).
constexpr std::uint32_t kNoteType = 1;

struct VersionNote
{
    std::uint32_t nameSize;
    std::uint32_t descSize;
    std::uint32_t type;
    char name[12]; // "KivoVorlix" + NUL, padded to a multiple of 4
    std::uint32_t fileVersionMS;
    std::uint32_t fileVersionLS;
};
static_assert(sizeof(VersionNote) == 32, "note must not contain compiler padding");

// The ".note" prefix makes GCC emit the section as SHT_NOTE; the linker places
// it with the other notes into a PT_NOTE segment.
__attribute__((section(".note.kivovorlix"), used, aligned(4))) const VersionNote kVersionNote = {
    sizeof("KivoVorlix"), 2 * sizeof(std::uint32_t), kNoteType, "KivoVorlix", (kV1 << 16) | kV2, (kV3 << 16) | kV4,
};

} // namespace

// Read by kivo::builtInVersionText() (weak reference there, so binaries
// without this object still link).
extern "C" const std::uint16_t kivo_builtin_version[4] = {
    static_cast<std::uint16_t>(kV1),
    static_cast<std::uint16_t>(kV2),
    static_cast<std::uint16_t>(kV3),
    static_cast<std::uint16_t>(kV4),
};
