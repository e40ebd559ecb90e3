# The reverse-DNS id that names the desktop entry, the metainfo and the icon
# of the installed program.
set(KIVO_APP_ID de.kivoedv.KivoVorlix)
