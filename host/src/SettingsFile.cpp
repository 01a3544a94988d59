#include <pagehost/SettingsFile.h>

#include "DurableFile.h"

namespace pagehost {
namespace {

constexpr std::size_t kMaxSettingsSize = 4 << 20;

/** The settings in `bytes`; a fault when they are not a settings object of this format. */
std::string Parse(const std::vector<std::uint8_t>& bytes, nlohmann::json& settings)
{
    settings = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (settings.is_discarded())
        return "not JSON";
    if (!settings.is_object())
        return "not a JSON object";
    const auto format = settings.find("format");
    if (format == settings.end() || !format->is_number_integer() || *format != kSettingsFormat)
        return "not of settings format " + std::to_string(kSettingsFormat);
    return {};
}

} // namespace

void SettingsFile::Load(const std::string& path, const Validator& validate)
{
    path_ = path;
    settings_ = nlohmann::json::object();
    std::vector<std::uint8_t> bytes;
    std::string error;
    switch (ReadWholeFile(path, kMaxSettingsSize, bytes, error)) {
    case ReadResult::kMissing:
        return;
    case ReadResult::kTooLarge:
        error = "larger than " + std::to_string(kMaxSettingsSize) + " bytes";
        break;
    case ReadResult::kFailed:
        break;
    case ReadResult::kRead: {
        nlohmann::json settings;
        error = Parse(bytes, settings);
        if (error.empty() && validate)
            error = validate(settings);
        if (error.empty()) {
            settings_ = std::move(settings);
            return;
        }
        break;
    }
    }
    std::string moveError;
    const std::string aside = MoveAside(path, moveError);
    if (diagnostics_)
        diagnostics_("the settings file '" + path + "' is unusable (" + error + "); " +
                     (aside.empty() ? "it could not be moved aside: " + moveError : "moved it to '" + aside + "'") +
                     "; using the default settings");
}

const nlohmann::json& SettingsFile::Section(const std::string& name) const
{
    static const nlohmann::json kNone;
    const auto it = settings_.find(name);
    return it == settings_.end() ? kNone : *it;
}

bool SettingsFile::Store(const std::string& name, nlohmann::json section)
{
    settings_["format"] = kSettingsFormat;
    settings_[name] = std::move(section);
    const std::string text = settings_.dump(2) + "\n";
    std::string error;
    if (ReplaceFileDurably(path_, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, error))
        return true;
    if (diagnostics_)
        diagnostics_("cannot save the settings to '" + path_ + "': " + error);
    return false;
}

} // namespace pagehost
