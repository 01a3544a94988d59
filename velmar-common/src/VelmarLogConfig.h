#pragma once
// The log settings of the Velmar products, read from the settings file in the
// host's data folder:
//
//   <data folder>/velmar-log-settings.json
//   { "level": 30, "products": { "VM-01-I000010": 20 } }
//
// "level" is the level of every product not named under "products". A record
// is written when its level is at most the product's level. Without the file
// every product logs at kDefaultLevel. A malformed file (not JSON, nested
// deeper than 64 levels, larger than 1 MiB, or no regular file: a FIFO is
// never opened) leaves the levels as they were and makes the settings
// unreadable until it is mended.

#include <sdk/IDs.h>

#include <map>
#include <string>

class VelmarLogConfig {
public:
    static constexpr uint16 kDefaultLevel = 30;
    static constexpr const char* kFileName = "velmar-log-settings.json";

    /** Reads `file`; answers true when the levels or the readable state changed. */
    bool Load(const std::string& file);

    /** 0 when the settings were read (or the file is absent), 1 when the file is malformed. */
    int32 State() const { return state_; }
    uint16 LevelFor(const std::string& productCode) const;
    /** Why the last read failed; empty after a good read. */
    const std::string& Fault() const { return fault_; }

private:
    uint16 defaultLevel_ = kDefaultLevel;
    std::map<std::string, uint16> products_;
    int32 state_ = 1;
    std::string fault_ = "not read yet";
};

/** The settings of this session, shared by the log-settings interface and the watcher. */
VelmarLogConfig& VelmarSessionLogConfig();
