// The desktop front-end library's one export: the table the pagehost
// program looks up after loading it.

#include <pagehost/Desktop.h>
#include <pagehost/DesktopEntry.h>

namespace {

constexpr pagehost::DesktopEntry kEntry{
    pagehost::kDesktopBuild,
    &pagehost::DesktopUnavailableReason,
    &pagehost::RunDesktop,
};

} // namespace

extern "C" [[gnu::visibility("default")]] const pagehost::DesktopEntry* PagehostDesktopEntry()
{
    return &kEntry;
}
