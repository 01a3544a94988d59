#pragma once
// The typed declarations a plug-in gives the host as resources. Plug-ins write
// them as aggregates in C++; the resource compiler turns them into the blob
// embedded in the library, and the host reads the blob back into these types.

#include <sdk/IDs.h>

#include <string>
#include <variant>
#include <vector>

namespace pmres {

/** Resource types of the host's locale index records. */
inline constexpr RsrcType kViewRsrcType{501};
inline constexpr RsrcType kStringTableRsrcType{504};

/** Any product or feature set, and any language, in a locale index entry. */
inline constexpr uint32 kAnyProduct = 0xFFFE;
inline constexpr uint32 kAnyLanguage = 0x00FE;

struct InterfaceBinding {
    PMIID iid;
    ImplementationID impl;
    bool operator==(const InterfaceBinding&) const = default;
};

struct ClassDeclaration {
    enum class Kind { NewClass, Addition };
    Kind kind = Kind::NewClass;
    /** The new class, or the existing class the interfaces are added to. */
    ClassID id;
    /** kInvalidClass for none; unused for additions. */
    ClassID parent;
    std::vector<InterfaceBinding> interfaces;
    bool operator==(const ClassDeclaration&) const = default;
};

struct ClassTable {
    RsrcID id;
    std::vector<ClassDeclaration> classes;
    bool operator==(const ClassTable&) const = default;
};

struct ImplementationList {
    RsrcID id;
    /** The host's header value ahead of the IDs. */
    uint32 header = 0;
    std::vector<ImplementationID> implementations;
    bool operator==(const ImplementationList&) const = default;
};

struct VersionPair {
    uint16 major = 0;
    uint16 minor = 0;
    bool operator==(const VersionPair&) const = default;
};

struct PluginVersion {
    RsrcID id;
    uint32 leading = 0;
    PluginID plugin;
    VersionPair pluginVersion;
    VersionPair hostVersion;
    VersionPair dataFormatVersion;
    std::vector<uint32> products;
    uint32 featureSets = 0;
    std::string versionText;
    bool operator==(const PluginVersion&) const = default;
};

struct LocaleIndexEntry {
    /** A product or feature set, or kAnyProduct. */
    uint32 product = kAnyProduct;
    /** A host language code, or kAnyLanguage. */
    uint32 language = kAnyLanguage;
    RsrcID resource;
    bool operator==(const LocaleIndexEntry&) const = default;
};

struct LocaleIndex {
    RsrcID id;
    RsrcType type;
    std::vector<LocaleIndexEntry> entries;
    bool operator==(const LocaleIndex&) const = default;
};

struct StringTableEntry {
    /** A string key, such as "0xA8230kVMXPanelTitleKey", or a plain word that stands for itself. */
    std::string key;
    /** UTF-8; a line break is "\n"; "&" marks a menu mnemonic. */
    std::string text;
    bool operator==(const StringTableEntry&) const = default;
};

/** Key and text pairs, in stored order; which locales a table serves the locale index says. */
struct StringTable {
    RsrcID id;
    std::vector<StringTableEntry> entries;
    bool operator==(const StringTable&) const = default;
};

using Resource = std::variant<ClassTable, ImplementationList, PluginVersion, LocaleIndex, StringTable>;

/** Everything one plug-in declares, in declaration order. */
struct ResourceSet {
    std::vector<Resource> resources;
    bool operator==(const ResourceSet&) const = default;

    template <class T>
    std::vector<const T*> All() const
    {
        std::vector<const T*> out;
        for (const Resource& r : resources)
            if (const T* t = std::get_if<T>(&r))
                out.push_back(t);
        return out;
    }
};

} // namespace pmres
