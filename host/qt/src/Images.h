#pragma once
// The plug-ins' icons and pictures as Qt images.

#include <sdk/IDs.h>
#include <sdk/resources/Declarations.h>

#include <QImage>

#include <vector>

namespace pagehost {

/** The icon's palette colours where its mask is opaque, transparent elsewhere; null for a malformed icon. */
QImage IconImage(const pmres::Icon& icon);
/** A Windows bitmap file's picture; null when Qt cannot read it. */
QImage BitmapImage(const std::vector<uint8>& bytes);

} // namespace pagehost
