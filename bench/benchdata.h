/*
 * Derives each headline and link from a number by plain arithmetic over fixed word tables, with no
 * state or randomness. The feed documents and the check of the archive view's last row therefore
 * agree on a text by its number alone. Numbers must not be negative: the remainders would index
 * before the tables.
 */
#pragma once

// Headlines for the benchmarks: realistic German titles and links of about
// 60 characters each, unique by their number.

#include <QString>

namespace benchdata {

// title() divides by the literal 16, so a changed length must be changed there too. Twenty
// consecutive numbers cover every subject, so each benchmark feed contains the searched word.
inline const char *const Subjects[] = {"Bundesregierung",
                                       "Telekom",
                                       "Microsoft",
                                       "Bundesnetzagentur",
                                       "Apple",
                                       "Siemens",
                                       "Mozilla",
                                       "EU-Kommission",
                                       "Datenschützer",
                                       "Vodafone",
                                       "Linux-Kernel",
                                       "Intel",
                                       "Verbraucherzentrale",
                                       "SAP",
                                       "Bitkom",
                                       "Bundesamt für Sicherheit"};
// The verb moves on after each full round of subjects, every 16 numbers.
inline const char *const Verbs[] = {"plant",  "erweitert", "warnt vor",  "verschiebt", "veröffentlicht",
                                    "stoppt", "prüft",     "verbessert", "kritisiert", "startet"};
// The object changes every 160 numbers, so the wording repeats after 16 * 10 * 12 = 1920.
inline const char *const Objects[] = {"Glasfaserausbau in Sachsen",
                                      "Sicherheitsupdate für Router",
                                      "neue Datenschutzregeln",
                                      "Preiserhöhung für Mobilfunk",
                                      "KI-Gesetz der Union",
                                      "Lücke im Browser",
                                      "Förderprogramm für Schulen",
                                      "Cloud-Angebot für Behörden",
                                      "Open-Source-Strategie",
                                      "Störung im Festnetz",
                                      "Patchday im Mai",
                                      "Akku-Rückruf"};
inline const char *const Hosts[] = {"www.heise.de/newsticker/meldung/",
                                    "www.heise.de/security/news/",
                                    "www.heise.de/mobil/newsticker/",
                                    "www.golem.de/news/",
                                    "www.pcwelt.de/news/",
                                    "www.computerbase.de/2024-05/"};
inline constexpr char TypeLetters[] = "nsmgpc";

// Title number i: about 60 characters, unique by its number.
inline QString title(qint64 i)
{
    // Number 166 takes subject 6, verb 10 % 10 = 0 and object 1: "Mozilla plant Sicherheitsupdate
    // für Router (Nr. 166)".
    return QStringLiteral("%1 %2 %3 (Nr. %4)")
        .arg(QString::fromUtf8(Subjects[i % 16]), QString::fromUtf8(Verbs[(i / 16) % 10]),
             QString::fromUtf8(Objects[(i / 160) % 12]))
        .arg(i);
}

inline QString link(qint64 i)
{
    return QString::fromLatin1(Hosts[i % 6]) + QStringLiteral("meldung-zum-thema-%1-%2.html").arg(i % 977).arg(i);
}

} // namespace benchdata
