#pragma once
// Key combinations between the host's text ("Ctrl+Alt+N", "PageUp") and Qt's
// key sequences.

#include <QKeySequence>

#include <string>

namespace pagehost {

/** The Qt sequence of the host's normalised key text. */
QKeySequence ToQtKeys(const std::string& keys);
/** The host's text of a one-chord Qt sequence (not yet normalised); empty for an empty sequence. */
std::string FromQtKeys(const QKeySequence& keys);

} // namespace pagehost
