#include "KeyText.h"

#include <QStringList>

#include <utility>

namespace pagehost {
namespace {

/** The key names that differ: the host's, Qt's portable ones. */
constexpr std::pair<const char*, const char*> kNames[] = {
    {"PageUp", "PgUp"},
    {"PageDown", "PgDown"},
    {"Enter", "Return"},
};

QString Rename(const QString& keys, bool toQt)
{
    QStringList parts = keys.split('+');
    for (QString& part : parts)
        for (const auto& [host, qt] : kNames)
            if (part == QLatin1String(toQt ? host : qt))
                part = QLatin1String(toQt ? qt : host);
    return parts.join('+');
}

} // namespace

QKeySequence ToQtKeys(const std::string& keys)
{
    return QKeySequence::fromString(Rename(QString::fromStdString(keys), true), QKeySequence::PortableText);
}

std::string FromQtKeys(const QKeySequence& keys)
{
    if (keys.isEmpty())
        return {};
    // Only the first chord: the host binds single combinations.
    const QKeySequence first(keys[0]);
    return Rename(first.toString(QKeySequence::PortableText), false).toStdString();
}

} // namespace pagehost
