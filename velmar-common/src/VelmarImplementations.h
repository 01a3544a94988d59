#pragma once
// The shared services on the session workspace, and the watcher of the log
// settings file.

#include <sdk/CPMUnknown.h>
#include <sdk/IIdleTask.h>
#include <sdk/IStartupShutdown.h>
#include <velmar/IVelmarCommon.h>
#include <velmar/IVelmarLogSettings.h>

/** Appends the records to "velmar.log" in the host's data folder. */
class VelmarCommonImpl final : public CPMUnknown<IVelmarCommon> {
public:
    static constexpr const char* kLogFileName = "velmar.log";

    explicit VelmarCommonImpl(IPMUnknown* boss) : CPMUnknown<IVelmarCommon>(boss) {}

    void VelmarLog(int32 level, const PMString& productCode, const PMString& version, const PMString& sourcePath,
                   int32 line, const PMString& message) override;
};

/** Answers from the session's log settings, read once when first asked. */
class VelmarLogSettingsImpl final : public CPMUnknown<IVelmarLogSettings> {
public:
    explicit VelmarLogSettingsImpl(IPMUnknown* boss) : CPMUnknown<IVelmarLogSettings>(boss) {}

    int32 GetLogSettingsState() const override;
    uint16 GetLogLevel(const PMString& productCode) const override;
};

/**
 * Reads the log settings at start-up and again every kIntervalMs on the host's
 * clock; when they changed, broadcasts kVelmarLogSettingsChangedMessage on the
 * session workspace's subject under IID_IVELMARCOMMON.
 */
class VelmarSettingsWatcher : public CPMUnknown<IStartupShutdown>, private IIdleTask {
public:
    static constexpr uint32 kIntervalMs = 1000;

    explicit VelmarSettingsWatcher(IPMUnknown* boss) : CPMUnknown<IStartupShutdown>(boss) {}
    virtual ~VelmarSettingsWatcher();

    void Startup() override;
    void Shutdown() override;

private:
    uint32 RunTask() override;
    bool scheduled_ = false;
};

/** Reads the settings file now; true when the settings changed. Reports a malformed file on stderr. */
bool VelmarReloadLogSettings();
/** Drops what was read, so that a new session reads its own settings. */
void VelmarForgetLogSettings();
