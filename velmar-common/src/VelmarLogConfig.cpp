#include "VelmarLogConfig.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <sstream>

namespace {

uint16 ReadLevel(const nlohmann::json& value, const std::string& what)
{
    if (!value.is_number_integer())
        throw std::runtime_error(what + " is not a whole number");
    const auto level = value.get<long long>();
    if (level < 0 || level > std::numeric_limits<uint16>::max())
        throw std::runtime_error(what + " is out of range (0 to 65535)");
    return uint16(level);
}

} // namespace

bool VelmarLogConfig::Load(const std::string& file)
{
    const VelmarLogConfig before = *this;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        // No settings file: every product at the default level.
        defaultLevel_ = kDefaultLevel;
        products_.clear();
        state_ = 0;
        fault_.clear();
    } else {
        try {
            std::stringstream text;
            text << in.rdbuf();
            const nlohmann::json json = nlohmann::json::parse(text.str());
            if (!json.is_object())
                throw std::runtime_error("the settings are not a JSON object");
            uint16 level = kDefaultLevel;
            std::map<std::string, uint16> products;
            if (json.contains("level"))
                level = ReadLevel(json.at("level"), "\"level\"");
            if (json.contains("products")) {
                const nlohmann::json& list = json.at("products");
                if (!list.is_object())
                    throw std::runtime_error("\"products\" is not an object");
                for (const auto& [code, value] : list.items())
                    products[code] = ReadLevel(value, "the level of \"" + code + "\"");
            }
            defaultLevel_ = level;
            products_ = std::move(products);
            state_ = 0;
            fault_.clear();
        } catch (const std::exception& e) {
            state_ = 1;
            fault_ = e.what();
        }
    }
    return state_ != before.state_ || defaultLevel_ != before.defaultLevel_ || products_ != before.products_;
}

uint16 VelmarLogConfig::LevelFor(const std::string& productCode) const
{
    const auto it = products_.find(productCode);
    return it == products_.end() ? defaultLevel_ : it->second;
}

VelmarLogConfig& VelmarSessionLogConfig()
{
    static VelmarLogConfig config;
    return config;
}
