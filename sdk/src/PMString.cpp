#include <sdk/HostRuntime.h>
#include <sdk/PMString.h>

#include <charconv>

const PMString kNullString("", PMString::kNoTranslate);

std::u16string Utf8ToUtf16(std::string_view in)
{
    std::u16string out;
    out.reserve(in.size());
    std::size_t i = 0;
    while (i < in.size()) {
        const auto b0 = static_cast<unsigned char>(in[i]);
        char32_t cp = 0xFFFD;
        std::size_t len = 1;
        if (b0 < 0x80) {
            cp = b0;
        } else if ((b0 & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > in.size()) {
                len = 1;
            } else {
                char32_t v = b0 & (0x7F >> len);
                bool ok = true;
                for (std::size_t k = 1; k < len; ++k) {
                    const auto b = static_cast<unsigned char>(in[i + k]);
                    if ((b & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    v = (v << 6) | (b & 0x3F);
                }
                static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && v >= kMin[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF))
                    cp = v;
                else
                    len = 1;
            }
        }
        i += len;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        char32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(in[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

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
    const auto result = std::to_chars(buf, buf + sizeof buf, n);
    Append(std::string_view(buf, std::size_t(result.ptr - buf)));
}
