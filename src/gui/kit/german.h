#pragma once

class QCoreApplication;

namespace kivo::German {

// The program speaks German whatever the desktop's language: Qt's own
// dialogs (the colour dialog, message box buttons) through Qt's German
// catalogues, and the embedded browser, whose pages and requests follow the
// default locale. Call once the application exists and before the first
// browser view. Returns false when Qt's German catalogue is not installed
// (Debian: qt6-translations-l10n); the program then goes on as it is.
bool install(QCoreApplication &app);

// What the embedded browser asks the servers for.
inline constexpr char AcceptLanguage[] = "de-DE,de;q=0.9,en;q=0.5";

} // namespace kivo::German
