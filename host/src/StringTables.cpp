/*
 * Collects the plug-ins' string tables for one product and language into a single map and looks up
 * keys in it. Build picks a table through each plug-in's locale index; Translate and the Shown
 * functions then read the map, and a key without an entry is shown as it stands.
 */
#include <pagehost/StringTables.h>

#include <sdk/PMString.h>

namespace pagehost {

bool LocaleEntryFits(const pmres::LocaleIndexEntry& entry, uint32 product, uint32 language)
{
    const bool productFits = entry.product == pmres::kAnyProduct || entry.product == product;
    const bool languageFits = entry.language == pmres::kAnyLanguage || entry.language == language;
    return productFits && languageFits;
}

const pmres::LocaleIndexEntry* FindLocaleEntry(const pmres::LocaleIndex& index, uint32 product, uint32 language)
{
    // The first fitting entry wins, so an entry for any language hides a more exact one listed
    // after it.
    for (const pmres::LocaleIndexEntry& entry : index.entries)
        if (LocaleEntryFits(entry, product, language))
            return &entry;
    return nullptr;
}

void StringTables::Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins, uint32 product, uint32 language)
{
    // Starts afresh, so a second Build keeps nothing of an earlier locale.
    texts_.clear();
    for (const auto& plugin : plugins) {
        const auto tables = plugin->resources.All<pmres::StringTable>();
        for (const pmres::LocaleIndex* index : plugin->resources.All<pmres::LocaleIndex>()) {
            if (index->type != pmres::kStringTableRsrcType)
                continue;
            const pmres::LocaleIndexEntry* entry = FindLocaleEntry(*index, product, language);
            if (!entry)
                continue;
            // emplace leaves an existing key alone: when two plug-ins define the same key, the one
            // earlier in `plugins` supplies the text.
            for (const pmres::StringTable* table : tables)
                if (table->id == entry->resource)
                    for (const pmres::StringTableEntry& pair : table->entries)
                        texts_.emplace(Utf8ToUtf16(pair.key), Utf8ToUtf16(pair.text));
        }
    }
}

bool StringTables::Translate(const std::u16string& key, std::u16string& text) const
{
    const auto it = texts_.find(key);
    if (it == texts_.end())
        return false;
    // `text` is written only on success.
    text = it->second;
    return true;
}

std::string StringTables::Shown(const std::string& keyOrText) const
{
    std::u16string text;
    return Translate(Utf8ToUtf16(keyOrText), text) ? Utf16ToUtf8(text) : keyOrText;
}

std::string StringTables::Shown(const PMString& text) const
{
    std::u16string translated;
    return Utf16ToUtf8(ShownUnits(text, translated));
}

const std::u16string& StringTables::ShownUnits(const PMString& text, std::u16string& translated) const
{
    // The result refers either to `translated` or into `text`, so both must outlive its use. Text
    // already translated is not looked up again.
    if (text.IsTranslatable() && !text.HasTranslated() && Translate(text.Units(), translated))
        return translated;
    return text.Units();
}

} // namespace pagehost
