#pragma once

#include <QString>

namespace kivo {

// The text a browser would show for a short piece of HTML, such as an Atom
// title of type "html": tags and comments are dropped (a line break or the
// edge of a paragraph leaves a blank), runs of white space become one blank,
// and character references ("&amp;", "&auml;", "&#228;", "&#xE4;") are
// decoded once, so "&amp;lt;" gives "&lt;". Unknown references stay as they
// are. Scripts and styles are not looked at: this is for titles, not pages.
QString plainTextFromHtml(QStringView html);

} // namespace kivo
