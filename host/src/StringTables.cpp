#include <pagehost/StringTables.h>

#include <sdk/PMString.h>

namespace pagehost {

void StringTables::Build(const std::vector<std::unique_ptr<LoadedPlugin>>& plugins, uint32 product, uint32 language)
{
    texts_.clear();
    for (const auto& plugin : plugins) {
        const auto tables = plugin->resources.All<pmres::StringTable>();
        for (const pmres::LocaleIndex* index : plugin->resources.All<pmres::LocaleIndex>()) {
            if (index->type != pmres::kStringTableRsrcType)
                continue;
            for (const pmres::LocaleIndexEntry& entry : index->entries) {
                const bool productFits = entry.product == pmres::kAnyProduct || entry.product == product;
                const bool languageFits = entry.language == pmres::kAnyLanguage || entry.language == language;
                if (!productFits || !languageFits)
                    continue;
                for (const pmres::StringTable* table : tables)
                    if (table->id == entry.resource)
                        for (const pmres::StringTableEntry& pair : table->entries)
                            texts_.emplace(Utf8ToUtf16(pair.key), Utf8ToUtf16(pair.text));
                break;
            }
        }
    }
}

bool StringTables::Translate(const std::u16string& key, std::u16string& text) const
{
    const auto it = texts_.find(key);
    if (it == texts_.end())
        return false;
    text = it->second;
    return true;
}

} // namespace pagehost
