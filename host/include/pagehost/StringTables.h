#pragma once
// The texts of the string keys for the host's locale, gathered from the
// plug-ins' string tables through their locale index records.

#include <pagehost/PluginLoader.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace pagehost {

/** The host's product, as locale index entries name products. */
inline constexpr uint32 kHostProduct = 0x101;
/** The host's language codes. */
inline constexpr uint32 kFirstLocale = 1;
inline constexpr uint32 kLastLocale = 13;

class StringTables {
public:
    /**
     * Takes, for every plug-in and every locale index record of string tables,
     * the first entry that serves `product` and `language` (or any), and the
     * pairs of the table it names. A key defined twice keeps its first text.
     */
    void Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins, uint32 product, uint32 language);

    /** The text of `key`; false when no table has it. */
    bool Translate(const std::u16string& key, std::u16string& text) const;
    std::size_t Size() const { return texts_.size(); }

private:
    std::unordered_map<std::u16string, std::u16string> texts_;
};

} // namespace pagehost
