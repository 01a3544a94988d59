/*
 * Keeps text as UTF-16 and converts from and to UTF-8 at the edges. Translation asks the host to
 * replace the text, using the current text as the key.
 */
#include <sdk/HostRuntime.h>
#include <sdk/PMString.h>

#include <utf/Codec.h>

#include <charconv>

const PMString kNullString("", PMString::kNoTranslate);

std::u16string Utf8ToUtf16(std::string_view in) { return utf::ToUtf16(in); }

std::string Utf16ToUtf8(std::u16string_view in) { return utf::ToUtf8(in); }

// A null pointer becomes an empty string, because a string_view must not be built from null.
PMString::PMString(const char* utf8, TranslationSpecifier translation)
    : PMString(std::string_view(utf8 ? utf8 : ""), translation)
{
}

PMString::PMString(std::string_view utf8, TranslationSpecifier translation) : text_(Utf8ToUtf16(utf8)), spec_(translation) {}

PMString::PMString(const char16_t* units, std::size_t length, TranslationSpecifier translation)
    : text_(units ? std::u16string(units, length) : std::u16string()), spec_(translation)
{
}

PMString::PMString(std::u16string units, TranslationSpecifier translation) : text_(std::move(units)), spec_(translation) {}

std::string PMString::GetUTF8String() const { return Utf16ToUtf8(text_); }

void PMString::Translate()
{
    // After a successful lookup the text is no longer a key, so it is not looked up again. A
    // failed one leaves the text as it was and may be retried.
    if (spec_ != kTranslateDuringCall || translated_)
        return;
    const IHostRuntime* runtime = HostRuntime::Get();
    std::u16string text;
    if (runtime && runtime->TranslateKey(text_, text)) {
        text_ = std::move(text);
        translated_ = true;
    }
}

void PMString::Append(const PMString& other) { text_ += other.text_; }

void PMString::Append(std::string_view utf8) { text_ += Utf8ToUtf16(utf8); }

void PMString::AppendNumber(int32 n)
{
    char buf[16];
    // The longest value, -2147483648, takes 11 characters and fits. to_chars writes no terminator,
    // so the length comes from the end pointer.
    const auto result = std::to_chars(buf, buf + sizeof buf, n);
    Append(std::string_view(buf, std::size_t(result.ptr - buf)));
}
