/*
 * Reads the log levels from a JSON file into an object that is shared through
 * VelmarSessionLogConfig. Load fetches the text, parses it under a depth limit and checks each
 * level before it stores anything. A missing file restores the defaults, while an unusable or
 * malformed one sets a fault and leaves the levels in force.
 */
#include "VelmarLogConfig.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/** Larger settings files are refused unread. */
constexpr off_t kMaxSize = 1 << 20;
/** Values nested deeper than this make the settings malformed. */
constexpr int kMaxDepth = 64;

// Missing is kept apart from unusable because it is no fault: it means default levels.
enum class FileText { kRead, kMissing, kUnusable };

/**
 * The text of the settings file `file`, or why it cannot be used in `fault`.
 * Only a regular file is opened, and without waiting: a FIFO never holds up
 * the host's start.
 */
FileText ReadSettingsText(const std::string& file, std::string& text, std::string& fault)
{
    struct stat info{};
    if (::stat(file.c_str(), &info) != 0) {
        // Only ENOENT counts as missing; another error, such as a denied search of the folder, is
        // a fault.
        if (errno == ENOENT)
            return FileText::kMissing;
        fault = std::string("cannot inspect it: ") + std::strerror(errno);
        return FileText::kUnusable;
    }
    if (!S_ISREG(info.st_mode)) {
        fault = "not a regular file";
        return FileText::kUnusable;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fault = std::string("cannot open it: ") + std::strerror(errno);
        return FileText::kUnusable;
    }
    // Checked again on the descriptor, as the path may have come to name something else since the
    // first look.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        fault = "not a regular file";
        return FileText::kUnusable;
    }
    text.clear();
    char chunk[4096];
    // The size is counted while reading, before each chunk is added: 1048576 bytes pass, one more
    // is a fault. The result depends on `fault`, so the caller must pass it empty.
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fault = std::string("cannot read it: ") + std::strerror(errno);
        else if (off_t(text.size()) + n > kMaxSize)
            fault = "larger than " + std::to_string(kMaxSize) + " bytes";
        if (n <= 0 || !fault.empty())
            break;
        text.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return fault.empty() ? FileText::kRead : FileText::kUnusable;
}

/** The settings in `text`; throws, naming the fault, when they are not JSON or nested too deep. */
nlohmann::json ParseBounded(const std::string& text)
{
    bool tooDeep = false;
    const nlohmann::json::parser_callback_t bound = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                               nlohmann::json&) {
        // The outermost value starts at depth 0, so 64 nested levels pass and the 65th is refused.
        // Returning false merely discards values and does not stop the parser, hence the throw
        // after parsing.
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxDepth)
            tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json json = nlohmann::json::parse(text, bound);
    if (tooDeep)
        throw std::runtime_error("the settings are nested deeper than " + std::to_string(kMaxDepth) + " levels");
    return json;
}

uint16 ReadLevel(const nlohmann::json& value, const std::string& what)
{
    // A number written as 3.0 is a floating-point value in JSON and is refused too.
    if (!value.is_number_integer())
        throw std::runtime_error(what + " is not a whole number");
    // The range is checked in the wider type, because 65536 narrowed to uint16 would become 0.
    const auto level = value.get<long long>();
    if (level < 0 || level > std::numeric_limits<uint16>::max())
        throw std::runtime_error(what + " is out of range (0 to 65535)");
    return uint16(level);
}

} // namespace

bool VelmarLogConfig::Load(const std::string& file)
{
    // Kept for the comparison at the end, which decides the return value.
    const VelmarLogConfig before = *this;
    std::string text, fault;
    const FileText read = ReadSettingsText(file, text, fault);
    if (read == FileText::kMissing) {
        // No settings file: every product at the default level.
        defaultLevel_ = kDefaultLevel;
        products_.clear();
        state_ = 0;
        fault_.clear();
    } else if (read == FileText::kUnusable) {
        state_ = 1;
        fault_ = fault;
    } else {
        try {
            const nlohmann::json json = ParseBounded(text);
            if (!json.is_object())
                throw std::runtime_error("the settings are not a JSON object");
            // Collected in locals, so that a bad entry leaves the members alone: with "level" 3
            // and a product at 70000, the old default level stays, not 3.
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
    // The fault text is not compared, so going from one fault to another does not count as a
    // change.
    return state_ != before.state_ || defaultLevel_ != before.defaultLevel_ || products_ != before.products_;
}

uint16 VelmarLogConfig::LevelFor(const std::string& productCode) const
{
    // The code must match exactly. With "level" 2 and product "A" at 5, "A" gets 5 and any other
    // code 2.
    const auto it = products_.find(productCode);
    return it == products_.end() ? defaultLevel_ : it->second;
}

VelmarLogConfig& VelmarSessionLogConfig()
{
    // Created on the first call and kept until the process ends, so the reference stays valid; a
    // new session resets it by assignment.
    static VelmarLogConfig config;
    return config;
}
