#pragma once
// The texts of the string keys for the host's locale, gathered from the
// plug-ins' string tables through their locale index records.

#include <pagehost/PluginLoader.h>
#include <sdk/PMString.h>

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

/** True when `entry` serves `product` and `language`, itself or as any product or any language. */
bool LocaleEntryFits(const pmres::LocaleIndexEntry& entry, uint32 product, uint32 language);
/** The first entry of `index` that fits; null when none does. */
const pmres::LocaleIndexEntry* FindLocaleEntry(const pmres::LocaleIndex& index, uint32 product, uint32 language);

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
    /** What the host shows for `keyOrText`: the text of the key, or the text itself when no table has it. UTF-8. */
    std::string Shown(const std::string& keyOrText) const;
    /** What the host shows for `text`: translated unless it is marked as no key (kNoTranslate, kDontTranslateDuringCall). */
    std::string Shown(const PMString& text) const;
    /** The same as UTF-16: `text`'s own units, or those of its translation (kept in `translated`). */
    const std::u16string& ShownUnits(const PMString& text, std::u16string& translated) const;
    std::size_t Size() const { return texts_.size(); }

private:
    std::unordered_map<std::u16string, std::u16string> texts_;
};

} // namespace pagehost
