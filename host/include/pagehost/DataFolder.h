#pragma once
// Where the host keeps its data when no --data-dir is given.

#include <string>

namespace pagehost {

/** $XDG_DATA_HOME/pagehost, else $HOME/.local/share/pagehost, else ./pagehost-data. */
std::string DefaultDataFolder();

} // namespace pagehost
