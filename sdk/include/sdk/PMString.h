#pragma once
// The host's string: UTF-16 inside, with a mark that says whether the text is a
// string key the host may translate.

#include <sdk/IDs.h>

#include <string>
#include <string_view>

class PMString {
public:
    /** How the host treats the text as a string key. */
    enum TranslationSpecifier : int16 {
        /** A key: translated by Translate() and by the host when it shows the text. */
        kTranslateDuringCall = 0,
        /** A key the host translates when it shows the text; Translate() leaves it. */
        kTranslateLater = 1,
        /** Plain text the host shows as it stands, but whose name may be translated by a caller. */
        kDontTranslateDuringCall = 2,
        /** Never a key: not translated by anyone. */
        kNoTranslate = 3,
    };

    PMString() = default;
    /** UTF-8 text. */
    PMString(const char* utf8, TranslationSpecifier translation = kTranslateDuringCall);
    PMString(std::string_view utf8, TranslationSpecifier translation = kTranslateDuringCall);
    /** Exactly `length` UTF-16 units from `units`, embedded NULs included. */
    PMString(const char16_t* units, std::size_t length, TranslationSpecifier translation = kTranslateDuringCall);
    explicit PMString(std::u16string units, TranslationSpecifier translation = kTranslateDuringCall);

    /** Number of UTF-16 units. */
    int32 CharCount() const { return int32(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }

    /** The UTF-16 units, NUL-terminated; valid until the string changes. */
    const char16_t* GrabWString() const { return text_.c_str(); }
    const std::u16string& Units() const { return text_; }
    std::string GetUTF8String() const;

    TranslationSpecifier GetTranslationSpecifier() const { return spec_; }
    void SetTranslatable(bool translatable) { spec_ = translatable ? kTranslateDuringCall : kNoTranslate; }
    bool IsTranslatable() const { return spec_ != kNoTranslate && spec_ != kDontTranslateDuringCall; }
    /** True once the text is the result of a translation. */
    bool HasTranslated() const { return translated_; }

    /**
     * Replaces a key by its text in the string table of the host's current
     * locale. Untranslatable strings and keys without an entry stay as they are.
     */
    void Translate();

    void Append(const PMString& other);
    void Append(std::string_view utf8);
    /** Appends `n` in decimal. */
    void AppendNumber(int32 n);
    void Clear() { text_.clear(); }

    /** Equality of the UTF-16 text; the translation mark does not take part. */
    bool operator==(const PMString& other) const { return text_ == other.text_; }
    bool operator!=(const PMString& other) const { return !(*this == other); }

private:
    std::u16string text_;
    TranslationSpecifier spec_ = kTranslateDuringCall;
    bool translated_ = false;
};

/** The empty string, never translated. */
extern const PMString kNullString;

/** UTF-8 to UTF-16; each byte that begins no well-formed sequence becomes U+FFFD (utf/Codec.h). */
std::u16string Utf8ToUtf16(std::string_view utf8);
/** UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD (utf/Codec.h). */
std::string Utf16ToUtf8(std::u16string_view utf16);
